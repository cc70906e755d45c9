// The manifest the program's resources embed, as Windows finds it.

#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "platform/paths.h"
#include "win_tree.h"

using wintest::w;

namespace {

std::string embedded_manifest(const std::string& program) {
  // Loaded as data, the program is mapped without running its code or resolving its imports; only
  // its resources can be read.
  HMODULE m = LoadLibraryExW(w(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!m) return {};
  std::string text;
  if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)))  // RT_MANIFEST
    if (HGLOBAL g = LoadResource(m, r))
      text.assign(static_cast<const char*>(LockResource(g)), SizeofResource(m, r));
  // The resource's memory belongs to the module, so the text has been copied out before the module
  // is released.
  FreeLibrary(m);
  return text;
}

TEST(WinManifest, AsksForAdministratorRightsAndLongPathsAndNothingOfDpi) {
  std::string text =
      embedded_manifest(paths::win::join(platform::program_folder(), "win32_manifest_probe.exe"));
  ASSERT_FALSE(text.empty()) << "no manifest resource 1";
  EXPECT_NE(text.find("<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"),
            std::string::npos);
  // Starting at ">" skips the element's opening tag, so an xmlns attribute in it does not matter.
  EXPECT_NE(text.find(">true</longPathAware>"), std::string::npos);
  EXPECT_EQ(text.find("dpiAware"), std::string::npos);  // dpiAwareness too
}

}  // namespace
