#pragma once
// Our thin layer over the Tcl/Tk C API.
//
// Widget commands are lists of Tcl objects, never scripts built from text, so
// no file name or user text can become code:
//   tk::call({"ttk::button", path, "-text", text, "-command", cmd});
// Every text crosses into and out of Tcl as UTF-8 through Tcl's utf-8
// conversion (characters above U+FFFF included). Bytes that are not valid
// UTF-8 are shown as U+FFFD: what a widget shows is for the eye, the program
// keeps the real names itself.
//
// One interpreter per process, on the thread that created `Root`; everything
// here must run on that thread, except `Poster::operator()`.

#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "text/big_integer.h"

struct Tcl_Interp;
struct Tcl_Obj;

namespace tk {

// A Tcl error: what() is the error message, info() Tcl's stack trace.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::string info = {});
  const std::string& info() const { return info_; }

 private:
  std::string info_;
};

// Widget path names ("." is the main window).
using Widget = std::string;
// The arguments a Tcl command passes to a C++ command, as UTF-8 texts.
using Args = std::vector<std::string>;
// What a binding does after a C++ command: go on with the other bindings of
// the event (the class bindings among them), or stop as Tcl's `break` does.
enum class Flow { proceed, stop };

class Command;
class Var;
class List;
class Root;

// One word of a Tcl command. It holds its value and makes the Tcl object on
// first use, so an Arg or List may also be a constant made before the
// toolkit starts.
class Arg {
 public:
  Arg(const char* text);
  Arg(std::string_view text);
  Arg(const std::string& text);
  Arg(std::string&& text);
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Arg(T value) : kind_(Kind::integer), int_(static_cast<long long>(value)) {}
  Arg(double value);
  // A command as a list of its one word: a -command value or a binding script.
  Arg(const Command& command);
  // A variable by its name: -variable, -textvariable.
  Arg(const Var& var);
  // A list as one word: -values, -font, -padx {10 0}.
  Arg(const List& list);
  Arg(const Root& root);
  Arg(const Arg& other);
  Arg(Arg&& other) noexcept;
  Arg& operator=(Arg other) noexcept;
  ~Arg();

  // The Tcl object (this Arg holds a reference to it).
  Tcl_Obj* obj() const;

 private:
  enum class Kind { text, integer, real, list };
  Kind kind_ = Kind::text;
  std::string text_;
  long long int_ = 0;
  double real_ = 0;
  std::shared_ptr<const std::vector<Arg>> list_;
  mutable Tcl_Obj* obj_ = nullptr;
};

class List {
 public:
  List(std::initializer_list<Arg> items);
  List(const std::vector<std::string>& items);
  const std::vector<Arg>& items() const { return items_; }

 private:
  std::vector<Arg> items_;
};

// Runs one Tcl command; its result as UTF-8. Throws Error when it fails.
std::string call(std::initializer_list<Arg> words);
std::string call(std::span<const Arg> words);
// The same, with the result split as a Tcl list.
std::vector<std::string> call_list(std::initializer_list<Arg> words);
std::vector<std::string> call_list(std::span<const Arg> words);
// Splits a Tcl list.
std::vector<std::string> split_list(std::string_view list);

// ---- the interpreter ----

// Points TCL_LIBRARY and TK_LIBRARY at the folders "tcl" and "tk" of
// `program_folder`, overwriting what the parent process set.
void set_library_environment(const std::string& program_folder);

// Starts Tcl and Tk and owns the interpreter with its main window ".".
// The start fails (Error) when Tk cannot start, or when the script libraries
// in use are not the folders "tcl" and "tk" of `program_folder` (Tcl falls
// back to the system's copy silently). Background errors are written to
// standard error; Tk's error dialog never shows.
class Root {
 public:
  explicit Root(const std::string& program_folder);
  ~Root();
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;

  const Widget& path() const { return path_; }
  Tcl_Interp* interp() const { return interp_; }

 private:
  Widget path_ = ".";
  Tcl_Interp* interp_ = nullptr;
};

// Runs the event loop until the main window is destroyed or `quit` is called.
void mainloop();
// Ends the running `mainloop` after the current event.
void quit();

// ---- C++ commands ----

// A C++ function registered as a Tcl command. The command lives as long as
// the interpreter, or, when made with an owner window, until that window is
// destroyed.
class Command {
 public:
  const std::string& name() const { return name_; }

 private:
  friend Command make_command(std::function<Flow(const Args&)>, std::string_view);
  explicit Command(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

Command make_command(std::function<Flow(const Args&)> fn, std::string_view owner);

// fn is one of: void(), void(const Args&), Flow(const Args&).
// A C++ exception in fn becomes a Tcl error with its what() as the message.
template <class F>
Command command(F&& fn, std::string_view owner = {}) {
  if constexpr (std::is_invocable_v<F&>) {
    return make_command(
        [f = std::forward<F>(fn)](const Args&) mutable {
          f();
          return Flow::proceed;
        },
        owner);
  } else if constexpr (std::is_invocable_r_v<Flow, F&, const Args&> &&
                       std::same_as<std::invoke_result_t<F&, const Args&>, Flow>) {
    return make_command(std::forward<F>(fn), owner);
  } else {
    return make_command(
        [f = std::forward<F>(fn)](const Args& a) mutable {
          f(a);
          return Flow::proceed;
        },
        owner);
  }
}

// Binds `sequence` on `widget` to `cmd`. The script is the command word
// followed by `fields` ("%D", "%W"), which Tk substitutes; nothing else.
void bind(std::string_view widget, std::string_view sequence, const Command& cmd,
          std::initializer_list<std::string_view> fields = {});

// ---- timer and posting from other threads ----

struct Timer {
  std::string id;
  std::string command;
};
// Runs fn once, `ms` milliseconds from now, on the main thread.
Timer after(int ms, std::function<void()> fn);
void cancel(const Timer& timer);

namespace detail {
struct PostTarget;
}

// Hands calls from any thread to the main thread: they run there in the
// order posted (per poster and across posters), as timer events; posting
// never waits. A call whose window no longer exists, or whose interpreter has
// been deleted, is dropped without running. The posted function should own
// (or share) what it touches.
class Poster {
 public:
  void operator()(std::function<void()> fn) const;

 private:
  friend Poster poster(std::string_view window);
  std::shared_ptr<detail::PostTarget> target_;
};
// Made on the main thread; `window` "." is the main window.
Poster poster(std::string_view window = ".");

// ---- toolkit variables ----

// A global Tcl variable with a name of its own; unset when destroyed.
// A default-made variable is not bound to any Tcl variable yet.
class Var {
 public:
  Var() = default;
  Var(Var&& other) noexcept;
  Var& operator=(Var&& other) noexcept;
  ~Var();

  const std::string& name() const { return name_; }
  // The value as text; throws Error when it cannot be read.
  std::string text() const;

 protected:
  explicit Var(const Arg& initial);
  void assign(const Arg& value) const;

 private:
  void release() noexcept;
  std::string name_;
  std::shared_ptr<const bool> alive_;
};

class StringVar : public Var {
 public:
  StringVar() = default;
  explicit StringVar(std::string_view value);
  std::string get() const { return text(); }
  void set(std::string_view value) const;
};

class BoolVar : public Var {
 public:
  BoolVar() = default;
  explicit BoolVar(bool value);
  // Tcl's boolean read (1, 0, true, no, ...); throws Error otherwise.
  bool get() const;
  void set(bool value) const;
};

class IntVar : public Var {
 public:
  IntVar() = default;
  explicit IntVar(long long value);
  // The toolkit's integer read: the text as a Tcl integer of any size;
  // failing that, as a decimal number cut toward zero; anything else fails:
  // no value.
  std::optional<text::BigInteger> get() const;
  // The same read; when it fails, throws Error with the toolkit's message.
  text::BigInteger value() const;
  void set(long long value) const;
};

// The integer read of IntVar::get applied to a text.
std::optional<text::BigInteger> read_int(std::string_view text);

// ---- images ----

// A Tk photo image; deleted when this object is destroyed.
class Photo {
 public:
  Photo(Photo&& other) noexcept;
  Photo& operator=(Photo&& other) noexcept;
  ~Photo();

  // `rgba` holds width * height pixels of 4 bytes.
  static Photo from_rgba(int width, int height, std::span<const unsigned char> rgba);
  // Decodes an image file and resamples it to exactly width x height
  // (Lanczos, aspect ratio not kept). Throws when the file cannot be decoded.
  static Photo from_file(const std::string& path, int width, int height);

  const std::string& name() const { return name_; }
  int width() const;
  int height() const;

 private:
  explicit Photo(std::string name);
  std::string name_;
  std::shared_ptr<const bool> alive_;
};

// Window icon from an .ico file: `wm iconbitmap` on Windows; on X11, every
// frame of the file as photo images through `wm iconphoto` (this window
// only). Throws when the file exists but cannot be used.
void set_window_icon(std::string_view window, const std::string& ico_path);

// ---- platform: wheel and fonts ----

// Binds the mouse wheel over `widget` to `cmd`, which gets the wheel delta
// (120 per notch, positive away from the user) as its one argument and
// returns Flow::stop to keep the class bindings from running: <MouseWheel>
// with its %D, and on X11, where Tk reports the wheel as buttons 4 and 5,
// <Button-4> as 120 and <Button-5> as -120.
void bind_wheel(std::string_view widget, const Command& cmd);

// Fonts of the platform, for a toolkit that has started and built no window
// yet. On X11 the named fonts (TkDefaultFont and the others) get the CJK UI
// family "Noto Sans CJK SC" (TkFixedFont "Noto Sans Mono CJK SC") at the
// pixel size of Windows' default UI font, 12 px, scaled by Tk's own sizes
// for the others; and the family "Microsoft YaHei" resolves to "Noto Sans
// CJK SC" in every font description. On Windows nothing changes.
void use_platform_fonts();

// ---- windows ----

// Sets a local input grab on the top-level `window`. On X11, while a mouse
// button is held, Tk can grab only a window that is on screen: a grab asked
// for before the window is mapped is then set as soon as it is.
void set_grab(std::string_view window);

// The centring rule: "+x+y" with x = floor((sw - w) / 2), y = floor((sh - h) / 2).
std::string centered_position(int w, int h, int sw, int sh);
// Runs the idle tasks, then centres `window` on the screen by its actual size.
void center_window(std::string_view window);

// ---- list boxes ----

// Replaces every row in one step (through the list box's list variable);
// afterwards nothing is selected, the last row is active and the view starts
// at the first row, as deleting every row and appending leaves a list.
void listbox_set(std::string_view listbox, std::span<const std::string> rows);
// The same with row i given by `row(i)`, asked for once each, in order,
// before it returns; a view need only last until the next call.
void listbox_set(std::string_view listbox, std::size_t count,
                 const std::function<std::string_view(std::size_t)>& row);
// listbox_set with no rows.
void listbox_clear(std::string_view listbox);
// Appends all rows in one call.
void listbox_append(std::string_view listbox, const std::vector<std::string>& rows);
std::vector<std::string> listbox_rows(std::string_view listbox);

// ---- dialogs (message boxes and the folder chooser of the toolkit) ----

// tk_messageBox with -icon, -type, -title, -message and, when given, -parent;
// returns the button chosen ("ok", "yes", "no", ...).
std::string message_box(std::string_view icon, std::string_view type, std::string_view title,
                        std::string_view message, std::string_view parent = {});
void show_info(std::string_view title, std::string_view message, std::string_view parent = {});
void show_warning(std::string_view title, std::string_view message,
                  std::string_view parent = {});
void show_error(std::string_view title, std::string_view message, std::string_view parent = {});
bool ask_yes_no(std::string_view title, std::string_view message, std::string_view parent = {});
// tk_chooseDirectory with -title only; empty text when cancelled.
std::string choose_directory(std::string_view title);

}  // namespace tk
