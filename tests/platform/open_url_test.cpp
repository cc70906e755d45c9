// The URL reaches xdg-open as one argument, byte for byte, and the opener is
// reaped once it exits.

#include "platform/open_url.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fake xdg-open first in PATH that writes each argument followed by a NUL.
class OpenUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sorvella-open-url-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    record_ = dir_ / "argv";
    const fs::path script = dir_ / "xdg-open";
    // The arguments go to a temporary name first and are then moved into place. Since the tests
    // wait for the record to exist, they never read a half-written one.
    std::ofstream(script) << "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.tmp\"\n"
                             "mv \"$0.tmp\" \"" << record_.string() << "\"\n";
    chmod(script.c_str(), 0755);
    const char* old = std::getenv("PATH");
    old_path_ = old ? old : "";
    // The old PATH stays behind the new folder because the script still needs mv from it.
    setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  std::vector<std::string> recorded_argv() {
    // The opener runs in a process of its own, so the record may come later. The wait ends after
    // 20 seconds; the stream then fails to open and the list is empty, which makes the comparison
    // fail instead of hanging.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(record_) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(record_, std::ios::binary);
    std::vector<std::string> args;
    // Splitting at NUL keeps an empty argument visible: a lone NUL byte gives one empty string,
    // while no arguments give an empty list.
    for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
    return args;
  }

  fs::path dir_, record_;
  std::string old_path_;
};

// Children of this process that have exited but were not reaped.
int zombie_children() {
  int n = 0;
  const std::string me = std::to_string(getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream st(e.path() / "stat");
    std::string line;
    // A process can end between the listing and this read, and many entries in /proc are not
    // processes, so an unreadable one is skipped.
    if (!std::getline(st, line)) continue;
    // The process name stands in parentheses and may itself contain spaces or parentheses, so the
    // fields are counted from the last one. From "42 (a) b) Z 7", skipping two characters leaves
    // "Z 7": the state, then the parent.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && state == "Z") ++n;
  }
  return n;
}

TEST_F(OpenUrl, EachUrlArrivesAsOneUnchangedArgument) {
  // These characters would be split, expanded or run if the URL passed through a shell command
  // line. The empty URL must still arrive as one argument.
  const std::vector<std::string> urls = {
      "http://x/?a=1;touch /tmp/pwned$(id)",
      "https://example.com/a b?q=`id`&r='x'\"y\"|z>w<v",
      "https://例子.测试/路径?名=值#片段",
      "",
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    // A record left from the previous URL would end the wait at once and be compared with the
    // wrong text.
    fs::remove(record_);
    platform::open_url(url);
    EXPECT_EQ(recorded_argv(), std::vector<std::string>{url});
  }
}

TEST_F(OpenUrl, ExitedOpenerIsReaped) {
  platform::open_url("https://example.com/");
  ASSERT_EQ(recorded_argv(), std::vector<std::string>{"https://example.com/"});
  // Reaping can lag behind the opener's exit, so the count is polled before the final check.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (zombie_children() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(zombie_children(), 0);
}

}  // namespace
