#include "text/big_integer.h"

#include <algorithm>
#include <climits>

namespace text {

namespace {

// a >= b, both magnitudes without leading zeros.
bool not_less(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() > b.size() : a >= b;
}

std::string add(std::string_view a, std::string_view b) {
  std::string out;
  int carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int d = carry;
    if (i < a.size()) d += a[a.size() - 1 - i] - '0';
    if (i < b.size()) d += b[b.size() - 1 - i] - '0';
    out.push_back(static_cast<char>('0' + d % 10));
    carry = d / 10;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// a - b for a >= b.
std::string subtract(std::string_view a, std::string_view b) {
  std::string out;
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int d = a[a.size() - 1 - i] - '0' - borrow;
    if (i < b.size()) d -= b[b.size() - 1 - i] - '0';
    borrow = d < 0;
    out.push_back(static_cast<char>('0' + (d + 10) % 10));
  }
  while (out.size() > 1 && out.back() == '0') out.pop_back();
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

BigInteger::BigInteger(long long value) : negative_(value < 0) {
  // |LLONG_MIN| does not fit in long long: go through unsigned.
  const unsigned long long m = negative_ ? 0ULL - static_cast<unsigned long long>(value)
                                         : static_cast<unsigned long long>(value);
  magnitude_ = std::to_string(m);
}

std::optional<BigInteger> BigInteger::from_decimal(std::string_view text) {
  BigInteger v;
  bool minus = false;
  if (!text.empty() && text[0] == '-') {
    minus = true;
    text.remove_prefix(1);
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const std::size_t first = text.find_first_not_of('0');
  if (first == std::string_view::npos) return v;  // zero, "-0" too
  v.magnitude_.assign(text.substr(first));
  v.negative_ = minus;
  return v;
}

std::string BigInteger::decimal() const { return negative_ ? "-" + magnitude_ : magnitude_; }

std::optional<long long> BigInteger::to_long_long() const {
  static const std::string max = std::to_string(LLONG_MAX);
  static const std::string min = add(max, "1");  // |LLONG_MIN|
  if (not_less(magnitude_, negative_ ? min : max) && magnitude_ != (negative_ ? min : max))
    return std::nullopt;
  unsigned long long m = 0;
  for (char c : magnitude_) m = m * 10 + static_cast<unsigned>(c - '0');
  return negative_ ? static_cast<long long>(0ULL - m) : static_cast<long long>(m);
}

long long BigInteger::clamped() const {
  if (const std::optional<long long> v = to_long_long()) return *v;
  return negative_ ? LLONG_MIN : LLONG_MAX;
}

BigInteger BigInteger::plus(unsigned long long n) const {
  const std::string step = std::to_string(n);
  BigInteger out;
  if (!negative_) {
    out.magnitude_ = add(magnitude_, step);
  } else if (not_less(magnitude_, step)) {
    out.magnitude_ = subtract(magnitude_, step);
    out.negative_ = out.magnitude_ != "0";
  } else {
    out.magnitude_ = subtract(step, magnitude_);
  }
  return out;
}

}  // namespace text
