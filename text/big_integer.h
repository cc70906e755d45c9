#pragma once
// An integer of any size, as the toolkit reads integer fields: its sign and
// its decimal digits.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace text {

class BigInteger {
 public:
  BigInteger(long long value = 0);

  // A decimal text: an optional '-' and digits ("007" and "-0" are 7 and 0).
  // Anything else gives no value.
  static std::optional<BigInteger> from_decimal(std::string_view text);

  bool negative() const { return negative_; }
  // Canonical decimal text: "-12", "0".
  std::string decimal() const;
  // The value when it lies within long long.
  std::optional<long long> to_long_long() const;
  // The value clamped to the range of long long.
  long long clamped() const;
  // The value plus n.
  BigInteger plus(unsigned long long n) const;

  friend bool operator==(const BigInteger&, const BigInteger&) = default;
  friend std::ostream& operator<<(std::ostream& os, const BigInteger& v) { return os << v.decimal(); }

 private:
  bool negative_ = false;
  std::string magnitude_ = "0";  // decimal digits, no leading zero
};

}  // namespace text
