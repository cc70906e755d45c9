// The update requests through Windows' libcurl build and sockets, against the
// loopback server that cmake/wine-with-server starts beside each test: the
// check's request and record, and the installer written into a temporary
// folder with a wide name.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "update/check.h"
#include "update/download.h"
#include "update/error.h"
#include "win_tree.h"

using nlohmann::json;
using wintest::EnvGuard;
using wintest::Tree;
using wintest::w;

namespace {

std::string env(const wchar_t* name) {
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  // A value too long for the buffer makes the call return the needed size, 32768 or more, so it
  // reads as empty, just like a variable that is not set.
  return n > 0 && n < 32768 ? wintest::u8(std::wstring(buffer, n)) : std::string();
}

class WinUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    port = env(L"SORVELLA_TEST_PORT");
    ASSERT_FALSE(port.empty()) << "no server: run through cmake/wine-with-server";
    base = "http://127.0.0.1:" + port;
  }
  // Sets the reply to a request target.
  void route(const std::string& target, const json& reply) {
    // Routes add up over a test, and each call writes the whole table again.
    routes[target] = reply;
    const std::wstring file = w(env(L"SORVELLA_TEST_ROUTES"));
    const std::wstring part = file + L".part";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // and no longer open when it is moved. Moving it over the old table keeps a reader from seeing
    // half-written JSON.
    std::ofstream(std::filesystem::path(part), std::ios::binary) << routes.dump();
    ASSERT_TRUE(MoveFileExW(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
  }
  std::vector<json> requests() const {
    std::ifstream in(std::filesystem::path(w(env(L"SORVELLA_TEST_LOG"))), std::ios::binary);
    // One JSON object per line; a log that cannot be opened gives an empty list.
    std::vector<json> out;
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(json::parse(line));
    return out;
  }

  std::string port, base;
  json routes = json::object();
};

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  // The bytes run through NUL, CR and LF, so a download cut at a NUL or written in text mode would
  // not compare equal.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 256);
  return s;
}

TEST_F(WinUpdate, CheckPostsTheRequestAndReadsTheRecord) {
  // The body is itself JSON dumped to a string. Its changelog holds a backslash and an "n", not a
  // line feed; the check below expects a real line feed, so the conversion is tested too.
  route("/api/auth.php?action=check_update",
        {{"body", json({{"data", {{"has_update", true},
                                  {"current_version", "1.0.5"},
                                  {"changelog", "修复\\n改进"},
                                  {"update_url", base + "/files/setup.exe"}}}})
                      .dump()}});
  update::CheckRequest request{base, "/api/auth.php?action=check_update", "1.0.4", "sorvella"};
  std::optional<UpdateInfo> info = update::check_for_update(request);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->has_update);
  EXPECT_EQ(info->current_version, "1.0.5");
  EXPECT_EQ(info->changelog, "修复\n改进");
  EXPECT_EQ(info->update_url, base + "/files/setup.exe");

  const std::vector<json> seen = requests();
  // Must come before the second check, which sends a request of its own.
  ASSERT_EQ(seen.size(), 1u);
  const std::string head = seen[0]["head"];
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /api/auth.php?action=check_update HTTP/1.1");
  EXPECT_EQ(seen[0]["body"], update::check_request_body("1.0.4", "sorvella"));

  // An error status gives no record.
  route("/api/auth.php?action=check_update", {{"status", "500 Internal Server Error"}, {"body", "{}"}});
  EXPECT_FALSE(update::check_for_update(request));
}

TEST_F(WinUpdate, InstallerGoesIntoAWideTemporaryFolderWithProgress) {
  Tree t;
  t.dir("临时 文件");
  // Declared after the tree, so TMP is put back before the folder is removed.
  EnvGuard tmp(L"TMP", w(t.path("临时 文件")));
  route("/files/setup.exe?channel=stable", {{"body_size", 200000}, {"headers", json::array({json::array({"Content-Length", "200000"})})}});

  std::string temp_file;
  std::vector<int> progress;
  update::DownloadEvents events;
  events.temp_file = [&](const std::string& p) { temp_file = p; };
  events.progress = [&](int pct) { progress.push_back(pct); };
  update::download_installer(base + "/files/setup.exe?channel=stable", events);

  EXPECT_EQ(temp_file, t.path("临时 文件\\setup.exe"));
  // The values fit steps of 65536 bytes, rounded down: 65536 of 200000 is 32.8%, 131072 is 65.5%,
  // 196608 is 98.3%, and the rest makes 100.
  EXPECT_EQ(progress, (std::vector<int>{32, 65, 98, 100}));
  // Compared inside EXPECT_TRUE so that a failure does not print 200000 bytes.
  EXPECT_TRUE(t.read("临时 文件\\setup.exe") == pattern(200000));
}

TEST_F(WinUpdate, FailuresCarryTheLayersText) {
  Tree t;
  update::DownloadEvents events;
  // Turns the error into its text for comparison. Other exception types pass through and fail the
  // test.
  const auto failure = [&](const std::string& url) -> std::string {
    try {
      update::download_installer(url, events);
    } catch (const update::Error& e) {
      return e.what();
    }
    return "<no failure>";
  };
  {
    // The block ends this guard before the next one saves and sets TMP.
    EnvGuard tmp(L"TMP", w(t.root()));
    EXPECT_EQ(failure(base + "/missing.exe"), "HTTP Error 404: Not Found");
  }
  // The C runtime's text for a file that cannot be made.
  EnvGuard tmp(L"TMP", w(t.path("gone")));
  // The request has to succeed here, so that the failure comes from the folder "gone", which is
  // never made.
  route("/files/a.exe", {{"body", "MZ"}});
  EXPECT_EQ(failure(base + "/files/a.exe"), "[Errno 2] No such file or directory: '" + t.path("gone\\a.exe") + "'");
}

// `levels` arrays, one inside the next.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Runs `f` on a worker thread, whose stack is smaller than the main thread's,
// as the program's checks run.
template <class F>
auto on_worker(F f) {
  decltype(f()) result{};
  std::thread([&] { result = f(); }).join();
  return result;
}

TEST_F(WinUpdate, DeepNestingOnAWorkerThreadIsNoRecord) {
  const std::string deep = nested(1000000);
  for (const char* member : {"current_version", "changelog", "ignored"}) {
    const std::string body = R"({"has_update": true, ")" + std::string(member) + "\": " + deep + "}";
    EXPECT_FALSE(on_worker([&] { return update::read_check_reply(body); })) << member;
  }
  const auto at_bound = on_worker([&] {
    return update::read_check_reply(R"({"has_update": true, "current_version": )" + nested(999) + "}");
  });
  ASSERT_TRUE(at_bound);
  EXPECT_EQ(at_bound->current_version, nested(999));

  route("/api/auth.php?action=check_update",
        {{"body", R"({"has_update": true, "changelog": )" + nested(100000) + "}"}});
  update::CheckRequest request{base, "/api/auth.php?action=check_update", "1.0.4", "sorvella"};
  EXPECT_FALSE(on_worker([&] { return update::check_for_update(request); }));
}

TEST_F(WinUpdate, EndlessReplyEndsTheCheck) {
  route("/api/auth.php?action=check_update", {{"endless", true}});
  update::CheckRequest request{base, "/api/auth.php?action=check_update", "1.0.4", "sorvella"};
  EXPECT_FALSE(update::check_for_update(request));
}

}  // namespace
