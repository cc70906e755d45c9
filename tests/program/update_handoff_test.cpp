// The update service through the real program: the automatic check 3000 ms
// after start against a loopback HTTPS server, the update window, a click on
// "下载并安装", the download, the signature check and the hand-off to the
// installer after the program has exited; and closing the main window while
// a check or a download still runs.

#include <gtest/gtest.h>

#include "tests/program/program_support.h"
#include "tests/update/support.h"

using namespace program_test;
using namespace testsupport;
using nlohmann::json;

namespace {

constexpr const char* kCheckPath = "/api/auth.php?action=check_update";
constexpr const char* kInstallerTarget = "/files/setup_2.0.exe?channel=stable";
const std::string kOfferTitle = "Sorvella工具 - 发现新版本";

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool wait_for_file(const fs::path& p, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (!fs::exists(p) && Clock::now() < end) std::this_thread::sleep_for(20ms);
  return fs::exists(p);
}

// One CA, made here, that both the HTTPS server's certificate and the
// installer's code-signing certificate chain to; the program trusts it
// through SSL_CERT_FILE. A tiny Windows program, signed and unsigned.
class UpdateHandoffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path log = pki / "build.log";
    write_file(pki / "hello.c", "int main(void) { return 0; }\n");
    run_ok({"x86_64-w64-mingw32-gcc", "-O2", "-s", (pki / "hello.c").string(), "-o", unsigned_exe.string()}, log);
    ca = make_ca(pki.path(), "test-ca");
    const KeyPair signer = make_leaf(pki.path(), ca, "signer",
                                     "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                     "extendedKeyUsage=codeSigning\n");
    run_ok({"osslsigncode", "sign", "-certs", signer.cert.string(), "-key", signer.key.string(), "-h", "sha256",
            "-in", unsigned_exe.string(), "-out", signed_exe.string()},
           log);
    server.emplace(pki.path(), make_server_cert(pki.path(), ca, "server"));
    write_fake_opener(marks / "bin", mark, marks / "program.pid");
    folder.complete();
  }

  // The check offers version 2.0 with the installer at kInstallerTarget.
  void offer_update() {
    server->route(kCheckPath, {{"body", json{{"data",
                                              {{"has_update", true},
                                               {"current_version", "2.0"},
                                               {"changelog", "修复若干问题"},
                                               {"update_url", server->base() + kInstallerTarget}}}}
                                              .dump()}});
  }
  void serve_installer(const std::string& bytes) {
    server->route(kInstallerTarget,
                  {{"body_hex", hex(bytes)},
                   {"headers", json::array({json::array({"Content-Length", std::to_string(bytes.size())})})}});
  }

  // The program on its own display, its id where the fake opener reads it.
  void start() {
    x.emplace(display.name);
    process.emplace(folder, display.name,
                    EnvChanges{{"SORVELLA_API_BASE_URL", server->base()},
                               {"SSL_CERT_FILE", ca.cert.string()},
                               {"SSL_CERT_DIR", std::nullopt},
                               {"TMPDIR", tmp.path().string()},
                               {"PATH", path_with(marks / "bin")}});
    write_file(marks / "program.pid", std::to_string(process->pid()));
    ASSERT_NE(wait_window(*process, [&] { return find_main_window(x->d); }, 20s), 0u) << process->err();
  }

  Window wait_titled(const std::string& title, std::chrono::milliseconds limit = 20s) {
    return wait_window(*process, [&] { return find_titled(x->d, title); }, limit);
  }

  // The right-hand button of the button row at the bottom of the update
  // window: "下载并安装".
  Window download_button(Window update_window) {
    const auto inner = shown_children(x->d, update_window);
    if (inner.size() != 1) return 0;
    Window row = 0;
    int row_bottom = -1;
    for (Window c : shown_children(x->d, inner[0])) {
      const auto b = box_of(x->d, c);
      if (b && b->y + b->h > row_bottom) {
        row = c;
        row_bottom = b->y + b->h;
      }
    }
    const auto buttons = shown_children(x->d, row);
    if (buttons.size() != 2) return 0;
    return box_of(x->d, buttons[0])->x > box_of(x->d, buttons[1])->x ? buttons[0] : buttons[1];
  }

  // Clicks the download button once the window has settled where the
  // centring put it; a click that a busy machine let land before that is
  // repeated until the attempt shows (new title, or the window gone).
  void press_download(Window update_window) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      ASSERT_TRUE(wait_settled(update_window));
      const Window button = download_button(update_window);
      ASSERT_NE(button, 0u);
      ASSERT_TRUE(click(x->d, button));
      const auto end = Clock::now() + 3s;
      while (Clock::now() < end) {
        if (process->poll() || find_titled(x->d, kOfferTitle) != update_window) return;
        std::this_thread::sleep_for(20ms);
      }
    }
    FAIL() << "the download never started";
  }

  // The window's place on the screen has stayed the same for 300 ms.
  bool wait_settled(Window w) {
    std::optional<Box> last;
    auto stable_since = Clock::now();
    const auto end = Clock::now() + 10s;
    while (Clock::now() < end) {
      const auto b = box_of(x->d, w);
      if (!b) return false;
      if (!last || b->x != last->x || b->y != last->y || b->w != last->w || b->h != last->h) {
        last = b;
        stable_since = Clock::now();
      } else if (Clock::now() - stable_since >= 300ms) {
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  ScratchDir pki, tmp, marks;
  const fs::path unsigned_exe = pki / "hello.exe";
  const fs::path signed_exe = pki / "signed.exe";
  const fs::path mark = marks / "opened";
  KeyPair ca;
  std::optional<TestServer> server;
  ProgramFolder folder;
  XServer display;
  std::optional<XConnection> x;
  std::optional<Process> process;
};

}  // namespace

TEST_F(UpdateHandoffTest, SignedInstallerIsOpenedOnceTheProgramHasExited) {
  offer_update();
  const std::string installer = read_file(signed_exe);
  serve_installer(installer);
  ASSERT_NO_FATAL_FAILURE(start());

  const Window offer = wait_titled(kOfferTitle);
  ASSERT_NE(offer, 0u) << process->err();
  EXPECT_GE(Clock::now() - process->started, 3000ms) << "the automatic check runs 3000 ms after start";
  ASSERT_NO_FATAL_FAILURE(press_download(offer));

  // While the ended program's id still stands (unreaped), nothing opens.
  ASSERT_TRUE(process->wait_ended_unreaped(60s)) << process->err();
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(fs::exists(mark)) << "opened before the program's process was gone";
  ASSERT_EQ(process->wait(1s), 0) << process->err();
  EXPECT_EQ(process->err(), "");

  ASSERT_TRUE(wait_for_file(mark, 30s));
  const fs::path saved = tmp / "setup_2.0.exe";
  EXPECT_EQ(read_file(mark).rfind("args=1\narg=" + saved.string() + "\ncwd=" + tmp.path().string() + "\n", 0), 0u)
      << read_file(mark);
  EXPECT_NE(read_file(mark).find("watched=gone\n"), std::string::npos) << read_file(mark);
  EXPECT_EQ(read_file(saved), installer);
}

TEST_F(UpdateHandoffTest, UnsignedInstallerStartsNothingAndOffersRetry) {
  offer_update();
  serve_installer(read_file(unsigned_exe));
  ASSERT_NO_FATAL_FAILURE(start());

  const Window offer = wait_titled(kOfferTitle);
  ASSERT_NE(offer, 0u) << process->err();
  ASSERT_NO_FATAL_FAILURE(press_download(offer));

  // The error box over the update window in its retry state.
  const Window box = wait_titled("下载失败", 60s);
  ASSERT_NE(box, 0u) << process->err();
  EXPECT_EQ(title_of(x->d, offer), "Sorvella工具 - 下载失败");
  EXPECT_FALSE(process->poll());

  request_close(x->d, box);
  ASSERT_NE(wait_window(*process, [&] { return find_titled(x->d, "下载失败") ? 0 : offer; }, 10s), 0u);
  EXPECT_FALSE(process->poll());
  EXPECT_EQ(title_of(x->d, offer), "Sorvella工具 - 下载失败");

  request_close(x->d, find_main_window(x->d));
  ASSERT_EQ(process->wait(10s), 0) << process->err();
  EXPECT_EQ(process->err(), "");
  // The waiter would open the file within a check of the program's end.
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(fs::exists(mark));
  // Closing the main window leaves the downloaded file in place.
  EXPECT_TRUE(fs::exists(tmp / "setup_2.0.exe"));
}

// The request's time-out (15 s for the check, 60 s for the download) never
// delays the exit: the workers are left behind.
TEST_F(UpdateHandoffTest, ClosingWhileTheCheckRunsExitsAtOnce) {
  server->route(kCheckPath, {{"hang", true}});
  ASSERT_NO_FATAL_FAILURE(start());
  const auto end = Clock::now() + 20s;
  while (server->requests().empty() && Clock::now() < end) std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(server->requests().empty()) << "the check never arrived";
  std::this_thread::sleep_for(200ms);  // the worker waits inside the exchange

  const auto asked = Clock::now();
  request_close(x->d, find_main_window(x->d));
  ASSERT_EQ(process->wait(10s), 0) << process->err();
  EXPECT_LT(process->ended - asked, 5s);
  EXPECT_EQ(process->err(), "");
}

TEST_F(UpdateHandoffTest, ClosingWhileTheDownloadRunsExitsAtOnce) {
  offer_update();
  // 3,000,000 bytes at about 100 kB/s: half a minute.
  server->route(kInstallerTarget,
                {{"body_size", 3000000},
                 {"trickle", 0.01},
                 {"headers", json::array({json::array({"Content-Length", "3000000"})})}});
  ASSERT_NO_FATAL_FAILURE(start());
  const Window offer = wait_titled(kOfferTitle);
  ASSERT_NE(offer, 0u) << process->err();
  ASSERT_NO_FATAL_FAILURE(press_download(offer));
  // The first progress call has arrived: the worker is inside the transfer.
  ASSERT_NE(wait_window(*process,
                        [&] { return title_of(x->d, offer).rfind("正在下载... ", 0) == 0 ? offer : 0; }, 30s),
            0u)
      << process->err();

  const auto asked = Clock::now();
  request_close(x->d, find_main_window(x->d));
  ASSERT_EQ(process->wait(10s), 0) << process->err();
  EXPECT_LT(process->ended - asked, 5s);
  EXPECT_EQ(process->err(), "");
  EXPECT_TRUE(fs::exists(tmp / "setup_2.0.exe")) << "the partial file stays";
  EXPECT_FALSE(fs::exists(mark));
}
