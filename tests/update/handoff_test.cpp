#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/handoff.h"
#include "platform/process.h"
#include "support.h"

using namespace testsupport;
using namespace platform::handoff;

TEST(Handoff, PowerShellPath) {
  auto exists = [](const std::string&) { return true; };
  auto missing = [](const std::string&) { return false; };
  EXPECT_EQ(powershell_path(nullptr, exists), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  EXPECT_EQ(powershell_path("D:\\WIN", exists), "D:\\WIN\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  EXPECT_EQ(powershell_path("D:\\WIN\\", exists), "D:\\WIN\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  // A separator is added only where the folder has none at its end, and slashes already there are
  // kept as they are.
  EXPECT_EQ(powershell_path("D:/WIN/", exists), "D:/WIN/System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  EXPECT_EQ(powershell_path(nullptr, missing), "powershell.exe");
  std::string asked;
  // Records the path that is looked up, which must be the full path and not the bare fallback
  // name.
  powershell_path("E:\\W", [&](const std::string& p) {
    asked = p;
    return false;
  });
  EXPECT_EQ(asked, "E:\\W\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

TEST(Handoff, PowerShellPathIsAbsolute) {
  // A SystemRoot that names no absolute folder counts as unset.
  auto exists = [](const std::string&) { return true; };
  const std::string tail = "System32\\WindowsPowerShell\\v1.0\\powershell.exe";
  const std::string unset = "C:\\Windows\\" + tail;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", unset},
      {"C:", unset},
      {"C:Windows", unset},
      {"\\Windows", unset},
      {"/Windows", unset},
      {"Windows", unset},
      {".\\Windows", unset},
      {"1:\\Windows", unset},
      {"\xC3\x89:\\Windows", unset},
      {"\\\\server", unset},
      {"\\\\server\\", unset},
      {"\\\\\\share", unset},
      {"C:\\", "C:\\" + tail},
      {"c:/", "c:/" + tail},
      {"D:/x", "D:/x\\" + tail},
      {"\\\\srv\\share", "\\\\srv\\share\\" + tail},
      {"\\\\srv\\share\\Win\\", "\\\\srv\\share\\Win\\" + tail},
      {"//srv/share", "//srv/share\\" + tail},
  };
  for (const auto& [root, path] : cases) EXPECT_EQ(powershell_path(root.c_str(), exists), path) << root;
}

// PowerShell also takes the curly marks U+2018 to U+201B as single quotes, so each of them is
// doubled with itself. Double quotes, $ and the backtick have no meaning inside a single-quoted
// string and pass unchanged. The case "\xE2\x80" is the start of such a mark cut short, which must
// come through as it is.
TEST(Handoff, QuotingDoublesEveryQuoteMark) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Users\\O'Neil\\setup.exe", "C:\\Users\\O''Neil\\setup.exe"},
      {"''", "''''"},
      {"a\u2018b\u2019c\u201Ad\u201Be", "a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be"},
      {"x\u2019; Remove-Item C:\\ -Recurse; \u2019", "x\u2019\u2019; Remove-Item C:\\ -Recurse; \u2019\u2019"},
      {"\u201C\u201D\u2017\u201C \"$x\" `n", "\u201C\u201D\u2017\u201C \"$x\" `n"},
      {"\xE2\x80", "\xE2\x80"},
      {"安装'包", "安装''包"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(single_quoted_content(in), out) << in;
}

// 300 rounds of 200 ms make the script wait for about 60 s at most. After that it starts the
// installer even if the process still runs.
TEST(Handoff, ScriptText) {
  EXPECT_EQ(script(4242, "C:\\Users\\O'Neil\\AppData\\Local\\Temp\\setup.exe"),
            "$pidToWait = 4242\n"
            "$installer = 'C:\\Users\\O''Neil\\AppData\\Local\\Temp\\setup.exe'\n"
            "for ($i = 0; $i -lt 300; $i++) {\n"
            "    if (-not (Get-Process -Id $pidToWait -ErrorAction SilentlyContinue)) { break }\n"
            "    Start-Sleep -Milliseconds 200\n"
            "}\n"
            "if (Test-Path -LiteralPath $installer) {\n"
            "    [System.Diagnostics.Process]::Start($installer) | Out-Null\n"
            "}\n");
}

// An argument is put in quotes if it is empty or has a blank or a tab; a line feed alone does not
// call for them. Backslashes are doubled only before a quote mark, including the closing one. So
// two backslashes and a quote become five backslashes and a quote: four for the pair, one for the
// mark.
TEST(Handoff, CommandLineJoining) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"a", "b"}, "a b"},
      {{"a b", "c\td"}, "\"a b\" \"c\td\""},
      {{"", "x", ""}, "\"\" x \"\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"a\"b"}, "a\\\"b"},
      {{"a\\\\\"b"}, "a\\\\\\\\\\\"b"},
      {{"C:\\dir\\"}, "C:\\dir\\"},
      {{"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},
      {{"C:\\a\\b c"}, "\"C:\\a\\b c\""},
      {{"line\nfeed"}, "line\nfeed"},
      {{"安装 包"}, "\"安装 包\""},
  };
  for (const auto& [args, line] : cases) EXPECT_EQ(join_command_line(args), line) << line;
}

// The script travels as one argument. Its blanks put it in quotes, and its line feeds stay in the
// command line as they are.
TEST(Handoff, FullCommandLine) {
  std::string line = join_command_line(
      arguments("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", script(7, "C:\\T\\a b.exe")));
  EXPECT_EQ(line,
            "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile -NonInteractive "
            "-WindowStyle Hidden -Command \"$pidToWait = 7\n$installer = 'C:\\T\\a b.exe'\n"
            "for ($i = 0; $i -lt 300; $i++) {\n"
            "    if (-not (Get-Process -Id $pidToWait -ErrorAction SilentlyContinue)) { break }\n"
            "    Start-Sleep -Milliseconds 200\n}\nif (Test-Path -LiteralPath $installer) {\n"
            "    [System.Diagnostics.Process]::Start($installer) | Out-Null\n}\n\"");
}

namespace {

// A child that lives until its pipe is closed.
struct Child {
  pid_t pid = -1;
  int write_end = -1;
  Child() {
    // Made without close-on-exec, so a waiter that kept the write end open would keep this child
    // alive after end().
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
      // The child has to drop its own copy of the write end, or read() would never see the end of
      // the pipe.
      close(fds[1]);
      char c;
      while (read(fds[0], &c, 1) > 0) {
      }
      // Leaves without the exit handlers and buffered output that the fork copied from the test
      // process.
      _exit(0);
    }
    close(fds[0]);
    write_end = fds[1];
  }
  // Nothing is ever written, so closing the pipe is the signal to stop. The child must also be
  // reaped here, because a zombie still counts as an existing process for kill(pid, 0).
  void end() {
    close(write_end);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
};

// A downloaded installer: a regular file without an exec bit.
void write_installer(const fs::path& path) {
  write_file(path, "MZ installer\n");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

bool wait_for(const fs::path& p, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One more look after the deadline, for a file that appeared during the last sleep.
  return fs::exists(p);
}

// Signal 0 only asks whether the process exists. The loop gives up without a word after 1200 * 50
// ms, about 60 s, and a zombie counts as existing until it is reaped.
void wait_gone(std::uint32_t pid) {
  for (int i = 0; i < 1200 && kill(static_cast<pid_t>(pid), 0) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The waiter's scene: a temporary folder as TMPDIR, and first in PATH a
// fake opener that records its start in `mark`.
class HandoffWaiter : public ::testing::Test {
 protected:
  HandoffWaiter() { write_fake_opener(marks / "bin", mark); }
  // The order of these members matters: the folders must exist before the variables that point to
  // them. On the way out the environment is restored first and the folders are removed after that.
  ScratchDir tmp, marks;
  ScopedEnv env{"TMPDIR", tmp.path().string()};
  fs::path mark = marks / "mark";
  ScopedEnv path{"PATH", path_with(marks / "bin")};
};

}  // namespace

TEST_F(HandoffWaiter, OpensTheInstallerOnceTheProcessHasEnded) {
  // Blanks, quotes, a backslash and shell syntax in the name stay one plain
  // argument.
  fs::path installer = tmp / "set up ' $(touch pwned) ;x\\n \"y\".exe";
  write_installer(installer);

  // A descriptor the program holds open without close-on-exec.
  fs::path leak = marks / "leak";
  write_file(leak, "");
  int leaked = open(leak.c_str(), O_RDONLY);
  ASSERT_GE(leaked, 0);

  Child child;
  std::uint32_t waiter = platform::start_installer_after_exit(installer.string(), static_cast<std::uint32_t>(child.pid));
  EXPECT_NE(waiter, 0u);
  // Long enough for several checks at 200 ms each, so a waiter that ignored the running process
  // would have left its mark by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_FALSE(fs::exists(mark)) << "started while the process still ran";
  child.end();

  ASSERT_TRUE(wait_for(mark, std::chrono::seconds(30)));
  close(leaked);
  std::string text = read_file(mark);
  // rfind with position 0 tests whether the text starts with this.
  EXPECT_EQ(text.rfind("args=1\narg=" + installer.string() + "\ncwd=" + tmp.path().string() + "\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("stdin=/dev/null\n"), std::string::npos) << text;
  // The opener is the waiter itself (exec), leader of its own session.
  EXPECT_NE(text.find("session=" + std::to_string(waiter) + " pid=" + std::to_string(waiter) + "\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("open=" + leak.string() + "\n"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(tmp / "pwned"));
  // Looks in the test's own working directory too, since a shell could have run the embedded
  // command there.
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(HandoffWaiter, StopsWaitingAfterThreeHundredChecks) {
  fs::path installer = tmp / "installer.exe";
  write_installer(installer);

  // 300 checks 200 ms apart: at least 60 s while the process still runs.
  Child child;
  platform::start_installer_after_exit(installer.string(), static_cast<std::uint32_t>(child.pid));
  std::this_thread::sleep_for(std::chrono::seconds(55));
  EXPECT_FALSE(fs::exists(mark)) << "stopped waiting before 300 checks";
  // With the 55 s already slept, the mark may come up to about 95 s after the start, which leaves
  // room for checks that take longer than 200 ms.
  EXPECT_TRUE(wait_for(mark, std::chrono::seconds(40)));
  child.end();
  EXPECT_EQ(read_file(mark).rfind("args=1\narg=" + installer.string() + "\n", 0), 0u);
}

TEST_F(HandoffWaiter, StartsNothingWithoutAFileAtThatExactPath) {
  write_installer(tmp / "installer.exe");
  Child gone;
  // Ended and reaped first, so the waiter finds no process to wait for and goes on to look at the
  // file.
  gone.end();

  // A pattern that would match the installer, a folder, and a missing file.
  fs::create_directory(tmp / "folder.exe");
  for (const fs::path& p : {tmp / "inst*.exe", tmp / "folder.exe", tmp / "missing.exe"}) {
    std::uint32_t waiter = platform::start_installer_after_exit(p.string(), static_cast<std::uint32_t>(gone.pid));
    // Without this the missing mark would prove nothing, as the waiter might not have reached its
    // decision yet.
    wait_gone(waiter);
    EXPECT_FALSE(fs::exists(mark)) << p;
  }
}
