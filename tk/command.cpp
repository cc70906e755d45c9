// C++ commands, bindings, the timer and calls posted from other threads.

#include <exception>

#include "tk/detail.h"
#include "tk/tk.h"

namespace tk {

namespace {

// Lets Tcl run C++ functions as commands, binding scripts and one-shot timers, and lets other
// threads queue functions for the main thread. A command's function sits in heap data that Tcl
// hands back on each call and that is freed after the command is deleted. Posted calls travel as
// Tcl events and are checked against the interpreter and the window just before they run. Both
// entry points catch C++ exceptions, which must not unwind through Tcl's C frames.
struct CommandData {
  std::function<Flow(const Args&)> fn;
};

void free_command(char* data) { delete reinterpret_cast<CommandData*>(data); }

// Tcl may delete a command while it runs: the data is freed once it returns.
void delete_command(ClientData data) {
  Tcl_EventuallyFree(data, reinterpret_cast<Tcl_FreeProc*>(free_command));
}

int command_proc(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* cmd = static_cast<CommandData*>(data);
  // Keeps the function alive even when it deletes its own command, as a timer does; the data is
  // then freed by Tcl_Release below.
  Tcl_Preserve(data);
  int code = TCL_OK;
  try {
    Args args;
    args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
    for (int i = 1; i < objc; ++i) args.push_back(detail::text_of(objv[i]));
    const Flow flow = cmd->fn(args);
    // Tcl calls made inside fn may leave a result behind; the command itself returns none.
    Tcl_ResetResult(interp);
    if (flow == Flow::stop) code = TCL_BREAK;
  } catch (const Error& e) {
    Tcl_SetObjResult(interp, detail::new_text(e.what()));
    // Carries the trace of the inner Tcl call over into the new Tcl error.
    if (!e.info().empty())
      Tcl_AppendObjToErrorInfo(interp, detail::new_text("\n    (inner error)\n" + e.info()));
    code = TCL_ERROR;
  } catch (const std::exception& e) {
    Tcl_SetObjResult(interp, detail::new_text(e.what()));
    code = TCL_ERROR;
  } catch (...) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown C++ exception", -1));
    code = TCL_ERROR;
  }
  Tcl_Release(data);
  return code;
}

// Deletes a command when its owner window is destroyed.
struct OwnerWatch {
  Tcl_Interp* interp;
  std::string command;
  Tk_Window window;
};

void owner_event(ClientData data, XEvent* event) {
  // The mask also delivers moves, resizes and maps of the window.
  if (event->type != DestroyNotify) return;
  auto* watch = static_cast<OwnerWatch*>(data);
  Tk_DeleteEventHandler(watch->window, StructureNotifyMask, owner_event, data);
  if (!Tcl_InterpDeleted(watch->interp)) Tcl_DeleteCommand(watch->interp, watch->command.c_str());
  delete watch;
}

}  // namespace

Command make_command(std::function<Flow(const Args&)> fn, std::string_view owner) {
  Tcl_Interp* interp = detail::interp();
  Tk_Window window = nullptr;
  if (!owner.empty()) {
    const std::string path(owner);
    // The owner is looked up before anything is created, so a bad path throws without leaving a
    // command behind.
    window = Tk_NameToWindow(interp, path.c_str(), Tk_MainWindow(interp));
    if (window == nullptr) detail::throw_result(interp, TCL_ERROR);
  }
  std::string name = detail::unique_name("cmd");
  auto* data = new CommandData{std::move(fn)};
  Tcl_CreateObjCommand(interp, name.c_str(), command_proc, data, delete_command);
  if (window != nullptr)
    Tk_CreateEventHandler(window, StructureNotifyMask, owner_event,
                          new OwnerWatch{interp, name, window});
  return Command(std::move(name));
}

void bind(std::string_view widget, std::string_view sequence, const Command& cmd,
          std::initializer_list<std::string_view> fields) {
  List script = {cmd.name()};
  if (fields.size() > 0) {
    std::vector<std::string> words{cmd.name()};
    for (auto f : fields) words.emplace_back(f);
    script = List(words);
  }
  call({"bind", widget, sequence, script});
}

// ---- timer ----

Timer after(int ms, std::function<void()> fn) {
  // The function needs the name of its own command, which is known only once command() returns;
  // the shared string is filled in then.
  auto name = std::make_shared<std::string>();
  Command cmd = command([fn = std::move(fn), name] {
    // Deleted first, so that the command goes even when fn throws; fn itself stays valid until
    // command_proc releases the data.
    Tcl_DeleteCommand(detail::interp(), name->c_str());
    fn();
  });
  *name = cmd.name();
  const std::string id = call({"after", ms, cmd});
  return Timer{id, cmd.name()};
}

void cancel(const Timer& timer) {
  // For a timer that has already run, both steps find nothing and do no harm.
  call({"after", "cancel", timer.id});
  Tcl_DeleteCommand(detail::interp(), timer.command.c_str());
}

// ---- posting ----

namespace detail {
struct PostTarget {
  Tcl_ThreadId thread;
  std::shared_ptr<const bool> alive;
  std::string window;
};
}  // namespace detail

namespace {

struct PostedCall {
  std::function<void()> fn;
  std::shared_ptr<detail::PostTarget> target;
};

// Tcl frees this block as raw memory, without destructors, so the C++ part sits behind a pointer.
struct PostEvent {
  Tcl_Event header;  // first: Tcl frees the event as a Tcl_Event
  PostedCall* call;
};

int run_posted(Tcl_Event* ev, int flags) {
  // Returning 0 leaves the event queued and still owning its call; returning 1 lets Tcl remove it.
  // Ownership is therefore taken only after this test.
  if ((flags & TCL_TIMER_EVENTS) == 0) return 0;
  std::unique_ptr<PostedCall> posted(reinterpret_cast<PostEvent*>(ev)->call);
  const detail::PostTarget& target = *posted->target;
  if (!target.alive || !*target.alive) return 1;
  Tcl_Interp* interp = detail::interp();
  Tk_Window main = Tk_MainWindow(interp);
  if (main == nullptr) {
    Tcl_ResetResult(interp);
    return 1;
  }
  // The path is looked up now, not when the call was posted; a failed lookup leaves an error text
  // to clear.
  if (!target.window.empty() &&
      Tk_NameToWindow(interp, target.window.c_str(), main) == nullptr) {
    Tcl_ResetResult(interp);
    return 1;
  }
  try {
    posted->fn();
  } catch (const Error& e) {
    detail::report_background_error(e.info().empty() ? std::string(e.what()) : e.info());
  } catch (const std::exception& e) {
    detail::report_background_error(e.what());
  } catch (...) {
    detail::report_background_error("unknown C++ exception");
  }
  return 1;
}

}  // namespace

Poster poster(std::string_view window) {
  (void)detail::interp();  // only while the toolkit runs
  Poster p;
  p.target_ = std::make_shared<detail::PostTarget>(
      detail::PostTarget{detail::main_thread(), detail::alive(), std::string(window)});
  return p;
}

void Poster::operator()(std::function<void()> fn) const {
  if (!target_) return;
  // Tcl frees a served event itself, so the memory must come from its own allocator.
  auto* ev = reinterpret_cast<PostEvent*>(Tcl_Alloc(sizeof(PostEvent)));
  ev->header.proc = run_posted;
  ev->header.nextPtr = nullptr;
  ev->call = new PostedCall{std::move(fn), target_};
  Tcl_ThreadQueueEvent(target_->thread, &ev->header, TCL_QUEUE_TAIL);
  Tcl_ThreadAlert(target_->thread);
}

}  // namespace tk
