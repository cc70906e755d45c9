#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "connect_proxy.h"
#include "support.h"
#include "update/check.h"

using namespace testsupport;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Starts with a slash and carries its query, because the check appends it to the base address with
// nothing in between.
constexpr const char* kPath = "/api/auth.php?action=check_update";

// The braces fill the request by position, so the order here must match the struct. Tests that
// need another path or timeout change that field on the returned copy.
update::CheckRequest request_to(const std::string& base) {
  return {base, kPath, "1.0.4", "Sorvella", 15s};
}

// The body travels as hex because some cases hold bytes that are not valid UTF-8, which a JSON
// string could not carry: "{}" becomes "7b7d". Tests add members such as "status" or "delay" to
// the result. The inner json::array calls matter, since a braced list of string-led pairs would
// otherwise turn into an object.
json ok_reply(const std::string& body) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  // Must be unsigned: with a signed char, a byte such as 0xEF would be negative and c >> 4 would
  // index before the table.
  for (unsigned char c : body) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return {{"headers", json::array({json::array({"Content-Type", "application/json"})})}, {"body_hex", hex}};
}

// Flattens a result to one line so that a failed comparison shows every field at once. The
// brackets make empty strings and stray blanks visible, and "no result" can't be confused with an
// empty record, which starts with "has_update=0".
std::string describe(const std::optional<UpdateInfo>& r) {
  if (!r) return "no result";
  return "has_update=" + std::to_string(r->has_update) + " current_version=[" + r->current_version +
         "] changelog=[" + r->changelog + "] update_url=[" + r->update_url + "]";
}

// An empty `expected` means that the reply must be rejected as a whole, not read as "no update".
struct ReplyCase {
  const char* name;
  std::string body;
  std::optional<UpdateInfo> expected;
};

// The defaults stand for members absent from the reply, so info(false) is what "{}" must give.
UpdateInfo info(bool has, std::string version = "", std::string log = "", std::string url = "") {
  return UpdateInfo{has, std::move(version), std::move(log), std::move(url)};
}

}  // namespace

TEST(UpdateCheck, RepliesGiveTheirRecords) {
  // The changelog rows have two layers of escapes. In "changelog escapes" the JSON \\n decodes to
  // a backslash and an n, which must then become a line feed, and a written-out \r\n must become a
  // single one, while a real carriage return from \r stays. In "changelog backslash pair" two
  // backslashes and an n remain after decoding; only the second joins the n, leaving one backslash
  // before the line feed.
  const std::vector<ReplyCase> cases = {
      {"flat", R"({"has_update": true, "current_version": "2.0", "changelog": "x", "update_url": "http://h/a.exe"})",
       info(true, "2.0", "x", "http://h/a.exe")},
      {"under data", R"({"data": {"has_update": true, "current_version": "2.0", "changelog": "x", "update_url": "http://h/a.exe"}})",
       info(true, "2.0", "x", "http://h/a.exe")},
      {"data wins over own members", R"({"has_update": true, "data": {}})", info(false)},
      {"data null", R"({"has_update": true, "data": null})", std::nullopt},
      {"data string", R"({"has_update": true, "data": "x"})", std::nullopt},
      {"data number", R"({"has_update": true, "data": 1})", std::nullopt},
      {"data array", R"({"has_update": true, "data": [1]})", std::nullopt},
      {"array", "[]", std::nullopt},
      {"string", R"("x")", std::nullopt},
      {"number", "1", std::nullopt},
      {"true", "true", std::nullopt},
      {"false", "false", std::nullopt},
      {"null", "null", std::nullopt},
      {"empty object", "{}", info(false)},
      {"string TRUE", R"({"has_update": "TRUE"})", info(true)},
      {"string Yes", R"({"has_update": "Yes"})", info(true)},
      {"string 1", R"({"has_update": "1"})", info(true)},
      {"string on", R"({"has_update": "on"})", info(false)},
      {"string 2", R"({"has_update": "2"})", info(false)},
      {"string false", R"({"has_update": "false"})", info(false)},
      {"string 0", R"({"has_update": "0"})", info(false)},
      {"empty string", R"({"has_update": ""})", info(false)},
      {"string with blank", R"({"has_update": " true"})", info(false)},
      {"number 1", R"({"has_update": 1})", info(true)},
      {"number 0.5", R"({"has_update": 0.5})", info(true)},
      {"true value", R"({"has_update": true})", info(true)},
      {"number 0", R"({"has_update": 0})", info(false)},
      {"number 0.0", R"({"has_update": 0.0})", info(false)},
      {"null value", R"({"has_update": null})", info(false)},
      {"empty array", R"({"has_update": []})", info(false)},
      {"empty object value", R"({"has_update": {}})", info(false)},
      {"non-empty array", R"({"has_update": [0]})", info(true)},
      {"huge whole number", R"({"has_update": 123456789012345678901234567890})", info(true, "")},
      {"no version", R"({"has_update": true})", info(true, "")},
      {"version 2", R"({"current_version": 2})", info(false, "2")},
      {"version -7", R"({"current_version": -7})", info(false, "-7")},
      {"version 1.50", R"({"current_version": 1.50})", info(false, "1.5")},
      {"version 1e2", R"({"current_version": 1e2})", info(false, "100.0")},
      {"version 1e-5", R"({"current_version": 1e-5})", info(false, "1e-05")},
      {"version 1e16", R"({"current_version": 1e16})", info(false, "1e+16")},
      {"version beyond 64 bits", R"({"current_version": 123456789012345678901234567890})",
       info(false, "123456789012345678901234567890")},
      {"version unicode", R"({"current_version": "v\u4e8c"})", info(false, "v二")},
      {"changelog escapes", R"({"changelog": "a\\nb\\r\\nc\nd\re"})", info(false, "", "a\nb\nc\nd\re")},
      {"changelog backslash pair", R"({"changelog": "a\\\\nb"})", info(false, "", "a\\\nb")},
      {"changelog number", R"({"changelog": 3})", info(false, "", "3")},
      {"other members ignored", R"({"has_update": true, "update_url": "u", "extra": [1, 2], "HAS_UPDATE": false})",
       info(true, "", "", "u")},
      {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
      {"invalid UTF-8", "{\"changelog\": \"\xC3\x28\"}", std::nullopt},
      {"overlong UTF-8", "{\"changelog\": \"\xC0\xAF\"}", std::nullopt},
      {"not JSON", "has_update=1", std::nullopt},
      {"empty body", "", std::nullopt},
      {"trailing garbage", "{} x", std::nullopt},
  };

  ScratchDir dir;
  TestServer server(dir.path());
  for (const auto& c : cases) {
    // Each pass routes the same path again, so the loop relies on the newest reply being the one
    // served.
    server.route(kPath, ok_reply(c.body));
    auto got = update::check_for_update(request_to(server.base()));
    EXPECT_EQ(describe(got), describe(c.expected)) << c.name;
  }
}

TEST(UpdateCheck, NumberTextIsTheShortestRoundTrip) {
  // The rows pin the switch of notation: 0.0001 and 1e15 are written out, 1e-05 and 1e16 take an
  // exponent of at least two digits. Whole values keep ".0". Doubles near 1.2e16 are 2 apart, so
  // 12345678901234567 can't be held and is stored as ...568, which is the text expected.
  const std::vector<std::pair<double, const char*>> cases = {
      {2.0, "2.0"},         {1.5, "1.5"},     {100.0, "100.0"},       {1e-05, "1e-05"},
      {0.0001, "0.0001"},   {1e16, "1e+16"},  {1e15, "1000000000000000.0"},
      {1.2345678901234567e16, "1.2345678901234568e+16"},            {-0.0, "-0.0"},
      {0.1, "0.1"},         {-2.5e-7, "-2.5e-07"}, {1e100, "1e+100"}, {123.456, "123.456"},
      {5e-324, "5e-324"},   {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(update::number_text(value), text) << value;
}

TEST(UpdateCheck, RequestOnTheWireIsExact) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route(kPath, ok_reply("{}"));
  ASSERT_TRUE(update::check_for_update(request_to(server.base())));

  auto requests = server.requests();
  // Has to be fatal, because the next lines index the first request.
  ASSERT_EQ(requests.size(), 1u);
  std::string head = requests[0]["head"];
  EXPECT_EQ(head.substr(0, head.find("\r\n")), std::string("POST ") + kPath + " HTTP/1.1");
  // The blanks after the colons and the comma are part of the expected bytes, and Content-Length
  // below is computed from this same string.
  const std::string body = R"({"version": "1.0.4", "app": "Sorvella"})";
  EXPECT_EQ(requests[0]["body"], body);

  // The complete set of headers: one more, one fewer or a changed value fails the comparison.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Host", "127.0.0.1:" + std::to_string(server.port())},
      {"Content-Type", "application/json"},
      {"User-Agent", "Sorvella/1.0.4"},
      {"Accept-Encoding", "identity"},
      {"Connection", "close"},
      {"Content-Length", std::to_string(body.size())},
  };
  auto got = header_lines(head);
  // Takes its argument by value, so `got` keeps the order of the wire, which the position check
  // below still needs.
  auto sorted = [](auto v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(got), sorted(expected));
  // A name that isn't there gives got.size(), one past the last position.
  auto pos = [&got](const std::string& name) {
    return std::find_if(got.begin(), got.end(), [&](auto& h) { return h.first == name; }) - got.begin();
  };
  EXPECT_LT(pos("Content-Type"), pos("User-Agent"));
}

TEST(UpdateCheck, BodyEscapesNonAscii) {
  EXPECT_EQ(update::check_request_body("1.0\xE2\x80\x99", "S\"v"), R"({"version": "1.0\u2019", "app": "S\"v"})");
}

TEST(UpdateCheck, AddressIsPlainConcatenation) {
  ScratchDir dir;
  TestServer server(dir.path());
  // A base ending in a slash gives "//api/auth.php...", and the double slash must reach the server
  // uncollapsed. The two versions differ so that each answer shows which route served it.
  server.route(std::string("/") + kPath, ok_reply(R"({"current_version": "slash"})"));
  server.route(std::string("/v2") + kPath, ok_reply(R"({"current_version": "prefix"})"));

  auto a = update::check_for_update(request_to(server.base() + "/"));
  auto b = update::check_for_update(request_to(server.base() + "/v2"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->current_version, "slash");
  EXPECT_EQ(b->current_version, "prefix");
}

TEST(UpdateCheck, EmptyBaseUrlGivesNoResult) {
  // With no base the address is only the path, which has no scheme or host to connect to.
  EXPECT_FALSE(update::check_for_update(request_to("")));
}

TEST(UpdateCheck, StatusOutside2xxFails) {
  ScratchDir dir;
  TestServer server(dir.path());
  // 301 without a Location is a final reply too.
  for (const char* status : {"404 Not Found", "500 Internal Server Error", "301 Moved Permanently"}) {
    // The body offers an update on purpose: a check that ignored the status would return a record
    // and fail the test.
    json reply = ok_reply(R"({"has_update": true})");
    reply["status"] = status;
    server.route(kPath, reply);
    EXPECT_FALSE(update::check_for_update(request_to(server.base()))) << status;
  }
}

TEST(UpdateCheck, RedirectsFollowedOnlyToHttp) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route("/final", ok_reply(R"({"has_update": true})"));
  // The prefix goes before kPath because the tests choose a route through the base address: base +
  // "/to-http" + kPath lands here.
  server.route("/to-http" + std::string(kPath),
               {{"status", "302 Found"}, {"headers", json::array({json::array({"Location", server.base() + "/final"})})}});
  server.route("/to-file" + std::string(kPath),
               {{"status", "302 Found"}, {"headers", json::array({json::array({"Location", "file:///etc/hostname"})})}});

  auto followed = update::check_for_update(request_to(server.base() + "/to-http"));
  // Only /final offers an update, so a record with has_update set proves that the redirect was
  // followed.
  ASSERT_TRUE(followed);
  EXPECT_TRUE(followed->has_update);
  EXPECT_FALSE(update::check_for_update(request_to(server.base() + "/to-file")));
}

TEST(UpdateCheck, TlsVerifiesAgainstTheTrustStore) {
  ScratchDir dir;
  // Three certificates, each differing in one respect: one signed by itself, one signed by the
  // test CA for the server's address, and one signed by the same CA but for example.com.
  KeyPair ca = make_ca(dir.path(), "test-ca");
  KeyPair self = make_server_cert(dir.path(), std::nullopt, "self");
  KeyPair signed_cert = make_server_cert(dir.path(), ca, "server");
  KeyPair wrong_name = make_server_cert(dir.path(), ca, "other", "DNS:example.com");

  ScratchDir d1, d2, d3;
  TestServer self_server(d1.path(), self);
  TestServer ca_server(d2.path(), signed_cert);
  TestServer wrong_server(d3.path(), wrong_name);
  for (TestServer* s : {&self_server, &ca_server, &wrong_server}) s->route(kPath, ok_reply(R"({"has_update": true})"));

  {
    // Scoped to this block so that the first two checks run without the test CA; the same
    // ca_server must be refused here and accepted below.
    ScopedEnv file("SSL_CERT_FILE", std::nullopt);
    EXPECT_FALSE(update::check_for_update(request_to(self_server.base()))) << "self-signed";
    EXPECT_FALSE(update::check_for_update(request_to(ca_server.base()))) << "CA not trusted yet";
  }
  // From here the test CA is the trust store. This takes effect within the running process, so the
  // check must look at the variable on each call and not once at start-up.
  ScopedEnv file("SSL_CERT_FILE", ca.cert.string());
  EXPECT_FALSE(update::check_for_update(request_to(self_server.base()))) << "self-signed";
  // The chain is good this time; only the name is wrong, as the client connects to 127.0.0.1.
  EXPECT_FALSE(update::check_for_update(request_to(wrong_server.base()))) << "host name mismatch";
  auto trusted = update::check_for_update(request_to(ca_server.base()));
  ASSERT_TRUE(trusted);
  EXPECT_TRUE(trusted->has_update);
}

TEST(UpdateCheck, TimeOutBoundsEachWaitNotTheExchange) {
  ScratchDir dir;
  TestServer server(dir.path());
  // 8 pieces 0.4 s apart: about 3 s in all, no single wait near the limit.
  json slow = ok_reply(std::string(8000, ' ') + R"({"has_update": true})");
  // The padding is leading white space, which JSON allows, so the reply stays valid. At about 3 s
  // it outlasts the 2 s limit as a whole but must still succeed, as each gap is only 0.4 s.
  slow["trickle"] = 0.4;
  server.route("/slow" + std::string(kPath), slow);
  server.route("/hang" + std::string(kPath), {{"hang", true}});
  json late = ok_reply("{}");
  // One silent wait of 3 s, longer than the 2 s limit, so this must fail although the reply itself
  // is good.
  late["delay"] = 3;
  server.route("/late" + std::string(kPath), late);

  // Shortens the limit from 15 s to 2 s, which keeps the test quick and places it between the 0.4
  // s gaps and the 3 s delay.
  auto request = [&](const std::string& prefix) {
    auto r = request_to(server.base() + prefix);
    r.timeout = 2s;
    return update::check_for_update(r);
  };
  auto slow_result = request("/slow");
  ASSERT_TRUE(slow_result);
  EXPECT_TRUE(slow_result->has_update);
  EXPECT_FALSE(request("/hang"));
  EXPECT_FALSE(request("/late"));
}

TEST(UpdateCheck, LoneSurrogateEscapesReadAsReplacementCharacter) {
  // U+FFFD in UTF-8, spelled as bytes.
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<ReplyCase> cases = {
      {"lone high", R"({"has_update": true, "changelog": "a\ud83db"})", info(true, "", "a" + fffd + "b")},
      {"lone low in an ignored member", R"({"has_update": true, "note": "\udc00"})", info(true)},
      {"lone low in a name", R"({"\uDC00": 1, "current_version": "2"})", info(false, "2")},
      {"high at the end", R"({"changelog": "a\uD83D"})", info(false, "", "a" + fffd)},
      {"high before another escape", R"({"changelog": "\ud83d\u0041\ud83d\n"})",
       info(false, "", fffd + "A" + fffd + "\n")},
      {"high, then a pair", R"({"changelog": "\ud83d\ud83d\ude00"})", info(false, "", fffd + "\xF0\x9F\x98\x80")},
      {"low before high", R"({"changelog": "\ude00\ud83d"})", info(false, "", fffd + fffd)},
      {"pair", R"({"changelog": "\ud83d\ude00"})", info(false, "", "\xF0\x9F\x98\x80")},
      {"pair in capitals", R"({"changelog": "\uD83D\uDE00"})", info(false, "", "\xF0\x9F\x98\x80")},
      {"escaped backslash", R"({"changelog": "\\ud83d"})", info(false, "", "\\ud83d")},
      {"escaped backslash, then a lone high", R"({"changelog": "\\\ud83d"})", info(false, "", "\\" + fffd)},
      {"after an escaped quote", R"({"changelog": "\"\ud83d"})", info(false, "", "\"" + fffd)},
      {"short escape", R"({"changelog": "\ud83"})", std::nullopt},
      {"outside a string", R"({"changelog": "a"} \ud83d)", std::nullopt},
  };
  // Parses directly, without a server, since only the reading of the text matters here.
  for (const auto& c : cases) EXPECT_EQ(describe(update::read_check_reply(c.body)), describe(c.expected)) << c.name;
}

TEST(UpdateCheck, BaseUrlWithoutHttpSchemeSendsNothing) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route(kPath, ok_reply(R"({"has_update": true})"));
  const std::string hostport = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_FALSE(update::check_for_update(request_to(hostport)));
  EXPECT_FALSE(update::check_for_update(request_to("//" + hostport)));
  EXPECT_TRUE(server.requests().empty());

  // Schemes are case-insensitive, so capitals must be accepted.
  auto upper = update::check_for_update(request_to("HTTP://" + hostport));
  ASSERT_TRUE(upper);
  EXPECT_TRUE(upper->has_update);
}

TEST(UpdateCheck, DotSegmentsGoOutAsWritten) {
  ScratchDir dir;
  TestServer server(dir.path());
  const std::string target = "/x/../api/./auth.php?action=check_update";
  server.route(target, ok_reply(R"({"has_update": true})"));
  // The base ends in "/." and the path begins with "/auth.php", so joining them gives exactly
  // `target`. Resolving the dots would ask for /api/auth.php, which has no route here.
  auto r = request_to(server.base() + "/x/../api/.");
  r.path = "/auth.php?action=check_update";
  auto got = update::check_for_update(r);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->has_update);
  std::string head = server.requests().at(0)["head"];
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST " + target + " HTTP/1.1");
}

TEST(UpdateCheck, ThroughATunnellingProxyTheServersStatusCounts) {
  ScratchDir dir, d1;
  KeyPair ca = make_ca(dir.path(), "test-ca");
  TestServer server(d1.path(), make_server_cert(dir.path(), ca, "server"));
  // The proxy answers CONNECT with 200 before the server says 404. Taking the proxy's status for
  // the final one would let this offer through.
  json missing = ok_reply(R"({"has_update": true})");
  missing["status"] = "404 Not Found";
  server.route("/missing" + std::string(kPath), missing);
  server.route(kPath, ok_reply(R"({"has_update": true, "current_version": "2.0"})"));
  ConnectProxy proxy;
  ScopedEnv trust("SSL_CERT_FILE", ca.cert.string());
  ProxyEnvironment env(proxy.url());

  EXPECT_FALSE(update::check_for_update(request_to(server.base() + "/missing")));
  auto offered = update::check_for_update(request_to(server.base()));
  ASSERT_TRUE(offered);
  EXPECT_EQ(offered->current_version, "2.0");
  const std::string target = "127.0.0.1:" + std::to_string(server.port());
  // Two equal entries show that both checks went through the proxy, each opening a tunnel of its
  // own.
  EXPECT_EQ(proxy.targets(), (std::vector<std::string>{target, target}));
}

namespace {

// `levels` arrays, one inside the next.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

}  // namespace

TEST(UpdateCheck, DeepNestingIsNoRecord) {
  // The outer object is level 1: 999 arrays inside it reach the bound.
  auto at_bound = update::read_check_reply(R"({"has_update": true, "current_version": )" + nested(999) + "}");
  ASSERT_TRUE(at_bound);
  EXPECT_EQ(at_bound->current_version, nested(999));
  EXPECT_FALSE(update::read_check_reply(R"({"has_update": true, "current_version": )" + nested(1000) + "}"));
  EXPECT_FALSE(update::read_check_reply(R"({"data": {"changelog": )" + nested(999) + "}}"));

  const std::string deep = nested(1000000);
  for (const char* member : {"current_version", "changelog", "ignored"}) {
    const std::string body = R"({"has_update": true, ")" + std::string(member) + "\": " + deep + "}";
    EXPECT_FALSE(update::read_check_reply(body)) << member;
  }
}

TEST(UpdateCheck, DeeplyNestedReplyFailsTheCheck) {
  ScratchDir dir;
  TestServer server(dir.path());
  server.route(kPath, ok_reply(R"({"has_update": true, "current_version": )" + nested(100000) + "}"));
  EXPECT_FALSE(update::check_for_update(request_to(server.base())));
}

TEST(UpdateCheck, ReplyBodyIsBoundedAtOneMebibyte) {
  constexpr std::size_t kMiB = 1024 * 1024;
  ScratchDir dir;
  TestServer server(dir.path());
  const std::string record = R"({"has_update": true})";
  server.route("/full" + std::string(kPath), ok_reply(record + std::string(kMiB - record.size(), ' ')));
  server.route("/over" + std::string(kPath), ok_reply(record + std::string(kMiB - record.size() + 1, ' ')));
  json endless = {{"endless", true}};
  server.route("/endless" + std::string(kPath), endless);

  auto full = update::check_for_update(request_to(server.base() + "/full"));
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->has_update);
  EXPECT_FALSE(update::check_for_update(request_to(server.base() + "/over")));

  // A reply that never ends: the check gives up instead of reading on.
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> result = done->get_future();
  std::thread([done, r = request_to(server.base() + "/endless")] {
    done->set_value(update::check_for_update(r).has_value());
  }).detach();
  ASSERT_EQ(result.wait_for(60s), std::future_status::ready) << "the check is still reading";
  EXPECT_FALSE(result.get());
}
