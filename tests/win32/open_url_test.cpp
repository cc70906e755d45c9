// The home page goes to the shell's default action: a URL scheme of the
// test's own starts the probe with the whole URL.

#include "platform/open_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/paths.h"
#include "win_tree.h"

using wintest::EnvGuard;
using wintest::Tree;
using wintest::w;

namespace {

const wchar_t kScheme[] = L"Software\\Classes\\sorvella-test";

// The scheme's key and its open command, removed again at the end. For this
// user on Windows; Wine's shell reads its URL schemes only from the machine's
// classes.
class Scheme {
 public:
  explicit Scheme(const std::wstring& command)
      : root_(wintest::under_wine() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER) {
    HKEY key = nullptr;
    ok_ = RegCreateKeyExW(root_, kScheme, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
          ERROR_SUCCESS;
    if (!ok_) return;
    ok_ = set(key, L"", L"URL:Sorvella test") && set(key, L"URL Protocol", L"");
    RegCloseKey(key);
    ok_ = ok_ && RegCreateKeyExW(root_, (std::wstring(kScheme) + L"\\shell\\open\\command").c_str(), 0,
                                 nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS;
    if (!ok_) return;
    ok_ = set(key, L"", command);
    RegCloseKey(key);
  }
  ~Scheme() { RegDeleteTreeW(root_, kScheme); }
  Scheme(const Scheme&) = delete;
  Scheme& operator=(const Scheme&) = delete;
  bool ok() const { return ok_; }

 private:
  static bool set(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  HKEY root_;
  bool ok_ = false;
};

TEST(WinOpenUrl, TheShellsDefaultActionGetsTheWholeUrl) {
  const std::string probe = paths::win::join(platform::program_folder(), "win32_probe.exe");
  Scheme scheme(L"\"" + w(probe) + L"\" \"%1\"");
  ASSERT_TRUE(scheme.ok());
  Tree t;
  const std::string url = "sorvella-test://example.com/歌?a=1&b=x%20y#top";
  EnvGuard out(L"SORVELLA_PROBE_OUT", w(t.path("probe.out")));
  platform::open_url(url);
  // The call returns at once; the started program reports when it has run.
  std::string report;
  for (int i = 0; i < 300 && (report = t.read("probe.out")) == "<none>"; ++i) Sleep(100);
  std::vector<std::string> got = wintest::probe_fields(report);
  ASSERT_EQ(got.size(), 8u) << "no report from the started program";
  EXPECT_EQ(got[7], url);
}

TEST(WinOpenUrl, AnUnknownSchemeIsIgnored) {
  platform::open_url("sorvella-unregistered://x");
  platform::open_url("");
}

}  // namespace
