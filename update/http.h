#pragma once
// One HTTP/1.1 exchange through libcurl, as both update requests need it:
// only http and https (also on redirects; an address without a scheme is
// refused, not guessed), certificates and host names verified, redirects
// followed, the path sent as written (dot-segments kept), no content decoding,
// the time-out bounding the connection and every single wait for data. Proxies
// come from the environment, as libcurl reads them; only the server's reply
// counts, never a proxy's answer to CONNECT. On the wire besides the
// program's own headers: Host, Content-Length for a body,
// "Accept-Encoding: identity" and "Connection: close".
//
// The reply body is delimited as HTTP/1.1 says (chunked, else a valid
// Content-Length, else the end of the connection); a body cut short of its
// length is an error, bytes beyond it are not read.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update::http {

struct Request {
  std::string url;
  std::optional<std::string> post_body;  // POST when set, else GET
  std::vector<std::string> headers;      // the program's own, "Name: value", in order
  std::chrono::milliseconds timeout{15000};
};

// Receives the final reply, whose status is 2xx. Either may throw; the
// exchange then ends with that error.
class Receiver {
 public:
  virtual ~Receiver() = default;
  // The reply's headers are complete. `content_length`: the value of its first
  // Content-Length header (name in any case), leading blanks removed.
  virtual void headers(std::optional<std::string_view> content_length) = 0;
  virtual void body(std::string_view bytes) = 0;
};

// Throws update::Error carrying the failing layer's text.
void perform(const Request& request, Receiver& receiver);

// A length text: empty counts as 0; otherwise a decimal integer, optionally
// signed, with white space around it. No value when it is no such number;
// values beyond 64 bits saturate.
std::optional<std::int64_t> parse_length(std::string_view text);

}  // namespace update::http
