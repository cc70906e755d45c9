// Toolkit variables: global Tcl variables with names of their own.

#include <cmath>

#include "tk/detail.h"
#include "tk/tk.h"

namespace tk {

// The name has to be set before assign() runs, because assign() refuses an object without one.
Var::Var(const Arg& initial) : name_(detail::unique_name("var")), alive_(detail::alive()) {
  assign(initial);
}

// A moved-from string has an unspecified value, so the name is cleared by hand: an empty name is
// the mark for "owns no Tcl variable" that release(), text() and assign() test.
Var::Var(Var&& other) noexcept
    : name_(std::move(other.name_)), alive_(std::move(other.alive_)) {
  other.name_.clear();
}

// The variable held so far is unset before the other's name is taken over. Without the self test,
// a self-assignment would unset its own variable.
Var& Var::operator=(Var&& other) noexcept {
  if (this != &other) {
    release();
    name_ = std::move(other.name_);
    alive_ = std::move(other.alive_);
    other.name_.clear();
  }
  return *this;
}

Var::~Var() { release(); }

// Does nothing on an empty name, so a moved-from or already released object can pass through
// again. The shared flag is tested before the interpreter is asked for, which keeps a Var that
// outlives it from touching Tcl.
void Var::release() noexcept {
  if (!name_.empty() && alive_ && *alive_)
    Tcl_UnsetVar(detail::interp(), name_.c_str(), TCL_GLOBAL_ONLY);
  name_.clear();
  alive_.reset();
}

std::string Var::text() const {
  if (name_.empty()) throw Error("variable not created");
  Tcl_Interp* interp = detail::interp();
  Tcl_Obj* value = Tcl_GetVar2Ex(interp, name_.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (value == nullptr) detail::throw_result(interp, TCL_ERROR);
  return detail::text_of(value);
}

void Var::assign(const Arg& value) const {
  if (name_.empty()) throw Error("variable not created");
  Tcl_Interp* interp = detail::interp();
  if (Tcl_SetVar2Ex(interp, name_.c_str(), nullptr, value.obj(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) ==
      nullptr)
    detail::throw_result(interp, TCL_ERROR);
}

StringVar::StringVar(std::string_view value) : Var(Arg(value)) {}
void StringVar::set(std::string_view value) const { assign(Arg(value)); }

BoolVar::BoolVar(bool value) : Var(Arg(value ? 1 : 0)) {}
void BoolVar::set(bool value) const { assign(Arg(value ? 1 : 0)); }
// A script may have written any spelling Tcl takes as a boolean, such as "yes" or "off", so the
// text is parsed and not compared with "1". Other text throws.
bool BoolVar::get() const {
  Tcl_Interp* interp = detail::interp();
  Arg value(text());
  int b = 0;
  if (Tcl_GetBooleanFromObj(interp, value.obj(), &b) != TCL_OK) detail::throw_result(interp, TCL_ERROR);
  return b != 0;
}

IntVar::IntVar(long long value) : Var(Arg(value)) {}
void IntVar::set(long long value) const { assign(Arg(value)); }
// No value stands for two cases: the variable cannot be read, or its text is no number that fits.
// value() throws in both.
std::optional<long long> IntVar::get() const {
  std::string value;
  try {
    value = text();
  } catch (const Error&) {
    return std::nullopt;
  }
  return read_int(value);
}

long long IntVar::value() const {
  const std::string current = text();
  if (const std::optional<long long> v = read_int(current)) return *v;
  Tcl_Interp* interp = detail::interp();
  Arg again(current);
  double d = 0;
  // read_int() does not say why it failed. Text that is no number fails here too and leaves Tcl's
  // message; text such as "1e30" reads as a double and gets the size message below.
  if (Tcl_GetDoubleFromObj(interp, again.obj(), &d) != TCL_OK) detail::throw_result(interp, TCL_ERROR);
  throw Error("integer value too large to represent");
}

std::optional<long long> read_int(std::string_view text) {
  Tcl_Interp* interp = detail::interp();
  Arg value(text);
  Tcl_WideInt w = 0;
  if (Tcl_GetWideIntFromObj(nullptr, value.obj(), &w) == TCL_OK) {
    // Tcl wraps magnitudes from 2^63 to 2^64 - 1 into 64 bits; a sign that
    // does not match the text's own tells. Beyond 64 bits: no value.
    const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
    const bool minus = first != std::string_view::npos && text[first] == '-';
    // "18446744073709551615" arrives as -1 without a minus in the text and is refused. Zero is
    // exempt, as "-0" has a minus but no negative value.
    if (w != 0 && (w < 0) != minus) return std::nullopt;
    return static_cast<long long>(w);
  }
  Arg again(text);  // a fresh object: the failed read may have shimmered it
  double d = 0;
  if (Tcl_GetDoubleFromObj(nullptr, again.obj(), &d) != TCL_OK) {
    Tcl_ResetResult(interp);
    return std::nullopt;
  }
  if (!std::isfinite(d)) return std::nullopt;
  // Fractions are cut toward zero, so "-3.7" gives -3. Both bounds below are exact doubles: -2^63
  // fits and passes, 2^63 does not.
  d = std::trunc(d);
  // Beyond 64 bits: no value.
  if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
  return static_cast<long long>(d);
}

}  // namespace tk
