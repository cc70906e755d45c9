#include "update/check.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "text/utf8.h"
#include "update/error.h"
#include "update/http.h"

namespace update {
namespace {

using nlohmann::json;

// A whole number too large for 64 bits keeps its digits as a string behind
// this byte, which no valid UTF-8 text contains.
constexpr char big_integer_mark = '\xff';

// Text from the reply cannot be mistaken for a marked number, because read_check_reply refuses
// invalid UTF-8 before anything is parsed.
bool is_big_integer(const json& v) {
  return v.is_string() && !v.get_ref<const std::string&>().empty() &&
         v.get_ref<const std::string&>().front() == big_integer_mark;
}

// Builds the value like the library's own reader, keeping the digits of
// whole numbers beyond 64 bits. A value nested deeper than max_reply_depth
// stops the reading: the reply is then no record.
class Reader : public nlohmann::json_sax<json> {
 public:
  explicit Reader(json& root) : root_(root) {}

  bool null() override { return put(nullptr) != nullptr; }
  bool boolean(bool v) override { return put(v) != nullptr; }
  bool number_integer(number_integer_t v) override { return put(v) != nullptr; }
  bool number_unsigned(number_unsigned_t v) override { return put(v) != nullptr; }
  bool number_float(number_float_t v, const string_t& s) override {
    if (s.find_first_of(".eE") == string_t::npos) return put(std::string(1, big_integer_mark) + s) != nullptr;
    return put(v) != nullptr;
  }
  bool string(string_t& v) override { return put(std::move(v)) != nullptr; }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    if (stack_.size() >= max_reply_depth) return false;
    stack_.push_back(put(json::object()));
    return true;
  }
  bool key(string_t& k) override {
    slot_ = &(*stack_.back())[k];
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (stack_.size() >= max_reply_depth) return false;
    stack_.push_back(put(json::array()));
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Stores a finished value or an empty container where the parser stands: as the root, at the end
  // of the open array, or in the slot chosen by key(). The returned address lets start_object and
  // start_array push the stored container, not a copy.
  json* put(json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }

  json& root_;
  // Open containers, innermost last. The pointers stay good because a container receives further
  // elements only after those nested in it were closed and popped.
  std::vector<json*> stack_;
  // Set by key() and used by the next put() into an object. A nested object may overwrite it,
  // since the outer slot has been filled by then.
  json* slot_ = nullptr;
};

// Strings count as true only for "true", "1" and "yes" in any ASCII case; blanks around them are
// not removed. Null is false, and arrays and objects are true unless empty.
bool truth(const json& v) {
  switch (v.type()) {
    case json::value_t::boolean: return v.get<bool>();
    case json::value_t::number_integer: return v.get<std::int64_t>() != 0;
    case json::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
    case json::value_t::number_float: return v.get<double>() != 0.0;
    case json::value_t::string: {
      // A number beyond 64 bits cannot be zero.
      if (is_big_integer(v)) return true;
      std::string s = v.get<std::string>();
      for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return s == "true" || s == "1" || s == "yes";
    }
    case json::value_t::array:
    case json::value_t::object: return !v.empty();
    default: return false;
  }
}

std::string text_of(const json& v) {
  switch (v.type()) {
    case json::value_t::string:
      if (is_big_integer(v)) return v.get_ref<const std::string&>().substr(1);
      return v.get<std::string>();
    case json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
    case json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case json::value_t::number_float: return number_text(v.get<double>());
    default:
      // true, false, null, arrays and objects: their JSON text.
      return v.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

// A missing member gives empty text, while a member that is null gives "null".
std::string member_text(const json& payload, const char* name) {
  auto it = payload.find(name);
  return it == payload.end() ? std::string() : text_of(*it);
}

// "\" "n" becomes a line feed, then "\" "r" goes; one pass each, left to right.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t i = 0;
  while (true) {
    std::size_t j = s.find(from, i);
    if (j == std::string_view::npos) break;
    out.append(s.substr(i, j - i));
    out.append(to);
    // The search goes on after the match, so inserted text is not scanned again. An empty search
    // text would keep i in place and loop forever.
    i = j + from.size();
  }
  out.append(s.substr(i));
  return out;
}

// The code unit of a \u escape whose four hex digits start at `at`, or -1.
int escape_unit(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = s[i];
    int d = (c >= '0' && c <= '9') ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return -1;
    // "00e9" runs through 0, 0, 14 and ends at 233.
    v = v * 16 + d;
  }
  return v;
}

bool is_high_surrogate(int u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(int u) { return u >= 0xDC00 && u <= 0xDFFF; }

// JSON admits a \u escape of a lone surrogate, which the parser refuses and
// UTF-8 cannot hold: inside strings, each one becomes \ufffd. A high escape
// directly followed by a low one is a pair and stays.
std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
    } else if (c == '\\' && i + 1 < text.size()) {
      int unit = text[i + 1] == 'u' ? escape_unit(text, i + 2) : -1;
      // The order of the tests matters: a valid unit proves that i + 6 is within the text, without
      // which substr could throw. A pair takes 12 characters.
      if (is_high_surrogate(unit) && text.substr(i + 6, 2) == "\\u" && is_low_surrogate(escape_unit(text, i + 8))) {
        out.append(text.substr(i, 12));
        i += 12;
      } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
        out.append("\\ufffd");
        i += 6;
      } else {
        // Taking both characters at once keeps an escaped quote from ending the string, and an
        // escaped backslash before "ud800" from looking like a surrogate escape.
        out.append(text.substr(i, 2));  // other escapes; a \u's digits are copied as text
        i += 2;
      }
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

// The reply body, up to max_reply_size bytes; a longer one ends the exchange.
class Collector : public http::Receiver {
 public:
  void headers(std::optional<std::string_view>) override {}
  void body(std::string_view bytes) override {
    if (bytes.size() > max_reply_size - text.size()) throw Error("reply longer than 1 MiB");
    text.append(bytes);
  }
  std::string text;
};

}  // namespace

// Takes the shortest round-trip digits from to_chars in scientific form, then places the point
// itself. Exponents from -4 to 15 are written out in full, others keep the exponent.
std::string number_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));  // -d.ddde+XX
  bool negative = !sci.empty() && sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos))
    if (c != '.') digits.push_back(c);
  int exp = std::atoi(std::string(sci.substr(epos + 1)).c_str());

  std::string out = negative ? "-" : "";
  if (exp < -4 || exp >= 16) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exp < 0 ? "e-" : "e+";
    std::string e = std::to_string(exp < 0 ? -exp : exp);
    // At least two exponent digits: 0.00001 has the digits "1" and exponent -5 and becomes
    // "1e-05".
    if (e.size() < 2) e.insert(0, "0");
    return out + e;
  }
  // 0.00015 has the digits "15" and exponent -4, so three zeros go between the point and the
  // digits.
  if (exp < 0) return out + "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
  std::size_t int_len = static_cast<std::size_t>(exp) + 1;
  // 100 has the digit "1" and exponent 2: three integer places, two of them filled with zeros,
  // then ".0". With more digits than places the point falls inside, as in "123.45".
  if (digits.size() <= int_len) return out + digits + std::string(int_len - digits.size(), '0') + ".0";
  return out + digits.substr(0, int_len) + "." + digits.substr(int_len);
}

std::string check_request_body(std::string_view version, std::string_view app_name) {
  // The last argument makes the library escape non-ASCII characters. Invalid UTF-8 makes dump
  // throw, which check_for_update turns into no result.
  auto quoted = [](std::string_view s) { return json(std::string(s)).dump(-1, ' ', true); };
  return "{\"version\": " + quoted(version) + ", \"app\": " + quoted(app_name) + "}";
}

std::optional<UpdateInfo> read_check_reply(std::string_view body) {
  // Tested here because the JSON parser would skip the mark and accept the text.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  if (!text::utf8::is_valid(body)) return std::nullopt;
  json root;
  Reader reader(root);
  if (!json::sax_parse(replace_lone_surrogates(body), &reader)) return std::nullopt;

  // A "data" member is taken whatever its type. If it is null or a list, the reply is refused; the
  // outer object is not tried instead.
  const json* payload = &root;
  if (root.is_object()) {
    auto it = root.find("data");
    if (it != root.end()) payload = &*it;
  }
  if (!payload->is_object()) return std::nullopt;

  UpdateInfo info;
  auto has = payload->find("has_update");
  info.has_update = has != payload->end() && truth(*has);
  info.current_version = member_text(*payload, "current_version");
  info.changelog = replace_all(replace_all(member_text(*payload, "changelog"), "\\n", "\n"), "\\r", "");
  info.update_url = member_text(*payload, "update_url");
  return info;
}

std::optional<UpdateInfo> check_for_update(const CheckRequest& request) noexcept {
  try {
    if (request.base_url.empty()) return std::nullopt;
    http::Request r;
    r.url = request.base_url + request.path;
    r.post_body = check_request_body(request.version, request.app_name);
    r.headers = {"Content-Type: application/json", "User-Agent: " + request.app_name + "/" + request.version};
    r.timeout = request.timeout;
    Collector reply;
    http::perform(r, reply);
    return read_check_reply(reply.text);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace update
