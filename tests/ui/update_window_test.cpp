// The update check of the main object and the update window, against the
// loopback server of the update tests. Message boxes are recorded, not shown.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/ui/ui_support.h"
#include "tests/update/support.h"
#include "update/ui/update_dialog.h"

using namespace testsupport;
using nlohmann::json;

namespace {

// The query string is part of the key under which the tests register their replies.
constexpr const char* kPath = "/api/auth.php?action=check_update";

// The override keeps the automatic check from adding requests or windows to tests that do not ask
// for it. The test of that check calls the base version by its qualified name.
class QuietSorvella : public Sorvella {
 public:
  void _auto_check_update() override {}
};

// The inner braces form a key and value pair, so the result is an object with the single key
// "body".
json reply_json(const std::string& body) { return {{"body", body}}; }

// The tests drive the main object or the dialog directly, let the event loop deliver the results,
// and then read the status line, the recorded boxes and the widgets. TearDown destroys the window
// before the scratch folder goes, which member order alone would do the other way round.
class UpdateUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::start_environment();
    app = std::make_unique<QuietSorvella>();
    // Each box is recorded as its option list and answered with "ok".
    tk::call({"proc", "tk_messageBox", "args", "lappend ::boxes $args; return ok"});
    tk::call({"set", "::boxes", ""});
    ui_test::pump();
  }
  void TearDown() override { app.reset(); }

  // Turns each recorded call into a map from option to value, so tests can look options up
  // whatever their order. An option that was not passed is absent, which is why a missing parent
  // is tested with `count`.
  std::vector<std::map<std::string, std::string>> boxes() {
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& b : tk::call_list({"set", "::boxes"})) {
      auto items = tk::split_list(b);
      std::map<std::string, std::string> m;
      for (std::size_t i = 0; i + 1 < items.size(); i += 2) m[items[i]] = items[i + 1];
      out.push_back(m);
    }
    return out;
  }

  // Runs the event loop until `done` holds (at most 60 s).
  bool pump_until(const std::function<bool()>& done) {
    // The steady clock keeps the limit independent of changes to the system time. A false result
    // means the limit passed, and callers assert on it before reading any state.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      ui_test::pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more round handles events that were queued by the step that made the condition true.
    ui_test::pump();
    return true;
  }

  std::string status() { return ui_test::cget(app->status_label, "-text"); }

  std::unique_ptr<QuietSorvella> app;
  ScratchDir dir;
};

std::vector<std::string> update_windows() {
  std::vector<std::string> out;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  for (const auto& c : ui_test::children("."))
    if (c.rfind(".update", 0) == 0) out.push_back(c);
  return out;
}

}  // namespace

TEST_F(UpdateUiTest, ManualCheckReportsEachOutcome) {
  TestServer server(dir.path());
  ScopedEnv base("SORVELLA_API_BASE_URL", server.base());

  // An array is valid JSON but not a usable answer, and it is reported like a server that cannot
  // be reached.
  server.route(kPath, reply_json("[]"));
  app->_manual_check_update();
  // The status is read before any event is handled, so it shows that the check returned at once
  // and left its work to run in the background.
  EXPECT_EQ(status(), "正在检查更新...");
  app->_manual_check_update();  // ignored while the first runs
  ASSERT_TRUE(pump_until([&] { return !app->_update_check_in_progress; }));
  EXPECT_EQ(status(), "检查更新失败：无法连接服务器");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0]["-icon"], "warning");
  EXPECT_EQ(boxes()[0]["-title"], "检查更新");
  EXPECT_EQ(boxes()[0]["-message"], "无法连接到更新服务器，请稍后重试。");
  EXPECT_EQ(boxes()[0].count("-parent"), 0u);
  // A single request shows that the second call above was dropped, not queued.
  EXPECT_EQ(server.requests().size(), 1u);

  tk::call({"set", "::boxes", ""});
  // The reply names a higher version but has no update flag, and the result is "up to date": the
  // flag decides, not a comparison of versions.
  server.route(kPath, reply_json(R"({"current_version": "9.9"})"));
  app->_manual_check_update();
  ASSERT_TRUE(pump_until([&] { return !app->_update_check_in_progress; }));
  EXPECT_EQ(status(), "已是最新版本");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0]["-icon"], "info");
  EXPECT_EQ(boxes()[0]["-message"], "当前版本 v1.0.4 已是最新版本。");

  tk::call({"set", "::boxes", ""});
  // This reply nests its fields under "data" and uses the text "yes" as the flag. In the raw
  // string the changelog holds two backslashes, which JSON reads as one followed by n, and the
  // window shows that pair as a line break.
  server.route(kPath, reply_json(R"({"data": {"has_update": "yes", "current_version": "2.0", "changelog": "a\\nb"}})"));
  app->_manual_check_update();
  ASSERT_TRUE(pump_until([&] { return !app->_update_check_in_progress; }));
  EXPECT_EQ(status(), "发现新版本 v2.0");
  EXPECT_TRUE(boxes().empty());
  auto wins = update_windows();
  ASSERT_EQ(wins.size(), 1u);
  EXPECT_EQ(tk::call({"wm", "title", wins[0]}), "Sorvella工具 - 发现新版本");
  EXPECT_EQ(ui_test::cget(wins[0] + ".card.lbl_new", "-text"), "最新版本: v2.0");
  // A Tk text widget ends with a newline of its own, which "end-1c" leaves out.
  EXPECT_EQ(tk::call({wins[0] + ".text_frame.log_text", "get", "1.0", "end-1c"}), "a\nb");
}

TEST_F(UpdateUiTest, EmptyBaseUrlFailsWithoutRequest) {
  ScopedEnv base("SORVELLA_API_BASE_URL", "");
  app->_manual_check_update();
  ASSERT_TRUE(pump_until([&] { return !app->_update_check_in_progress; }));
  EXPECT_EQ(status(), "检查更新失败：无法连接服务器");
  EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(UpdateUiTest, AutomaticCheckOpensTheWindowOnlyForAnUpdate) {
  TestServer server(dir.path());
  ScopedEnv base("SORVELLA_API_BASE_URL", server.base());
  server.route(kPath, reply_json(R"({"has_update": false})"));
  app->Sorvella::_auto_check_update();
  // This waits only until the request has reached the server. The pause and the pump after it give
  // the answer time to arrive and be handled before the test claims that nothing opened.
  ASSERT_TRUE(pump_until([&] { return server.requests().size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ui_test::pump();
  EXPECT_TRUE(update_windows().empty());
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(status(), "就绪");

  server.route(kPath, reply_json(R"({"has_update": true})"));
  app->Sorvella::_auto_check_update();
  ASSERT_TRUE(pump_until([&] { return update_windows().size() == 1; }));
  // With no version in the reply the label ends after the letter v, and the window opens all the
  // same.
  EXPECT_EQ(ui_test::cget(update_windows()[0] + ".card.lbl_new", "-text"), "最新版本: v");
  EXPECT_EQ(status(), "就绪");
}

TEST_F(UpdateUiTest, WindowLayoutAndClosing) {
  auto d = UpdateDialog::open(".", UpdateInfo{true, "", "", ""});
  ui_test::pump();
  EXPECT_EQ(tk::call({"wm", "title", d->win}), "Sorvella工具 - 发现新版本");
  // The grab sends input to this window alone, so the main window cannot be used while it is open.
  EXPECT_EQ(tk::call({"grab", "current"}), d->win);
  EXPECT_EQ(tk::call({"wm", "transient", d->win}), ".");
  EXPECT_EQ(tk::call({d->log_text, "get", "1.0", "end-1c"}), "(暂无更新说明)");
  EXPECT_EQ(ui_test::cget(d->log_text, "-state"), "disabled");
  EXPECT_EQ(ui_test::cget(d->win + ".card.current", "-text"), "当前版本: v1.0.4");
  // An empty manager name means that the bar exists but has not been packed, so it is not visible.
  EXPECT_EQ(tk::call({"winfo", "manager", d->progress_bar}), "");
  EXPECT_EQ(ui_test::cget(d->btn_later, "-text"), "稍后再说");
  EXPECT_EQ(ui_test::cget(d->btn_download, "-text"), "下载并安装");

  // The weak pointer watches the lifetime without extending it. After `d` is reset only the window
  // holds the dialog, and closing the window must release it.
  std::weak_ptr<UpdateDialog> weak = d;
  const std::string win = d->win;
  d.reset();
  EXPECT_FALSE(weak.expired()) << "the window keeps its dialog";
  // `d` is already null here, so the button is reached through the saved window path.
  tk::call({d ? d->btn_later : win + ".btn_frame.btn_later", "invoke"});
  ui_test::pump();
  EXPECT_EQ(tk::call({"winfo", "exists", win}), "0");
  EXPECT_TRUE(weak.expired());
}

TEST_F(UpdateUiTest, EmptyAddressOnlyWarns) {
  auto d = UpdateDialog::open(".", UpdateInfo{true, "2.0", "", ""});
  // The handler finishes within this call, so the box and the button can be checked without
  // running the loop.
  tk::call({d->btn_download, "invoke"});
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0]["-title"], "下载失败");
  EXPECT_EQ(boxes()[0]["-message"], "无效的下载链接。");
  EXPECT_EQ(boxes()[0]["-parent"], d->win);
  EXPECT_FALSE(d->downloading);
  EXPECT_EQ(ui_test::cget(d->btn_download, "-text"), "下载并安装");
}

TEST_F(UpdateUiTest, FailedAttemptOffersRetry) {
  TestServer server(dir.path());
  // Downloads go to the temporary folder, so pointing it at the scratch folder lets the test
  // predict the path of the file.
  ScopedEnv tmp("TMPDIR", dir.path().string());
  server.route("/setup.exe", {{"status", "404 Not Found"}, {"body", "x"}});
  auto d = UpdateDialog::open(".", UpdateInfo{true, "2.0", "", server.base() + "/setup.exe"});
  tk::call({d->btn_download, "invoke"});
  EXPECT_TRUE(d->downloading);
  EXPECT_EQ(ui_test::cget(d->btn_download, "-text"), "下载中...");
  EXPECT_EQ(ui_test::cget(d->btn_download, "-state"), "disabled");
  EXPECT_EQ(ui_test::cget(d->btn_later, "-state"), "disabled");
  EXPECT_EQ(tk::call({"winfo", "manager", d->progress_bar}), "pack");
  // Without a handler argument `wm protocol` returns the registered command, and calling it does
  // what the window's close button would.
  tk::call({tk::call({"wm", "protocol", d->win, "WM_DELETE_WINDOW"})});  // refused while downloading
  EXPECT_EQ(tk::call({"winfo", "exists", d->win}), "1");

  ASSERT_TRUE(pump_until([&] { return !d->downloading; }));
  EXPECT_EQ(tk::call({"wm", "title", d->win}), "Sorvella工具 - 下载失败");
  EXPECT_EQ(ui_test::cget(d->btn_download, "-text"), "重试下载");
  EXPECT_EQ(ui_test::cget(d->btn_download, "-state"), "normal");
  EXPECT_EQ(tk::call({"winfo", "manager", d->progress_bar}), "");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0]["-icon"], "error");
  EXPECT_EQ(boxes()[0]["-message"], "下载更新包失败：\nHTTP Error 404: Not Found");
  // The target path is kept even though the server answered 404 and no installer was received.
  EXPECT_EQ(d->temp_file, (dir / "setup.exe").string());

  // The retry fetches again; an unsigned file is refused and nothing starts.
  tk::call({"set", "::boxes", ""});
  // The declared length gives the total from which the percentages are worked out.
  server.route("/setup.exe", {{"body_size", 1000000}, {"headers", json::array({json::array({"Content-Length", "1000000"})})}});
  // Each write of the bar's value records it and the title shown before it.
  tk::call({"proc", "record_progress", "args",
            "lappend ::values [set ::" + d->progress_var.name() + "]; lappend ::titles [wm title " + d->win + "]"});
  // Tcl adds three words to a trace command, which the procedure takes through "args". The trace
  // fires as the value is written, before the title is updated, so each recorded title belongs to
  // the previous value.
  tk::call({"trace", "add", "variable", "::" + d->progress_var.name(), "write", "record_progress"});
  tk::call({d->btn_download, "invoke"});
  ASSERT_TRUE(pump_until([&] { return !d->downloading; }));
  // The steps match blocks of 65536 bytes with the percentage cut down: one block is 6.55, shown
  // as 6, and fifteen are 98.3, shown as 98. The sixteenth, shorter block reaches 100, and a last
  // write of 100 follows it.
  EXPECT_EQ(tk::call({"set", "::values"}), "6 13 19 26 32 39 45 52 58 65 72 78 85 91 98 100 100");
  auto titles = tk::call_list({"set", "::titles"});
  ASSERT_EQ(titles.size(), 17u);
  EXPECT_EQ(titles[0], "Sorvella工具 - 下载失败");
  EXPECT_EQ(titles[1], "正在下载... 6% - Sorvella工具");
  EXPECT_EQ(titles[16], "正在下载... 100% - Sorvella工具");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0]["-title"], "下载失败");
  EXPECT_EQ(boxes()[0]["-message"].rfind("下载更新包失败：\n", 0), 0u);
  EXPECT_EQ(tk::call({"set", d->progress_var.name()}), "100");
  EXPECT_EQ(tk::call({"wm", "title", d->win}), "Sorvella工具 - 下载失败");

  // Closing in the retry state removes the saved file.
  ASSERT_TRUE(fs::exists(dir / "setup.exe"));
  const std::string win = d->win;
  // Closing uses the saved path, and `d` is then released before the file and the window are
  // checked.
  d->_on_close();
  d.reset();
  EXPECT_FALSE(fs::exists(dir / "setup.exe"));
  EXPECT_EQ(tk::call({"winfo", "exists", win}), "0");
}

TEST_F(UpdateUiTest, CompletionWithTheFileGone) {
  auto d = UpdateDialog::open(".", UpdateInfo{true, "2.0", "", "http://127.0.0.1:1/a.exe"});
  d->downloading = true;
  // The file is never created. Calling the completion step by hand with `downloading` set
  // reproduces a download that ended without its file, which must lead to the retry state.
  d->temp_file = (dir / "gone.exe").string();
  d->_on_download_done();
  EXPECT_FALSE(d->downloading);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0]["-message"], "下载更新包失败：\n下载文件不完整");
  EXPECT_EQ(ui_test::cget(d->btn_download, "-text"), "重试下载");
}

// A folder where the installer would go fails the attempt; closing then
// leaves the folder alone and still closes the window.
TEST_F(UpdateUiTest, ClosingRemovesOnlyAFile) {
  auto d = UpdateDialog::open(".", UpdateInfo{true, "2.0", "", ""});
  // The folder takes the very path that the dialog would otherwise clean up on closing.
  fs::create_directory(dir / "setup.exe");
  d->temp_file = (dir / "setup.exe").string();
  const std::string win = d->win;
  d->_on_close();
  d.reset();
  EXPECT_TRUE(fs::is_directory(dir / "setup.exe"));
  EXPECT_EQ(tk::call({"winfo", "exists", win}), "0");
}

// An attempt that fails before it opens the file leaves alone whatever
// stands at the installer's path, such as a file the user kept there.
TEST_F(UpdateUiTest, ClosingKeepsAFileNoAttemptOpened) {
  TestServer server(dir.path());
  ScopedEnv tmp("TMPDIR", dir.path().string());
  server.route("/setup.exe", {{"status", "404 Not Found"}, {"body", "x"}});
  write_file(dir / "setup.exe", "the user's own");
  for (const std::string& url : {server.base() + "/setup.exe", std::string("http://127.0.0.1:1/setup.exe")}) {
    auto d = UpdateDialog::open(".", UpdateInfo{true, "2.0", "", url});
    tk::call({d->btn_download, "invoke"});
    ASSERT_TRUE(pump_until([&] { return !d->downloading; })) << url;
    EXPECT_EQ(d->temp_file, (dir / "setup.exe").string());
    const std::string win = d->win;
    d->_on_close();
    d.reset();
    EXPECT_EQ(tk::call({"winfo", "exists", win}), "0") << url;
    EXPECT_EQ(read_file(dir / "setup.exe"), "the user's own") << url;
  }
}

// A signed installer whose hand-off cannot start: the buttons stay disabled,
// the close box closes the window and the installer stays.
TEST_F(UpdateUiTest, AfterAFailedHandOffTheCloseBoxClosesAndKeepsTheInstaller) {
  const fs::path log = dir / "build.log";
  write_file(dir / "hello.c", "int main(void) { return 0; }\n");
  run_ok({"x86_64-w64-mingw32-gcc", "-O2", "-s", (dir / "hello.c").string(), "-o", (dir / "hello.exe").string()}, log);
  const KeyPair ca = make_ca(dir.path(), "test-ca");
  const KeyPair signer = make_leaf(dir.path(), ca, "signer",
                                   "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                   "extendedKeyUsage=codeSigning\n");
  const fs::path installer = dir / "setup.exe";
  run_ok({"osslsigncode", "sign", "-certs", signer.cert.string(), "-key", signer.key.string(), "-h", "sha256", "-in",
          (dir / "hello.exe").string(), "-out", installer.string()},
         log);
  ScopedEnv trust("SSL_CERT_FILE", ca.cert.string());

  // An attempt that never gets a reply holds the window in its downloading
  // state; its completion is then called with the signed file in place.
  TestServer server(dir.path());
  server.route("/setup.exe", {{"hang", true}});
  ScopedEnv tmp("TMPDIR", (dir / "first").string());
  auto d = UpdateDialog::open(".", UpdateInfo{true, "2.0", "", server.base() + "/setup.exe"});
  tk::call({d->btn_download, "invoke"});
  ASSERT_TRUE(pump_until([&] { return d->temp_file.has_value(); }));
  d->temp_file = installer.string();
  // The hand-off runs in the temporary folder, which is now gone.
  ScopedEnv gone("TMPDIR", (dir / "gone").string());
  d->_on_download_done();
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0]["-title"], "启动失败");
  EXPECT_EQ(boxes()[0]["-message"].rfind("无法启动安装程序：\n", 0), 0u) << boxes()[0]["-message"];
  EXPECT_EQ(ui_test::cget(d->btn_download, "-state"), "disabled");
  EXPECT_EQ(ui_test::cget(d->btn_later, "-state"), "disabled");

  const std::string win = d->win;
  std::weak_ptr<UpdateDialog> weak = d;
  d.reset();
  tk::call({win + ".btn_frame.btn_later", "invoke"});  // disabled: nothing happens
  EXPECT_EQ(tk::call({"winfo", "exists", win}), "1");
  tk::call({tk::call({"wm", "protocol", win, "WM_DELETE_WINDOW"})});
  ui_test::pump();
  EXPECT_EQ(tk::call({"winfo", "exists", win}), "0");
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(fs::exists(installer));
}
