// The signature check on Windows: whatever is not validly signed is refused.

#include "platform/signature.h"
#include "platform/win32/trust.h"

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

TEST(WinSignature, ASignatureOverAlteredCodeIsRefused) {
  const std::string tampered = beside_tests("tampered_probe.exe");
  // The file is signed; its digest no longer matches.
  ASSERT_EQ(platform::win32::trust_status(wintest::w(tampered)), static_cast<LONG>(TRUST_E_BAD_DIGEST)) << tampered;
  EXPECT_FALSE(platform::verify_code_signature(tampered));
}

}  // namespace
