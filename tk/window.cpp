// Window placement, list boxes and the toolkit's dialogs.

#include <vector>

#include "tk/detail.h"
#include "tk/tk.h"

namespace tk {

namespace {
// Halves rounding down, where plain division would round toward zero: 5 gives 2, -5 gives -3.
int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
}  // namespace

// The plus sign stays in front of a negative offset. A window 1200 wide on a screen 1000 wide gets
// "+-100", which Tk counts from the left edge; "-100" would count from the right.
std::string centered_position(int w, int h, int sw, int sh) {
  return "+" + std::to_string(floor_half(sw - w)) + "+" + std::to_string(floor_half(sh - h));
}

// Outside Windows a grab can fail because the window is not on screen yet. A failure on a mapped
// window has another cause and is rethrown; otherwise the grab is put off until the window is
// mapped.
void set_grab(std::string_view window) {
#ifdef _WIN32
  call({"grab", "set", window});
#else
  try {
    call({"grab", "set", window});
    return;
  } catch (const Error&) {
    if (call({"winfo", "ismapped", window}) == "1") throw;
  }
  // The window's children report <Map> through its binding too.
  const std::string top(window);
  const Command on_map = command(
      [top](const Args& a) {
        if (a.empty() || a[0] != top) return;
        // The binding goes first, so a later unmap and map does not grab again.
        call({"bind", top, "<Map>", ""});
        call({"grab", "set", top});
      },
      top);
  bind(top, "<Map>", on_map, {"%W"});
#endif
}

void center_window(std::string_view window) {
  // Lets Tk finish pending layout; a window just built would otherwise still report a size of 1 by
  // 1.
  call({"update", "idletasks"});
  const int w = std::stoi(call({"winfo", "width", window}));
  const int h = std::stoi(call({"winfo", "height", window}));
  const int sw = std::stoi(call({"winfo", "screenwidth", window}));
  const int sh = std::stoi(call({"winfo", "screenheight", window}));
  call({"wm", "geometry", window, centered_position(w, h, sw, sh)});
}

namespace {

// The list variable of `listbox`, given to it on first use.
std::string list_variable(std::string_view listbox) {
  std::string name = call({listbox, "cget", "-listvariable"});
  if (name.empty()) {
    name = detail::unique_name("rows");
    call({listbox, "configure", "-listvariable", name});
  }
  return name;
}

}  // namespace

void listbox_set(std::string_view listbox, std::size_t count,
                 const std::function<std::string_view(std::size_t)>& row) {
  const std::string var = list_variable(listbox);
  Tcl_Interp* interp = detail::interp();
  const auto assign = [&](Tcl_Obj* list) {
    if (Tcl_SetVar2Ex(interp, var.c_str(), nullptr, list, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) ==
        nullptr)
      detail::throw_result(interp, TCL_ERROR);
  };
  // The old rows go before the new ones are made.
  if (count > 0 && call({listbox, "size"}) != "0") assign(Tcl_NewListObj(0, nullptr));
  std::vector<Tcl_Obj*> items(count);
  for (std::size_t i = 0; i < count; ++i) items[i] = detail::new_text(row(i));
  Tcl_Obj* list = Tcl_NewListObj(static_cast<int>(count), items.data());
  items = {};
  // One assignment: the list box takes the list object whole and measures
  // its rows once, when it next draws.
  assign(list);
  // A list variable keeps the selection, the active row and the view; the
  // list is left as deleting every row and appending the new ones leaves it.
  call({listbox, "selection", "clear", 0, "end"});
  call({listbox, "activate", "end"});
  call({listbox, "selection", "anchor", "end"});
  call({listbox, "yview", 0});
}

void listbox_set(std::string_view listbox, std::span<const std::string> rows) {
  listbox_set(listbox, rows.size(), [&rows](std::size_t i) { return std::string_view(rows[i]); });
}

void listbox_clear(std::string_view listbox) { listbox_set(listbox, 0, {}); }

// Each row is a word of its own in one insert command, so blanks or braces in a row do not split
// it. The three extra places are for the listbox, "insert" and "end".
void listbox_append(std::string_view listbox, const std::vector<std::string>& rows) {
  if (rows.empty()) return;
  std::vector<Arg> words;
  words.reserve(rows.size() + 3);
  words.emplace_back(listbox);
  words.emplace_back("insert");
  words.emplace_back("end");
  for (const auto& r : rows) words.emplace_back(r);
  call(words);
}

std::vector<std::string> listbox_rows(std::string_view listbox) {
  return call_list({listbox, "get", 0, "end"});
}

// The parent option is left out when empty, since Tk rejects an empty window path.
std::string message_box(std::string_view icon, std::string_view type, std::string_view title,
                        std::string_view message, std::string_view parent) {
  if (parent.empty())
    return call({"tk_messageBox", "-icon", icon, "-type", type, "-title", title, "-message", message});
  return call({"tk_messageBox", "-icon", icon, "-type", type, "-title", title, "-message", message,
               "-parent", parent});
}

void show_info(std::string_view title, std::string_view message, std::string_view parent) {
  message_box("info", "ok", title, message, parent);
}
void show_warning(std::string_view title, std::string_view message, std::string_view parent) {
  message_box("warning", "ok", title, message, parent);
}
void show_error(std::string_view title, std::string_view message, std::string_view parent) {
  message_box("error", "ok", title, message, parent);
}
bool ask_yes_no(std::string_view title, std::string_view message, std::string_view parent) {
  return message_box("question", "yesno", title, message, parent) == "yes";
}

// Tk returns an empty string when the user cancels.
std::string choose_directory(std::string_view title) {
  return call({"tk_chooseDirectory", "-title", title});
}

}  // namespace tk
