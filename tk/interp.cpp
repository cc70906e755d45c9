// The interpreter: start, checks of the script libraries, calls, texts.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/process.h"
#include "platform/wtf8.h"
#include "tk/detail.h"
#include "tk/tk.h"

namespace tk {

namespace {

// Starts and stops the one interpreter, runs Tcl commands built from Arg words and converts text
// between UTF-8 and Tcl's internal form. Root checks the script libraries before it publishes the
// interpreter in the globals here, which the rest of the toolkit reaches through detail::interp().
// A call turns each Arg into a Tcl object, evaluates them as one command and copies the result out
// before clearing it; a failure becomes an Error with Tcl's trace. The globals have no locks and
// belong to the main thread.
Tcl_Interp* g_interp = nullptr;
Tcl_ThreadId g_main_thread{};
// Shared with objects that may outlive the interpreter: they keep their copy and see it turn
// false. Each Root makes a new flag, so objects of an earlier one stay dead.
std::shared_ptr<bool> g_alive;
bool g_quit = false;
// Not reset when a Root ends, so names are not reused within the process.
unsigned long long g_counter = 0;

Tcl_Encoding utf8_encoding() {
  static Tcl_Encoding enc = Tcl_GetEncoding(nullptr, "utf-8");
  return enc;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t valid_sequence(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t len;
  // Range of the second byte only; later bytes may be anything from 0x80 to 0xBF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    // Refuses overlong forms: E0 80 80 fails here because 0x80 is below 0xA0.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    // Keeps the value at or below U+10FFFF.
    if (c == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes (0x80 to 0xBF), the overlong leads 0xC0 and 0xC1, and 0xF5 and
    // above.
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; this must come before the reads below.
  if (i + len > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return len;
}

// `s` with every byte outside a well-formed sequence replaced by U+FFFD.
std::string well_formed(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = valid_sequence(s, i);
    if (n == 0) {
      // Only one byte is skipped, then the scan tries again: E2 82 41 gives two U+FFFD and then
      // "A".
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

// What a text needs on its way into Tcl: nothing (its bytes are already
// Tcl's own form: well-formed UTF-8 with no NUL and no 4-byte sequence), the
// utf-8 conversion (NUL and characters above U+FFFF), or U+FFFD for the bytes
// that are not well-formed first.
enum class Form { tcl, convert, repair };

Form form_of(std::string_view s) {
  Form form = Form::tcl;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x01 && c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = valid_sequence(s, i);
    if (n == 0) return Form::repair;
    if (n == 4 || c == 0) form = Form::convert;
    i += n;
  }
  return form;
}

// interp bgerror handler: message, options.
int bgerror_proc(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  std::string text = objc > 1 ? detail::text_of(objv[1]) : std::string("unknown error");
  if (objc > 2) {
    Tcl_Obj* key = Tcl_NewStringObj("-errorinfo", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj* info = nullptr;
    // The stack trace already contains the message, so it replaces it when present. The dictionary
    // keeps ownership of info.
    if (Tcl_DictObjGet(interp, objv[2], key, &info) == TCL_OK && info != nullptr)
      text = detail::text_of(info);
    Tcl_DecrRefCount(key);
  }
  detail::report_background_error(text);
  Tcl_ResetResult(interp);
  return TCL_OK;
}

// Links and "..", resolved here, let two spellings of one folder compare equal. A path that does
// not exist gives an empty text.
std::string canonical_or_empty(const std::string& path) {
  std::error_code ec;
#ifdef _WIN32
  const std::u16string wide = platform::wtf8::to_utf16(path);
  auto p = std::filesystem::canonical(std::filesystem::path(reinterpret_cast<const wchar_t*>(wide.c_str())), ec);
  if (ec) return std::string();
  const std::wstring native = p.native();
  return platform::wtf8::from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
#else
  auto p = std::filesystem::canonical(path, ec);
  return ec ? std::string() : p.string();
#endif
}

// The library in use must be the program folder's copy.
void check_library(Tcl_Interp* interp, const char* var, const std::string& expected,
                   const char* what) {
  const char* in_use = Tcl_GetVar(interp, var, TCL_GLOBAL_ONLY);
  std::string used;
  if (in_use != nullptr) {
    Tcl_DString ds;
    Tcl_UtfToExternalDString(utf8_encoding(), in_use, -1, &ds);
    used.assign(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
  }
  const std::string want = canonical_or_empty(expected);
  // Must come before the comparison: two missing folders would both give an empty text and pass as
  // equal.
  if (want.empty())
    throw Error(std::string("the ") + what + " script library " + expected + " is missing");
  if (canonical_or_empty(used) != want)
    throw Error(std::string("the ") + what + " script library " + expected +
                " cannot be used (the toolkit took " + (used.empty() ? "none" : used) + ")");
}

}  // namespace

// ---- detail ----

namespace detail {

Tcl_Interp* interp() {
  // Also the case while Root is still starting, which is why the start passes its own interpreter
  // around.
  if (g_interp == nullptr) throw Error("the toolkit is not running");
  return g_interp;
}

std::shared_ptr<const bool> alive() { return g_alive; }

Tcl_ThreadId main_thread() { return g_main_thread; }

Tcl_Obj* new_text(std::string_view utf8) {
  const Form form = form_of(utf8);
  if (form == Form::tcl) return Tcl_NewStringObj(utf8.data(), static_cast<int>(utf8.size()));
  std::string fixed;
  if (form == Form::repair) {
    fixed = well_formed(utf8);
    utf8 = fixed;
  }
  Tcl_DString ds;
  Tcl_ExternalToUtfDString(utf8_encoding(), utf8.data(), static_cast<int>(utf8.size()), &ds);
  Tcl_Obj* obj = Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
  Tcl_DStringFree(&ds);
  return obj;
}

std::string text_of(Tcl_Obj* obj) {
  int len = 0;
  const char* s = Tcl_GetStringFromObj(obj, &len);
  std::string_view view(s, static_cast<std::size_t>(len));
  bool plain = true;
  for (char c : view)
    if (static_cast<unsigned char>(c) >= 0x80) {
      plain = false;
      break;
    }
  // Tcl's form of NUL has bytes above 0x7F, so a text with NUL takes the conversion below and gets
  // its real zero byte back.
  if (plain) return std::string(view);
  Tcl_DString ds;
  Tcl_UtfToExternalDString(utf8_encoding(), s, len, &ds);
  std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  return out;
}

void throw_result(Tcl_Interp* interp, int code) {
  // Copied first, since the reset below clears the interpreter's result.
  std::string message = text_of(Tcl_GetObjResult(interp));
  std::string info;
  Tcl_Obj* options = Tcl_GetReturnOptions(interp, code);
  Tcl_IncrRefCount(options);
  Tcl_Obj* key = Tcl_NewStringObj("-errorinfo", -1);
  Tcl_IncrRefCount(key);
  Tcl_Obj* value = nullptr;
  if (Tcl_DictObjGet(nullptr, options, key, &value) == TCL_OK && value != nullptr)
    info = text_of(value);
  Tcl_DecrRefCount(key);
  Tcl_DecrRefCount(options);
  Tcl_ResetResult(interp);
  throw Error(message, info);
}

void report_background_error(std::string_view message) {
  std::string line = "sorvella: error in an event handler: ";
  line += message;
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string unique_name(std::string_view kind) {
  // All kinds share the counter: "cmd" and then "photo" in a fresh process give ::sorvella::cmd1
  // and ::sorvella::photo2.
  return "::sorvella::" + std::string(kind) + std::to_string(++g_counter);
}

}  // namespace detail

// ---- Error ----

Error::Error(const std::string& message, std::string info)
    : std::runtime_error(message), info_(std::move(info)) {}

// ---- Arg and List ----

Arg::Arg(const char* text) : text_(text) {}
Arg::Arg(std::string_view text) : text_(text) {}
Arg::Arg(const std::string& text) : text_(text) {}
Arg::Arg(std::string&& text) : text_(std::move(text)) {}
Arg::Arg(double value) : kind_(Kind::real), real_(value) {}
// As a one-element list the name is quoted where needed, so Tcl can evaluate the word as a script.
Arg::Arg(const Command& command)
    : kind_(Kind::list), list_(std::make_shared<const std::vector<Arg>>(1, Arg(command.name()))) {}
Arg::Arg(const Var& var) : text_(var.name()) {}
Arg::Arg(const Root& root) : text_(root.path()) {}
Arg::Arg(const List& list)
    : kind_(Kind::list), list_(std::make_shared<const std::vector<Arg>>(list.items())) {}
Arg::Arg(const Arg& other)
    : kind_(other.kind_),
      text_(other.text_),
      int_(other.int_),
      real_(other.real_),
      list_(other.list_),
      obj_(other.obj_) {
  // Copies share one Tcl object, and each holds its own reference.
  if (obj_ != nullptr) Tcl_IncrRefCount(obj_);
}
Arg::Arg(Arg&& other) noexcept
    : kind_(other.kind_),
      text_(std::move(other.text_)),
      int_(other.int_),
      real_(other.real_),
      list_(std::move(other.list_)),
      obj_(other.obj_) {
  // The reference moves along; left in place, it would be released twice.
  other.obj_ = nullptr;
}
// The parameter is already a copy or a moved value; after the swaps it carries the old value away
// and releases its reference.
Arg& Arg::operator=(Arg other) noexcept {
  std::swap(kind_, other.kind_);
  std::swap(text_, other.text_);
  std::swap(int_, other.int_);
  std::swap(real_, other.real_);
  std::swap(list_, other.list_);
  std::swap(obj_, other.obj_);
  return *this;
}
Arg::~Arg() {
  if (obj_ != nullptr) Tcl_DecrRefCount(obj_);
}

Tcl_Obj* Arg::obj() const {
  // Made once and then reused, so a constant Arg pays for the conversion on its first use only.
  if (obj_ == nullptr) {
    switch (kind_) {
      case Kind::text:
        obj_ = detail::new_text(text_);
        break;
      case Kind::integer:
        obj_ = Tcl_NewWideIntObj(int_);
        break;
      case Kind::real:
        obj_ = Tcl_NewDoubleObj(real_);
        break;
      case Kind::list:
        obj_ = Tcl_NewListObj(0, nullptr);
        // Nested lists recurse through obj(); the new list takes its own reference to each
        // element.
        for (const Arg& item : *list_) Tcl_ListObjAppendElement(nullptr, obj_, item.obj());
        break;
    }
    Tcl_IncrRefCount(obj_);
  }
  return obj_;
}

List::List(std::initializer_list<Arg> items) : items_(items) {}
List::List(const std::vector<std::string>& items) {
  items_.reserve(items.size());
  for (const auto& s : items) items_.emplace_back(s);
}

// ---- calls ----

namespace {

Tcl_Obj* eval(std::span<const Arg> words) {
  Tcl_Interp* interp = detail::interp();
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  // The words keep their references during the evaluation, so the raw pointers stay valid.
  for (const Arg& w : words) objv.push_back(w.obj());
  const int code = Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
  // Other codes, such as TCL_BREAK, count as success. The object returned belongs to the
  // interpreter: callers copy it or take a reference before the next Tcl call.
  if (code == TCL_ERROR) detail::throw_result(interp, code);
  return Tcl_GetObjResult(interp);
}

std::vector<std::string> elements(Tcl_Obj* list) {
  Tcl_Interp* interp = detail::interp();
  int n = 0;
  Tcl_Obj** items = nullptr;
  // The array belongs to the list object, so the caller must hold a reference to it until the
  // texts are copied.
  if (Tcl_ListObjGetElements(interp, list, &n, &items) != TCL_OK)
    detail::throw_result(interp, TCL_ERROR);
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(detail::text_of(items[i]));
  return out;
}

}  // namespace

std::string call(std::span<const Arg> words) {
  Tcl_Obj* result = eval(words);
  std::string out = detail::text_of(result);
  Tcl_ResetResult(detail::interp());
  return out;
}

std::string call(std::initializer_list<Arg> words) {
  return call(std::span<const Arg>(words.begin(), words.size()));
}

std::vector<std::string> call_list(std::span<const Arg> words) {
  Tcl_Obj* result = eval(words);
  // If the result is not a valid list, the error message replaces it in the interpreter; this
  // reference keeps the object alive through that.
  Tcl_IncrRefCount(result);
  std::vector<std::string> out;
  try {
    out = elements(result);
  } catch (...) {
    Tcl_DecrRefCount(result);
    throw;
  }
  Tcl_DecrRefCount(result);
  Tcl_ResetResult(detail::interp());
  return out;
}

std::vector<std::string> call_list(std::initializer_list<Arg> words) {
  return call_list(std::span<const Arg>(words.begin(), words.size()));
}

std::vector<std::string> split_list(std::string_view list) {
  Tcl_Obj* obj = detail::new_text(list);
  Tcl_IncrRefCount(obj);
  std::vector<std::string> out;
  try {
    // "a {b c}" gives "a" and "b c"; an unmatched brace throws.
    out = elements(obj);
  } catch (...) {
    Tcl_DecrRefCount(obj);
    throw;
  }
  Tcl_DecrRefCount(obj);
  return out;
}

// ---- start ----

namespace {
// The program folder with a final "/", to which "tcl" and "tk" are added.
std::string library_base(const std::string& program_folder) {
  std::string base = program_folder;
#ifdef _WIN32
  // Tcl reads the library variables as Tcl words, where a backslash escapes ("\t").
  std::replace(base.begin(), base.end(), '\\', '/');
#endif
  // "/opt/app" becomes "/opt/app/"; an empty folder stays empty and gives the relative names "tcl"
  // and "tk".
  if (!base.empty() && base.back() != '/') base += '/';
  return base;
}
}  // namespace

void set_library_environment(const std::string& program_folder) {
  // Has to run before Root is made, because Tcl and Tk read these variables as they start.
  const std::string base = library_base(program_folder);
  platform::set_environment("TCL_LIBRARY", base + "tcl");
  platform::set_environment("TK_LIBRARY", base + "tk");
}

Root::Root(const std::string& program_folder) {
  if (g_interp != nullptr) throw Error("the toolkit is already running");
  const std::string base = library_base(program_folder);
  // Tcl requires this before the first interpreter is created.
  Tcl_FindExecutable(nullptr);
#ifndef _WIN32
  // File names are UTF-8 bytes whatever the locale (Windows: wide calls).
  Tcl_SetSystemEncoding(nullptr, "utf-8");
#endif
  Tcl_Interp* interp = Tcl_CreateInterp();
  try {
    if (Tcl_Init(interp) != TCL_OK) detail::throw_result(interp, TCL_ERROR);
    // Tcl_Init has just set the variable; the check comes before Tk starts on a wrong library.
    check_library(interp, "tcl_library", base + "tcl", "Tcl");
    // Tk takes the application name from argv0, so it is set before Tk_Init.
    Tcl_SetVar(interp, "argv0", "sorvella", TCL_GLOBAL_ONLY);
    if (Tk_Init(interp) != TCL_OK) detail::throw_result(interp, TCL_ERROR);
    check_library(interp, "tk_library", base + "tk", "Tk");
  } catch (...) {
    Tcl_DeleteInterp(interp);
    throw;
  }
  interp_ = interp;
  // Published only now, when both libraries are up; the call() below already needs it.
  g_interp = interp;
  g_main_thread = Tcl_GetCurrentThread();
  g_alive = std::make_shared<bool>(true);
  Tcl_CreateObjCommand(interp, "::sorvella::bgerror", bgerror_proc, nullptr, nullptr);
  try {
    // The empty word names this interpreter itself.
    call({"interp", "bgerror", "", "::sorvella::bgerror"});
  } catch (...) {
    *g_alive = false;
    g_interp = nullptr;
    Tcl_DeleteInterp(interp);
    throw;
  }
}

Root::~Root() {
  // Cleared before the deletion, which frees the commands and whatever their functions own: a
  // Photo among it then skips its own Tcl call.
  if (g_alive) *g_alive = false;
  g_alive.reset();
  g_interp = nullptr;
  Tcl_DeleteInterp(interp_);
}

void mainloop() {
  // Forgets a quit() made before the loop started.
  g_quit = false;
  while (!g_quit && Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(0);
  // Cleared again so that a quit() in a nested loop ends only the inner one.
  g_quit = false;
}

// Only sets a flag, which the loop reads once the current event has been handled.
void quit() { g_quit = true; }

}  // namespace tk
