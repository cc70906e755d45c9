// The main object: start of the toolkit, construction of the main window,
// centring and the main loop.

#include "app/sorvella.h"

#include "platform/fs.h"
#include "platform/paths.h"

namespace {

// Builds the main window and hands control to the toolkit. The constructor sets the window's
// limits, gives the option variables their start values, and only then calls _build_ui and centres
// the result; run() enters the event loop afterwards. The icon and the logo are looked up in the
// program folder and left out when absent.
std::string in_program_folder(std::string_view name) {
  return paths::native::join(platform::program_folder(), name);
}

}  // namespace

Sorvella::Sorvella() : root(platform::program_folder()) {
  tk::use_platform_fonts();
  tk::call({"wm", "title", root, DISPLAY_NAME});
  tk::call({"wm", "geometry", root, "1100x680"});
  tk::call({"wm", "resizable", root, 1, 1});
  tk::call({"wm", "minsize", root, 1000, 550});

  const std::string icon = _icon_path();
  if (platform::exists(icon)) tk::set_window_icon(root.path(), icon);

  logo_image.reset();
  const std::string logo = in_program_folder("ico.png");
  if (platform::exists(logo)) logo_image = tk::Photo::from_file(logo, 32, 32);

  folder_path = tk::StringVar("");
  ext_vars.clear();
  rename_map = {};
  original_files.clear();
  rule_artist_title = tk::BoolVar(false);
  rule_title_artist = tk::BoolVar(false);
  rule_remove_brackets = tk::BoolVar(false);
  rule_remove_number = tk::BoolVar(false);
  rule_add_number = tk::BoolVar(false);
  rule_detect_language = tk::BoolVar(false);
  rule_clean_junk = tk::BoolVar(false);
  include_subfolders = tk::BoolVar(false);
  start_num_var = tk::IntVar(1);
  number_position = tk::StringVar("前面");
  rule_insert_char = tk::BoolVar(false);
  insert_text = tk::StringVar("国漫");
  insert_pos_var = tk::IntVar(3);
  rule_remove_text = tk::BoolVar(false);
  remove_text = tk::StringVar("国漫");
  rule_replace_text = tk::BoolVar(false);
  replace_from = tk::StringVar("国漫");
  replace_to = tk::StringVar("动漫");

  _build_ui();
  _center_window();
  _update_check_in_progress = false;
  tk::after(3000, [this] { _auto_check_update(); });
}

Sorvella::~Sorvella() = default;

std::string Sorvella::_icon_path() const { return in_program_folder("logo.ico"); }

void Sorvella::_center_window() { tk::center_window(root.path()); }

void Sorvella::run() { tk::mainloop(); }
