// The signature check on Windows: whatever is not validly signed is refused.

#include "platform/signature.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/paths.h"
#include "win_tree.h"

#include <softpub.h>
#include <wintrust.h>

namespace {

std::string beside_tests(const char* name) { return paths::win::join(platform::program_folder(), name); }

TEST(WinSignature, UnsignedMissingAndNonExecutableFilesAreRefused) {
  wintest::Tree t;
  t.file("notes.txt", "not a program");
  t.file("empty.exe");
  t.file("安装 包.exe", "MZ");
  const std::string cases[] = {
      beside_tests("win32_probe.exe"),  // built here, never signed
      t.path("notes.txt"),
      t.path("empty.exe"),
      t.path("安装 包.exe"),
      t.path("missing.exe"),
      t.root(),
      "",
  };
  for (const std::string& path : cases) EXPECT_FALSE(platform::verify_code_signature(path)) << path;
}

// What WinVerifyTrust says of the file, asked directly.
LONG trust_status(const std::string& path) {
  std::wstring wide = wintest::w(path);
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = wide.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return status;
}

TEST(WinSignature, ASignatureOverAlteredCodeIsRefused) {
  const std::string tampered = beside_tests("tampered_probe.exe");
  // The file is signed; its digest no longer matches.
  ASSERT_EQ(trust_status(tampered), static_cast<LONG>(TRUST_E_BAD_DIGEST)) << tampered;
  EXPECT_FALSE(platform::verify_code_signature(tampered));
}

}  // namespace
