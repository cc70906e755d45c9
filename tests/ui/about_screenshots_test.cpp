// Not a check: writes pictures of the About and licence-agreement windows for
// scripts/screenshot when SORVELLA_SHOTS_DIR names a folder; skipped otherwise.

#include <cstdlib>

#include "tests/ui/about_support.h"

namespace {

using about_test::AboutFixture;
using ui_test::pump;

using Screenshots = AboutFixture;

// Ten rounds with 50 ms pauses, at least half a second, give the X server and any window manager
// time to map and draw the window before it is captured.
void settle() {
  for (int i = 0; i < 10; ++i) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Runs ImageMagick's import on the window's X id through Tcl's exec, which raises an error when
// the command fails.
void write_png(const std::string& window, const std::string& file) {
  tk::call({"exec", "import", "-window", tk::call({"winfo", "id", window}), file});
}

TEST_F(Screenshots, AboutAndLicenseWindows) {
  const char* dir = std::getenv("SORVELLA_SHOTS_DIR");
  // An empty value counts as unset; otherwise the pictures would go to the root folder, as
  // "/about.png".
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "SORVELLA_SHOTS_DIR not set";
  const char* url = std::getenv("SORVELLA_SHOTS_HOME_URL");
  about_test::set_env("SORVELLA_HOME_URL", url ? url : "https://www.example.com/sorvella");

  const std::string about = open_about();
  ASSERT_FALSE(about.empty());
  settle();
  write_png(about, std::string(dir) + "/about.png");

  about_test::click(about_test::grid_row(about, 6));
  const auto license = about_test::windows_titled(about_test::kLicenseTitle);
  ASSERT_EQ(license.size(), 1u);
  settle();
  write_png(license[0], std::string(dir) + "/license.png");
}

}  // namespace
