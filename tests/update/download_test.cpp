#include <gtest/gtest.h>

#include <chrono>

#include "connect_proxy.h"
#include "support.h"
#include "update/download.h"
#include "update/error.h"
#include "update/http.h"

using namespace testsupport;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The length is sent as given text and is independent of the body size, so a test can make the two
// disagree or send something that is no number. Passing nullopt leaves the Content-Length header
// out of the route.
json reply(std::optional<std::string> length, int size) {
  json r = {{"body_size", size}, {"headers", json::array()}};
  if (length) r["headers"].push_back(json::array({"Content-Length", *length}));
  return r;
}

// Byte i has the value i % 256, so byte 255 is 0xFF and byte 256 starts again at 0. The downloads
// are compared with this, so it must stay equal to the body the test server makes for a body_size.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 256);
  return s;
}

// One download into its own temporary folder, recording what it reports.
struct Attempt {
  ScratchDir tmp;
  std::optional<std::string> temp_file;
  std::vector<int> progress;
  bool opened = false;
  // Stays empty when the download succeeds. Only update::Error is caught, so an exception of
  // another type leaves run() and fails the test.
  std::optional<std::string> error;

  void run(const std::string& url, std::chrono::milliseconds timeout = 60s) {
    ScopedEnv env("TMPDIR", tmp.path().string());
    update::DownloadEvents events;
    events.temp_file = [this](const std::string& p) { temp_file = p; };
    events.progress = [this](int pct) { progress.push_back(pct); };
    events.opened = [this] { opened = true; };
    try {
      update::download_installer(url, events, timeout);
    } catch (const update::Error& e) {
      error = e.what();
    }
  }
};

}  // namespace

// The name is what follows the last slash or backslash once the query is cut off, and it must end
// in a lower-case ".exe". The query goes first, so "a.exe?x=/b.zip" gives "a.exe" and not "b.zip".
// A fragment is not cut, which makes "a.exe#top" fall back to the default name, as does a name
// with a colon.
TEST(InstallerDownload, FileNameRule) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"https://h/files/setup_2.0.exe?channel=stable", "setup_2.0.exe"},
      {"https://h/a.exe", "a.exe"},
      {"https://h/dir\\b.exe", "b.exe"},
      {"https://h/A.EXE", "sorvella_setup.exe"},
      {"https://h/files/", "sorvella_setup.exe"},
      {"https://h/download?file=a.exe", "sorvella_setup.exe"},
      {"https://h/a.exe#top", "sorvella_setup.exe"},
      {"https://h/c:a.exe", "sorvella_setup.exe"},
      {"https://h/.exe", ".exe"},
      {"a.exe", "a.exe"},
      {"", "sorvella_setup.exe"},
      {"https://h/a.exe?x=/b.zip", "a.exe"},
  };
  for (auto [url, name] : cases) EXPECT_EQ(update::installer_file_name(url), name) << url;
}

TEST(InstallerDownload, LengthText) {
  // Blank text counts as 0 and a number too large for 64 bits becomes INT64_MAX, while other text
  // that is no plain decimal gives nullopt. The bytes A0 and 85 are stripped like blanks. The
  // literal with A0 is split in two because the digit 7 would otherwise be read as part of the hex
  // escape.
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases = {
      {"", 0},           {"0", 0},           {"1000000", 1000000}, {" 12\t", 12},      {"+5", 5},
      {"-5", -5},        {"\xA0" "7\x85", 7}, {"abc", std::nullopt}, {"5abc", std::nullopt},
      {"1_000", std::nullopt}, {"+", std::nullopt}, {"1 2", std::nullopt}, {"0x10", std::nullopt},
      {"99999999999999999999999", INT64_MAX},
  };
  for (auto [text, value] : cases) EXPECT_EQ(update::http::parse_length(text), value) << text;
}

TEST(InstallerDownload, ProgressPerBlockOfAKnownLength) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route("/files/setup_2.0.exe?channel=stable", reply("1000000", 1000000));
  Attempt a;
  a.run(server.base() + "/files/setup_2.0.exe?channel=stable");
  ASSERT_FALSE(a.error) << *a.error;
  // The values fit one report per 65536 bytes, rounded down: 65536 * 100 / 1000000 is 6, two
  // blocks give 13, and fifteen blocks (983040 bytes) give 98. The short sixteenth block completes
  // the file and gives 100.
  EXPECT_EQ(a.progress, (std::vector<int>{6, 13, 19, 26, 32, 39, 45, 52, 58, 65, 72, 78, 85, 91, 98, 100}));
  ASSERT_TRUE(a.temp_file);
  EXPECT_EQ(*a.temp_file, (a.tmp.path() / "setup_2.0.exe").string());
  // Compared inside EXPECT_TRUE so that a mismatch does not print a million bytes, as EXPECT_EQ
  // would.
  EXPECT_TRUE(read_file(*a.temp_file) == pattern(1000000));
}

TEST(InstallerDownload, RequestOnTheWire) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route("/a.exe", reply("3", 3));
  Attempt a;
  // The fragment must not reach the server, yet the file name is taken from the address with the
  // fragment still on it. That is why the request says /a.exe while the file gets the default
  // name.
  a.run(server.base() + "/a.exe#frag");
  ASSERT_FALSE(a.error) << *a.error;
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  std::string head = requests[0]["head"];
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /a.exe HTTP/1.1");
  auto headers = header_lines(head);
  // Sorting takes the order of the headers out of the comparison, so the expected list has to be
  // in alphabetical order. The whole lists are compared, so one extra header also fails the test.
  std::sort(headers.begin(), headers.end());
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Accept-Encoding", "identity"},
      {"Connection", "close"},
      {"Host", "127.0.0.1:" + std::to_string(server.port())},
      {"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36"},
  };
  EXPECT_EQ(headers, expected);
  EXPECT_EQ(*a.temp_file, (a.tmp.path() / "sorvella_setup.exe").string());
}

// A percentage needs a length above zero. An absent header, "-5" and the empty text (read as 0)
// all fail that, but the body must still arrive whole and without an error.
TEST(InstallerDownload, NoUsableLengthPostsNoProgress) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route("/none.exe", reply(std::nullopt, 200000));
  server.route("/zero.exe", reply("0", 0));
  server.route("/negative.exe", reply("-5", 200000));
  server.route("/empty.exe", reply("", 200000));
  for (std::string name : {"none.exe", "negative.exe", "empty.exe"}) {
    Attempt a;
    a.run(server.base() + "/" + name);
    ASSERT_FALSE(a.error) << name << ": " << *a.error;
    EXPECT_TRUE(a.progress.empty()) << name;
    EXPECT_TRUE(read_file(*a.temp_file) == pattern(200000)) << name;
  }
  Attempt zero;
  zero.run(server.base() + "/zero.exe");
  ASSERT_FALSE(zero.error) << *zero.error;
  EXPECT_TRUE(zero.progress.empty());
  // An empty body still has to leave a file behind, so its existence is checked apart from its
  // size.
  EXPECT_TRUE(std::filesystem::is_regular_file(*zero.temp_file));
  EXPECT_EQ(std::filesystem::file_size(*zero.temp_file), 0u);
}

TEST(InstallerDownload, MoreBytesThanAnnouncedCapAt100) {
  ScratchDir dir;
  TestServer server(dir.path());
  json r = reply("100000", 200000);
  r["chunked"] = true;  // the length then does not delimit the body
  server.route("/big.exe", r);
  Attempt a;
  a.run(server.base() + "/big.exe");
  ASSERT_FALSE(a.error) << *a.error;
  // Four blocks against an announced 100000: 65536 bytes give 65, and 131072 would give 131 but is
  // capped at 100. The remaining two blocks are still reported, each as 100.
  EXPECT_EQ(a.progress, (std::vector<int>{65, 100, 100, 100}));
  EXPECT_TRUE(read_file(*a.temp_file) == pattern(200000));
}

TEST(InstallerDownload, BadLengthFailsBeforeTheFileIsOpened) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route("/a.exe", reply("abc", 10));
  Attempt a;
  write_file(a.tmp / "a.exe", "old content");
  a.run(server.base() + "/a.exe");
  ASSERT_TRUE(a.error);
  EXPECT_NE(a.error->find("abc"), std::string::npos) << *a.error;
  EXPECT_EQ(*a.temp_file, (a.tmp.path() / "a.exe").string());
  EXPECT_EQ(read_file(a.tmp / "a.exe"), "old content");
  EXPECT_FALSE(a.opened);
}

TEST(InstallerDownload, ExistingFileIsRewritten) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route("/a.exe", reply("10", 10));
  Attempt a;
  write_file(a.tmp / "a.exe", std::string(100000, 'x'));
  a.run(server.base() + "/a.exe");
  ASSERT_FALSE(a.error) << *a.error;
  EXPECT_TRUE(read_file(a.tmp / "a.exe") == pattern(10));
  EXPECT_TRUE(a.opened);
}

// A link planted at the installer's path is not written through, whether its
// target exists or not.
TEST(InstallerDownload, ALinkAtThePathIsNotFollowed) {
  ScratchDir dir, elsewhere;
  TestServer server(dir.path());
  server.route("/a.exe", reply("10", 10));
  const fs::path victim = elsewhere / "victim";
  for (bool target_exists : {true, false}) {
    if (target_exists) write_file(victim, "keep me");
    Attempt a;
    fs::create_symlink(victim, a.tmp / "a.exe");
    a.run(server.base() + "/a.exe");
    ASSERT_TRUE(a.error) << target_exists;
    EXPECT_EQ(*a.error, "[Errno 40] Too many levels of symbolic links: '" + (a.tmp / "a.exe").string() + "'");
    EXPECT_FALSE(a.opened);
    EXPECT_TRUE(fs::is_symlink(a.tmp / "a.exe"));
    EXPECT_EQ(fs::exists(victim), target_exists);
    if (target_exists) {
      EXPECT_EQ(read_file(victim), "keep me");
    }
    fs::remove(victim);
  }
}

TEST(InstallerDownload, FailuresCarryTheLayersText) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route("/missing.exe", {{"status", "404 Not Found"}, {"body", "nope"}});
  json cut = reply("100000", 100000);
  // The server stops after 50000 of the announced 100000 bytes, hence the "50000 bytes remaining"
  // expected below.
  cut["close_after"] = 50000;
  server.route("/cut.exe", cut);
  server.route("/to-file.exe", {{"status", "302 Found"},
                                {"headers", json::array({json::array({"Location", "file:///etc/hostname"})})}});
  server.route("/to-ftp.exe", {{"status", "301 Moved Permanently"},
                               {"headers", json::array({json::array({"Location", "ftp://127.0.0.1/a.exe"})})}});

  struct Case {
    std::string url, text;
    // Whether a file exists after the failure. This is true only for the cut transfer, which fails
    // once the body is being written and leaves the partial file in place.
    bool file_made;
  };
  const std::vector<Case> cases = {
      {server.base() + "/missing.exe", "HTTP Error 404: Not Found", false},
      {server.base() + "/cut.exe", "50000 bytes remaining", true},
      {server.base() + "/to-file.exe", "file", false},
      {server.base() + "/to-ftp.exe", "ftp", false},
      {"file:///etc/hostname", "file", false},
      {"ftp://127.0.0.1/a.exe", "ftp", false},
      {"no scheme", "URL has no scheme", false},
  };
  for (const auto& c : cases) {
    Attempt a;
    a.run(c.url);
    ASSERT_TRUE(a.error) << c.url;
    EXPECT_NE(a.error->find(c.text), std::string::npos) << c.url << ": " << *a.error;
    // Dereferencing temp_file for all cases needs the path to be reported before the address is
    // checked, even for "no scheme".
    EXPECT_EQ(std::filesystem::exists(*a.temp_file), c.file_made) << c.url;
  }
}

TEST(InstallerDownload, RedirectWithinHttpIsFollowed) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route("/real.exe", reply("5", 5));
  server.route("/latest.exe", {{"status", "302 Found"},
                               {"headers", json::array({json::array({"Location", server.base() + "/real.exe"})})}});
  Attempt a;
  a.run(server.base() + "/latest.exe");
  ASSERT_FALSE(a.error) << *a.error;
  // The name comes from the address that was asked for, not from the redirect's target, real.exe.
  EXPECT_EQ(*a.temp_file, (a.tmp.path() / "latest.exe").string());
  EXPECT_TRUE(read_file(*a.temp_file) == pattern(5));
}

TEST(InstallerDownload, TlsVerifiesAgainstTheTrustStore) {
  // Each server keeps its routes and its request log under fixed names in its folder, so two
  // servers need two folders.
  ScratchDir dir, d1, d2;
  KeyPair ca = make_ca(dir.path(), "test-ca");
  TestServer self_server(d1.path(), make_server_cert(dir.path(), std::nullopt, "self"));
  TestServer ca_server(d2.path(), make_server_cert(dir.path(), ca, "server"));
  self_server.route("/a.exe", reply("5", 5));
  ca_server.route("/a.exe", reply("5", 5));

  // Stays in force for both attempts. The same trust store must refuse the self-signed certificate
  // and accept the one issued by the CA, so the difference lies in the certificates alone.
  ScopedEnv file("SSL_CERT_FILE", ca.cert.string());
  Attempt refused;
  refused.run(self_server.base() + "/a.exe");
  ASSERT_TRUE(refused.error);
  EXPECT_NE(refused.error->find("certificate"), std::string::npos) << *refused.error;

  Attempt trusted;
  trusted.run(ca_server.base() + "/a.exe");
  ASSERT_FALSE(trusted.error) << *trusted.error;
  EXPECT_TRUE(read_file(*trusted.temp_file) == pattern(5));
}

TEST(InstallerDownload, StalledServerTimesOut) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route("/hang.exe", {{"hang", true}});
  json slow = reply("20000", 20000);
  slow["trickle"] = 0.3;  // about 6 s in all
  server.route("/slow.exe", slow);

  Attempt hang;
  hang.run(server.base() + "/hang.exe", 1s);
  ASSERT_TRUE(hang.error);
  EXPECT_NE(hang.error->find("timed out"), std::string::npos) << *hang.error;

  Attempt slow_attempt;
  // The timeout limits how long the connection may stall, not the whole transfer: this download
  // takes about 6 s under a limit of 2 s and must still succeed.
  slow_attempt.run(server.base() + "/slow.exe", 2s);
  ASSERT_FALSE(slow_attempt.error) << *slow_attempt.error;
  EXPECT_TRUE(read_file(*slow_attempt.temp_file) == pattern(20000));
}

TEST(InstallerDownload, OnlyHttpAndHttpsAddressesAreFetched) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route("/x.exe", reply("3", 3));
  const std::string hostport = "127.0.0.1:" + std::to_string(server.port());

  struct Case {
    std::string url;
    std::optional<std::string> error;  // none: fetched
  };
  // Without "//" after it, the text before the first colon counts as a scheme when it looks like
  // one, so "localhost:port" is refused as protocol "localhost". An address that starts with
  // digits and dots has no scheme at all. Upper and lower case in "http" make no difference.
  const std::vector<Case> cases = {
      {hostport + "/x.exe", "URL has no scheme: \"" + hostport + "/x.exe\""},
      {"localhost:" + std::to_string(server.port()) + "/x.exe", "Protocol \"localhost\" not supported"},
      {"//" + hostport + "/x.exe", "URL has no scheme: \"//" + hostport + "/x.exe\""},
      {"ftp://" + hostport + "/x.exe", "Protocol \"ftp\" not supported"},
      {"http//" + hostport + "/x.exe", "URL has no scheme: \"http//" + hostport + "/x.exe\""},
      {"HTTP://" + hostport + "/x.exe", std::nullopt},
      {"hTTp://" + hostport + "/x.exe", std::nullopt},
  };
  std::size_t fetched = 0;
  for (const auto& c : cases) {
    Attempt a;
    a.run(c.url);
    // Compares two optionals, so a case without an expected error passes only if the attempt had
    // none, and the others must match the full text.
    EXPECT_EQ(a.error, c.error) << c.url;
    if (!c.error) {
      ++fetched;
      EXPECT_TRUE(read_file(*a.temp_file) == pattern(3)) << c.url;
    }
    // The log grows only with the fetched cases. An unchanged count shows that a refused address
    // was never requested from the server.
    EXPECT_EQ(server.requests().size(), fetched) << c.url;
  }
}

TEST(InstallerDownload, DotSegmentsGoOutAsWritten) {
  ScratchDir dir;
  TestServer server(dir.path());
  for (std::string target : {"/files/../setup.exe", "/./a/./b.exe", "/a/b/.."}) {
    // The route key is the unnormalised target, so a client that resolved the dot segments would
    // ask for a different route.
    server.route(target, reply("3", 3));
    Attempt a;
    a.run(server.base() + target);
    ASSERT_FALSE(a.error) << target << ": " << *a.error;
    // The server lives through the whole loop and its log keeps growing, so the last entry belongs
    // to this attempt.
    std::string head = server.requests().back()["head"];
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET " + target + " HTTP/1.1");
  }
}

// The proxy answers CONNECT with a reply of its own before the server's arrives. Status, length
// and progress must come from the reply inside the tunnel.
TEST(InstallerDownload, ThroughATunnellingProxyTheServersReplyCounts) {
  ScratchDir dir, d1;
  KeyPair ca = make_ca(dir.path(), "test-ca");
  TestServer server(d1.path(), make_server_cert(dir.path(), ca, "server"));
  server.route("/a.exe", reply("200000", 200000));
  server.route("/missing.exe", {{"status", "404 Not Found"},
                                {"headers", json::array({json::array({"Content-Length", "4"})})},
                                {"body", "nope"}});
  ConnectProxy proxy;
  ScopedEnv trust("SSL_CERT_FILE", ca.cert.string());
  ProxyEnvironment env(proxy.url());

  Attempt ok;
  ok.run(server.base() + "/a.exe");
  ASSERT_FALSE(ok.error) << *ok.error;
  // 65536 * 100 / 200000 is 32, then 65 and 98, and the last 3392 bytes bring it to 100. Bytes of
  // the proxy's own reply would shift these values.
  EXPECT_EQ(ok.progress, (std::vector<int>{32, 65, 98, 100}));
  EXPECT_TRUE(read_file(*ok.temp_file) == pattern(200000));

  Attempt missing;
  missing.run(server.base() + "/missing.exe");
  EXPECT_EQ(missing.error, "HTTP Error 404: Not Found");
  EXPECT_FALSE(std::filesystem::exists(*missing.temp_file));

  const std::string target = "127.0.0.1:" + std::to_string(server.port());
  // One tunnel per attempt, and the proxy is told only host and port, not the path.
  EXPECT_EQ(proxy.targets(), (std::vector<std::string>{target, target}));
}
