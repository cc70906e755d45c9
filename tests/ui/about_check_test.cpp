// "检查更新" in the About window starts the manual update check, which a
// click during a running check does not start again; the window stays open.

#include "tests/ui/about_support.h"

namespace {

using about_test::AboutFixture;
using ui_test::cget;
using ui_test::pump;

class AboutCheck : public AboutFixture {
 protected:
  void SetUp() override {
    about_test::set_env("SORVELLA_API_BASE_URL", "");  // every check fails at once
    AboutFixture::SetUp();
    tk::call({"proc", "tk_messageBox", "args", "lappend ::boxes $args; return ok"});
    tk::call({"set", "::boxes", ""});
  }
  std::vector<std::string> boxes() { return tk::call_list({"set", "::boxes"}); }
  std::string status() { return cget(app->status_label, "-text"); }
  // Pumps until the status line leaves `text`, for at most 20 s.
  void wait_for_status_other_than(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (status() == text && std::chrono::steady_clock::now() < until) {
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

TEST_F(AboutCheck, StartsAManualCheckAndStaysOpen) {
  const std::string about = open_about();
  ASSERT_FALSE(about.empty());
  tk::call({ui_test::find_by_text("检查更新", about).at(0), "invoke"});
  EXPECT_TRUE(app->_update_check_in_progress);
  EXPECT_EQ(status(), "正在检查更新...");
  wait_for_status_other_than("正在检查更新...");
  EXPECT_EQ(status(), "检查更新失败：无法连接服务器");
  EXPECT_EQ(boxes().size(), 1u);
  EXPECT_FALSE(app->_update_check_in_progress);
  EXPECT_EQ(tk::call({"winfo", "exists", about}), "1");
}

TEST_F(AboutCheck, IsIgnoredWhileACheckRuns) {
  const std::string about = open_about();
  ASSERT_FALSE(about.empty());
  app->_update_check_in_progress = true;
  tk::call({app->status_label, "configure", "-text", "running"});
  tk::call({ui_test::find_by_text("检查更新", about).at(0), "invoke"});
  for (int i = 0; i < 20; ++i) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status(), "running");
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(app->_update_check_in_progress);
  EXPECT_EQ(tk::call({"winfo", "exists", about}), "1");
}

}  // namespace
