// The hand-off on Windows: its command line as the system parses it, and the
// process it starts (a probe in PowerShell's place under a made-up
// SystemRoot).

#include "platform/handoff.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "win_tree.h"

#include <shellapi.h>

using namespace platform::handoff;
using wintest::EnvGuard;
using wintest::Tree;
using wintest::w;

namespace {

std::vector<std::string> system_split(const std::string& line) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(w(line).c_str(), &argc);
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.push_back(wintest::u8(argv[i]));
  LocalFree(argv);
  return out;
}

TEST(WinHandoff, CommandLineSurvivesTheSystemsParsing) {
  // The first entry is the program, whose name is never parsed for escapes.
  const std::vector<std::string> cases[] = {
      {"prog.exe", "a", "b"},
      {"prog.exe", "", "x", ""},
      {"prog.exe", "a b", "c\td"},
      {"prog.exe", "say \"hi\"", "a\"b", "\""},
      {"prog.exe", "a\\\\\"b", "C:\\dir\\", "C:\\my dir\\", "\\\\server\\x y\\\\"},
      {"C:\\Program Files\\p.exe", "安装 包", "O'Neil"},
      arguments("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                script(7, "C:\\Users\\O'Neil\\AppData\\Local\\Temp\\新 \"x\"\\setup.exe")),
  };
  for (const std::vector<std::string>& args : cases) {
    std::string line = join_command_line(args);
    EXPECT_EQ(system_split(line), args) << line;
  }
}

// Starts the hand-off for `installer` (the environment already set up by the
// caller) and returns its pid once the started process has ended.
std::uint32_t start_and_wait(const std::string& installer) {
  std::uint32_t pid = platform::start_installer_after_exit(installer, 4242);
  EXPECT_NE(pid, platform::current_process_id());
  // Until it has ended: its program file stays in use as long as it runs.
  HANDLE started = OpenProcess(SYNCHRONIZE, FALSE, pid);
  EXPECT_NE(started, nullptr);
  if (!started) return pid;
  DWORD waited = WaitForSingleObject(started, 30000);
  CloseHandle(started);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the started process did not end";
  return pid;
}

TEST(WinHandoff, StartsPowerShellInTheTempFolderWithNullStreamsAndNothingElse) {
  Tree t;
  const std::string root = t.path("Win dows");
  const std::string powershell = root + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
  t.dir("Win dows\\System32\\WindowsPowerShell\\v1.0");
  std::string probe = paths::win::join(platform::program_folder(), "win32_probe.exe");
  ASSERT_TRUE(CopyFileW(w(probe).c_str(), w(powershell).c_str(), TRUE)) << probe;

  // An inheritable handle that the hand-off must not pass on.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE marker = CreateFileW(w(t.path("sorvella-marker.txt")).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(marker, INVALID_HANDLE_VALUE);
  const std::string installer = t.path("O'Neil 安装\\setup.exe");

  std::uint32_t pid = 0;
  {
    EnvGuard system_root(L"SystemRoot", w(root));
    EnvGuard out(L"SORVELLA_PROBE_OUT", w(t.path("probe.out")));
    EnvGuard handle(L"SORVELLA_PROBE_HANDLE", std::to_wstring(reinterpret_cast<std::uintptr_t>(marker)));
    pid = start_and_wait(installer);
  }
  CloseHandle(marker);
  std::vector<std::string> got = wintest::probe_fields(t.read("probe.out"));
  ASSERT_GE(got.size(), 6u) << "no report from the started process";

  const std::string char_device = std::to_string(FILE_TYPE_CHAR);  // the null device
  EXPECT_EQ(got[0], std::to_string(pid));
  EXPECT_EQ(got[1], platform::temp_folder());
  EXPECT_EQ(got[2], char_device);
  EXPECT_EQ(got[3], char_device);
  EXPECT_EQ(got[4], char_device);
  EXPECT_EQ(got[5], "not inherited");
  EXPECT_EQ(std::vector<std::string>(got.begin() + 6, got.end()), arguments(powershell, script(4242, installer)));
}

// The probe in place of the program file at `path` for one test: a file
// already there is moved aside and put back, folders made for it removed.
class StandIn {
 public:
  explicit StandIn(const std::string& path) : path_(w(path)), saved_(path_ + L".saved") {
    for (std::size_t i = path_.find(L'\\', 3); i != std::wstring::npos; i = path_.find(L'\\', i + 1)) {
      std::wstring folder = path_.substr(0, i);
      if (CreateDirectoryW(folder.c_str(), nullptr))
        made_.push_back(folder);
      else if (GetLastError() != ERROR_ALREADY_EXISTS)
        return;
    }
    if (GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES) {
      if (!MoveFileExW(path_.c_str(), saved_.c_str(), 0)) return;
      moved_ = true;
    }
    std::string probe = paths::win::join(platform::program_folder(), "win32_probe.exe");
    placed_ = CopyFileW(w(probe).c_str(), path_.c_str(), TRUE);
  }
  ~StandIn() {
    if (placed_) DeleteFileW(path_.c_str());
    if (moved_ && !MoveFileExW(saved_.c_str(), path_.c_str(), 0))
      ADD_FAILURE() << "not put back: " << wintest::u8(path_);
    for (auto f = made_.rbegin(); f != made_.rend(); ++f) RemoveDirectoryW(f->c_str());
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;
  bool placed() const { return placed_; }

 private:
  std::wstring path_, saved_;
  std::vector<std::wstring> made_;
  bool moved_ = false, placed_ = false;
};

// The process's current folder for one test.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) {
    wchar_t old[32768];
    DWORD n = GetCurrentDirectoryW(32768, old);
    old_.assign(old, n);
    changed_ = SetCurrentDirectoryW(w(folder).c_str());
  }
  ~CurrentFolder() { SetCurrentDirectoryW(old_.c_str()); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;
  bool changed() const { return changed_; }

 private:
  std::wstring old_;
  bool changed_ = false;
};

TEST(WinHandoff, PowerShellIsNamedByAnAbsolutePath) {
  // The probe takes the place of the system's own powershell.exe, and of one
  // at the drive's root, for the test: only in a Wine prefix of our own.
  if (!wintest::under_wine()) GTEST_SKIP() << "replaces a system file: Wine only";
  const std::string tail = "System32\\WindowsPowerShell\\v1.0\\powershell.exe";
  const std::string in_windows = "C:\\Windows\\" + tail;
  const std::string at_root = "C:\\" + tail;
  Tree t;
  const std::string folder = t.path("Win dows");
  const std::string in_folder = folder + "\\" + tail;
  StandIn windows_probe(in_windows), root_probe(at_root), folder_probe(in_folder);
  // A powershell.exe below the current folder, where a relative path finds it.
  StandIn planted(t.path("work\\" + tail));
  CurrentFolder work(t.path("work"));
  ASSERT_TRUE(windows_probe.placed() && root_probe.placed() && folder_probe.placed() && planted.placed());
  ASSERT_TRUE(work.changed());

  const struct {
    std::optional<std::wstring> system_root;
    std::string powershell;
  } cases[] = {
      {std::nullopt, in_windows}, {L"", in_windows}, {L"C:", in_windows}, {L"C:\\", at_root}, {w(folder), in_folder},
  };
  int row = 0;
  for (const auto& c : cases) {
    const std::string label = c.system_root ? "SystemRoot=" + wintest::u8(*c.system_root) : "SystemRoot unset";
    const std::string report = "probe" + std::to_string(row++) + ".out";
    const std::string installer = t.path("setup.exe");
    {
      EnvGuard system_root(L"SystemRoot", c.system_root);
      EnvGuard out(L"SORVELLA_PROBE_OUT", w(t.path(report)));
      start_and_wait(installer);
    }
    std::vector<std::string> got = wintest::probe_fields(t.read(report));
    if (got.size() < 6) {
      ADD_FAILURE() << label << ": no report from the started process";
      continue;
    }
    EXPECT_EQ(std::vector<std::string>(got.begin() + 6, got.end()), arguments(c.powershell, script(4242, installer)))
        << label;
  }
}

}  // namespace
