#pragma once
// Shared helpers of the window tests: the main object with counted handlers,
// event pumping and widget queries.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/sorvella.h"
#include "platform/fs.h"
#include "tk/tk.h"

namespace ui_test {

// The main object whose widget handlers only count their calls.
class CountingSorvella : public Sorvella {
 public:
  std::map<std::string, int> calls;
  // insert_text as _on_rule_changed saw it, per call.
  std::vector<std::string> insert_text_seen;

  void _show_about() override { ++calls["_show_about"]; }
  void _auto_check_update() override { ++calls["_auto_check_update"]; }
  void _browse_folder() override { ++calls["_browse_folder"]; }
  void _on_ext_changed() override { ++calls["_on_ext_changed"]; }
  void _refresh_file_list() override { ++calls["_refresh_file_list"]; }
  void _on_rule_changed() override {
    ++calls["_on_rule_changed"];
    insert_text_seen.push_back(insert_text.get());
  }
  void _preview_rename() override { ++calls["_preview_rename"]; }
  void _confirm_rename() override { ++calls["_confirm_rename"]; }
};

inline void start_environment() { tk::set_library_environment(platform::program_folder()); }

inline void pump() { tk::call({"update"}); }

using IconSizes = std::vector<std::pair<unsigned long, unsigned long>>;

// Width and height of each image of the window manager icon (_NET_WM_ICON)
// of a top-level window; empty when it has none.
IconSizes window_icon_sizes(const std::string& window);

// A press and release of the first mouse button in the middle of `widget`
// through the X server's test extension, the toolkit's events run meanwhile.
void real_click(const std::string& widget);
// `notches` turns of the mouse wheel with the pointer in the middle of
// `widget`, as an X server reports a wheel: a press and release of button 4
// (a notch away from the user) or 5 (towards the user) per notch.
void real_wheel(const std::string& widget, unsigned button, int notches);

inline std::string cget(const std::string& w, const std::string& option) {
  return tk::call({w, "cget", option});
}

// `grid info` or `pack info` as option -> value.
inline std::map<std::string, std::string> manager_info(const std::string& manager,
                                                       const std::string& w) {
  auto items = tk::call_list({manager, "info", w});
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) out[items[i]] = items[i + 1];
  return out;
}

inline std::vector<std::string> children(const std::string& w) {
  return tk::call_list({"winfo", "children", w});
}

// The widgets below `top` (depth first, in creation order) whose -text is `text`.
inline std::vector<std::string> find_by_text(const std::string& text, const std::string& top = ".") {
  std::vector<std::string> out;
  for (const auto& c : children(top)) {
    try {
      if (cget(c, "-text") == text) out.push_back(c);
    } catch (const tk::Error&) {
    }
    for (auto& d : find_by_text(text, c)) out.push_back(d);
  }
  return out;
}

inline std::string by_text(const std::string& text) {
  auto found = find_by_text(text);
  if (found.size() != 1) {
    ADD_FAILURE() << "widgets with text \"" << text << "\": " << found.size();
    return "";
  }
  return found[0];
}

// Key press and release on a widget that holds the focus.
inline void type_key(const std::string& w, const std::string& keysym) {
  tk::call({"focus", "-force", w});
  pump();
  tk::call({"event", "generate", w, "<KeyPress>", "-keysym", keysym});
  tk::call({"event", "generate", w, "<KeyRelease>", "-keysym", keysym});
  pump();
}

}  // namespace ui_test
