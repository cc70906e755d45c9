#pragma once
// Internals of the toolkit layer shared by its sources.

#include <tcl.h>
#include <tk.h>

#include <memory>
#include <string>
#include <string_view>

namespace tk::detail {

// The interpreter of the running Root; throws Error when there is none.
Tcl_Interp* interp();
// False once the interpreter is deleted; read on the main thread only.
std::shared_ptr<const bool> alive();
Tcl_ThreadId main_thread();

// UTF-8 into Tcl's own form (invalid bytes become U+FFFD) and back.
Tcl_Obj* new_text(std::string_view utf8);
std::string text_of(Tcl_Obj* obj);

// The error of the last failed call, as an Error.
[[noreturn]] void throw_result(Tcl_Interp* interp, int code);

// Writes an error of an event handler to standard error.
void report_background_error(std::string_view message);

// A unique name in our namespace: "::sorvella::<kind><n>".
std::string unique_name(std::string_view kind);

}  // namespace tk::detail
