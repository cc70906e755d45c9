// Toolkit variables: global Tcl variables with names of their own.

#include <cmath>

#include <tclTomMath.h>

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
std::optional<text::BigInteger> IntVar::get() const {
  std::string value;
  try {
    value = text();
  } catch (const Error&) {
    return std::nullopt;
  }
  return read_int(value);
}

text::BigInteger IntVar::value() const {
  const std::string current = text();
  if (std::optional<text::BigInteger> v = read_int(current)) return std::move(*v);
  Tcl_Interp* interp = detail::interp();
  Arg again(current);
  double d = 0;
  if (Tcl_GetDoubleFromObj(interp, again.obj(), &d) != TCL_OK) detail::throw_result(interp, TCL_ERROR);
  throw Error("integer value too large to represent");
}

namespace {

// The decimal text of an integer object of any size.
std::optional<text::BigInteger> decimal_of(Tcl_Obj* integer) {
  int len = 0;
  const char* s = Tcl_GetStringFromObj(integer, &len);
  return text::BigInteger::from_decimal(std::string_view(s, static_cast<std::size_t>(len)));
}

}  // namespace

std::optional<text::BigInteger> read_int(std::string_view text) {
  Tcl_Interp* interp = detail::interp();
  Arg value(text);
  mp_int big;
  if (Tcl_GetBignumFromObj(nullptr, value.obj(), &big) == TCL_OK) {
    // Tcl's integer of any size; its canonical text is decimal.
    Tcl_Obj* canonical = Tcl_NewBignumObj(&big);  // takes `big`
    Tcl_IncrRefCount(canonical);
    std::optional<text::BigInteger> out = decimal_of(canonical);
    Tcl_DecrRefCount(canonical);
    return out;
  }
  Arg again(text);  // a fresh object: the failed read may have shimmered it
  double d = 0;
  if (Tcl_GetDoubleFromObj(nullptr, again.obj(), &d) != TCL_OK || !std::isfinite(d)) {
    Tcl_ResetResult(interp);
    return std::nullopt;
  }
  d = std::trunc(d);
  if (d > -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<long long>(d);
  // The exact integer value of a large double, by the toolkit's own entier().
  try {
    return text::BigInteger::from_decimal(call({"::tcl::mathfunc::entier", d}));
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace tk
