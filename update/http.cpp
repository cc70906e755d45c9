#include "update/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/tls_trust.h"
#include "update/error.h"

namespace update::http {
namespace {

using Clock = std::chrono::steady_clock;

bool ascii_iequal(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lx = (x >= 'A' && x <= 'Z') ? char(x - 'A' + 'a') : x;
           auto ly = (y >= 'A' && y <= 'Z') ? char(y - 'A' + 'a') : y;
           return lx == ly;
         });
}

bool contains_token_ci(std::string_view value, std::string_view token) {
  // The bound is a sum, since subtracting the unsigned sizes would wrap for a value shorter than
  // the token.
  for (std::size_t i = 0; i + token.size() <= value.size(); ++i)
    if (ascii_iequal(value.substr(i, token.size()), token)) return true;
  return false;
}

// White space of a header value read byte by byte as Latin-1.
bool is_space_byte(unsigned char c) {
  return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme of an absolute address: a letter, then letters, digits, "+", "-"
// or ".", up to the first ":". Empty when the address has none.
std::string_view scheme_of(std::string_view url) {
  // A host with a port but no scheme, such as "example:80/x", yields "example" and is refused
  // later as an unsupported protocol. "10:80" starts with a digit and counts as having none.
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) return {};
  for (std::size_t i = 1; i < colon; ++i) {
    char c = url[i];
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return url.substr(0, colon);
}

// libcurl would guess a scheme for an address without one; only http and
// https are fetched, so anything else fails before a connection is made.
void require_http_scheme(const std::string& url) {
  std::string_view scheme = scheme_of(url);
  if (scheme.empty()) throw Error("URL has no scheme: \"" + url + "\"");
  if (!ascii_iequal(scheme, "http") && !ascii_iequal(scheme, "https"))
    throw Error("Protocol \"" + std::string(scheme) + "\" not supported");
}

// Whole seconds are named as such: 15000 gives "15 seconds", 1500 gives "1500 milliseconds".
std::string describe_timeout(std::chrono::milliseconds t) {
  auto ms = t.count();
  if (ms % 1000 == 0) return "Operation timed out: no data received for " + std::to_string(ms / 1000) + " seconds";
  return "Operation timed out: no data received for " + std::to_string(ms) + " milliseconds";
}

void global_init() {
  // If the initialisation throws, the flag stays unset and the next transfer tries again.
  static std::once_flag once;
  std::call_once(once, [] {
    // Never cleaned up: a worker may still be inside libcurl when the process ends.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw Error("libcurl could not be initialised");
  });
}

// State of one transfer, shared by the callbacks. One transfer can bring several replies, through
// interim replies and redirects: the first group of fields starts afresh with each status line,
// while the second belongs to the reply that ends the search.
struct Exchange {
  Receiver& rx;
  CURL* curl = nullptr;
  std::chrono::milliseconds timeout;

  // The reply whose headers are being read.
  long status = 0;
  std::string reason;
  std::optional<std::string> content_length;
  bool chunked = false;
  bool has_location = false;

  // The final reply.
  bool final_reply = false;
  std::optional<std::int64_t> expected;  // body length it announces
  std::int64_t received = 0;
  bool complete = false;  // all announced bytes arrived; we stopped the transfer
  std::exception_ptr error;

  // Stall detection.
  Clock::time_point start = Clock::now();
  // Takes its value from start, so it has to be declared after it.
  Clock::time_point last = start;
  bool connected = false;
  // No real count is -1, so the first progress call registers as a change.
  curl_off_t dl_seen = -1, ul_seen = -1;

  explicit Exchange(Receiver& r, std::chrono::milliseconds t) : rx(r), timeout(t) {}

  void reset_reply() {
    status = 0;
    reason.clear();
    content_length.reset();
    chunked = false;
    has_location = false;
  }

  // Returns false to stop the transfer.
  bool header_line(std::string_view line) {
    last = Clock::now();
    if (final_reply) return true;  // trailers
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
      reset_reply();
      std::size_t sp = line.find(' ');
      if (sp != std::string_view::npos) {
        // "HTTP/1.1 404 Not Found" gives status 404 and reason "Not Found". At most three digits
        // are read; without any, the status is 0 and ends as an error.
        std::string_view rest = line.substr(sp + 1);
        long code = 0;
        std::size_t i = 0;
        while (i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9') code = code * 10 + (rest[i++] - '0');
        status = code;
        rest = rest.substr(i);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
        reason = rest;
      }
      return true;
    }
    if (line == "\r\n" || line == "\n") return end_of_headers();
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    if (ascii_iequal(name, "content-length")) {
      // The first Content-Length of a reply counts; repeated ones are ignored.
      if (!content_length) content_length = std::string(value);
    } else if (ascii_iequal(name, "transfer-encoding")) {
      if (contains_token_ci(value, "chunked")) chunked = true;
    } else if (ascii_iequal(name, "location")) {
      has_location = true;
    }
    return true;
  }

  bool end_of_headers() {
    // Returning before final_reply is set makes the next status line start a new reply. A 3xx
    // without a Location has nowhere to lead, so it falls through and becomes an error.
    if (status >= 100 && status < 200) return true;               // interim reply
    if (status >= 300 && status < 400 && has_location) return true;  // followed by the client
    final_reply = true;
    if (status < 200 || status > 299) {
      std::string text = "HTTP Error " + std::to_string(status);
      if (!reason.empty()) text += ": " + reason;
      error = std::make_exception_ptr(Error(text));
      return false;
    }
    // With chunked encoding the chunks mark the end, so a stated length is not used for counting.
    // A negative or unreadable one leaves expected empty too, and the body then runs until the
    // server closes.
    if (!chunked && content_length && !content_length->empty()) {
      auto n = parse_length(*content_length);
      if (n && *n >= 0) expected = n;
    }
    try {
      // The receiver gets the header's raw text even where it was not used for counting, and may
      // throw to refuse the reply. The exception is stored because it must not travel through
      // libcurl's C code.
      rx.headers(content_length ? std::optional<std::string_view>(*content_length) : std::nullopt);
    } catch (...) {
      error = std::current_exception();
      return false;
    }
    // No body call would come to notice the end, and libcurl was told to ignore the length, so an
    // empty body is finished here.
    if (expected && *expected == 0) {
      complete = true;
      return false;
    }
    return true;
  }

  bool body(const char* data, std::size_t n) {
    last = Clock::now();
    // Bytes ahead of the final reply do not reach the receiver.
    if (!final_reply) return true;
    std::size_t take = n;
    // Bytes past the announced length are cut off: with 10 expected and 8 received, a piece of 5
    // passes on 2 and completes the reply.
    if (expected) take = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), *expected - received));
    try {
      if (take > 0) rx.body(std::string_view(data, take));
    } catch (...) {
      error = std::current_exception();
      return false;
    }
    received += static_cast<std::int64_t>(take);
    if (expected && received >= *expected) {
      complete = true;
      return false;
    }
    return true;
  }

  // Bounds the silence between signs of life, not the whole transfer, so a slow but steady
  // download may take any time.
  bool progress(curl_off_t dlnow, curl_off_t ulnow) {
    Clock::time_point now = Clock::now();
    if (!connected) {
      // The connection time-out bounds the connection and its handshake.
      curl_off_t pre = 0;
      // Stays 0 until the connection and its handshake are done. Until then the stall clock is
      // pushed forward on each call, leaving that phase to libcurl's connection time-out.
      curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pre);
      if (pre > 0) {
        connected = true;
        // The clock starts when the connection became ready, not when this call noticed it; max
        // keeps a later header or body time.
        last = std::max(last, start + std::chrono::microseconds(pre));
      } else {
        last = now;
      }
    }
    // Movement in either direction counts, so a long upload is not taken for a stall.
    if (dlnow != dl_seen || ulnow != ul_seen) {
      dl_seen = dlnow;
      ul_seen = ulnow;
      last = now;
    }
    if (now - last > timeout) {
      error = std::make_exception_ptr(Error(describe_timeout(timeout)));
      return false;
    }
    return true;
  }
};

extern "C" std::size_t on_header(char* p, std::size_t size, std::size_t n, void* ud) {
  auto* ex = static_cast<Exchange*>(ud);
  // Any count other than the one passed in makes libcurl abort the transfer with a write error.
  return ex->header_line(std::string_view(p, size * n)) ? size * n : 0;
}

extern "C" std::size_t on_body(char* p, std::size_t size, std::size_t n, void* ud) {
  auto* ex = static_cast<Exchange*>(ud);
  return ex->body(p, size * n) ? size * n : 0;
}

extern "C" int on_progress(void* ud, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* ex = static_cast<Exchange*>(ud);
  // A non-zero value makes libcurl abort; the time-out error has been stored by then.
  return ex->progress(dlnow, ulnow) ? 0 : 1;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// Reads a decimal integer with optional sign and surrounding white space: " +12 " gives 12, "-5"
// gives -5, "1x" nothing. Empty text gives 0, but white space alone gives no value.
std::optional<std::int64_t> parse_length(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t b = 0, e = text.size();
  while (b < e && is_space_byte(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && is_space_byte(static_cast<unsigned char>(text[e - 1]))) --e;
  bool negative = false;
  if (b < e && (text[b] == '+' || text[b] == '-')) negative = text[b++] == '-';
  if (b == e) return std::nullopt;
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  std::int64_t v = 0;
  for (std::size_t i = b; i < e; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    int d = c - '0';
    // Values too large stick at the maximum instead of overflowing. For 9223372036854775808 the
    // last step has v = 922337203685477580 and d = 8; the limit is 922337203685477579, so v
    // becomes max. With a last digit of 7 it still fits exactly.
    v = (v > (max - d) / 10) ? max : v * 10 + d;
  }
  return negative ? -v : v;
}

void perform(const Request& request, Receiver& receiver) {
  require_http_scheme(request.url);
  global_init();
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) throw Error("libcurl could not create a transfer");
  CURL* c = handle.get();

  std::unique_ptr<curl_slist, ListDeleter> headers;
  auto add_header = [&headers](const std::string& h) {
    curl_slist* next = curl_slist_append(headers.get(), h.c_str());
    if (!next) throw Error("out of memory");
    (void)headers.release();
    headers.reset(next);
  };
  for (const auto& h : request.headers) add_header(h);
  add_header("Accept-Encoding: identity");
  add_header("Connection: close");
  add_header("Accept:");  // the client's own, removed
  add_header("Expect:");

  Exchange ex(receiver, request.timeout);
  ex.curl = c;
  char errbuf[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);  // dot-segments go out as written
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // A proxy's reply to CONNECT (a proxy from the environment tunnels https)
  // would otherwise reach on_header as the first reply and be taken for the
  // server's.
  if (curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) != CURLE_OK)
    throw Error("libcurl cannot keep proxy replies apart");
  curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  // The body's end is ours to find (see Exchange), so that a negative or
  // unreadable length does not fail the exchange by itself.
  curl_easy_setopt(c, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
  const platform::TlsTrust trust = platform::tls_trust();
  long ssl_options = 0;
  if (trust.system_store) ssl_options |= CURLSSLOPT_NATIVE_CA;
  if (trust.revoke_best_effort) ssl_options |= CURLSSLOPT_REVOKE_BEST_EFFORT;
  if (ssl_options != 0) curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, ssl_options);
  if (!trust.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, trust.ca_file.c_str());
  if (!trust.ca_dir.empty()) curl_easy_setopt(c, CURLOPT_CAPATH, trust.ca_dir.c_str());
  if (request.post_body) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.post_body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ex);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  CURLcode rc = curl_easy_perform(c);
  if (ex.error) std::rethrow_exception(ex.error);
  if (rc != CURLE_OK && !(ex.complete && rc == CURLE_WRITE_ERROR))
    throw Error(errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
  if (!ex.final_reply) {
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    throw Error("HTTP Error " + std::to_string(code));
  }
  if (ex.expected && ex.received < *ex.expected)
    throw Error("transfer closed with " + std::to_string(*ex.expected - ex.received) + " bytes remaining to read");
}

}  // namespace update::http
