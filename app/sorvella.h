#pragma once
// The main class: class constants, the pure name functions, and (toolkit side)
// the main window with its option state and event handlers.

#include <array>
#include <string>
#include <string_view>
#include <optional>
#include <utility>
#include <vector>

#include "app/engine/confirm_plan.h"
#include "tk/tk.h"
#include "update/update_info.h"

// Options of _apply_rename_rules; always named, never positional:
//   Sorvella::_apply_rename_rules(stem, {.clean_junk = true, .remove_number = true})
struct RenameRuleOptions {
  bool clean_junk = false;
  bool remove_number = false;
  bool remove_brackets = false;
  bool artist_title = false;
  bool title_artist = false;
};

class Sorvella {
 public:
  // ---- class constants ----
  static constexpr std::string_view VERSION = "1.0.4";
  static constexpr std::string_view UPDATE_PATH = "/api/auth.php?action=check_update";
  static constexpr std::string_view APP_NAME = "Sorvella";
  static constexpr std::string_view DISPLAY_NAME = "Sorvella工具";
  // The one-line copyright notice of the main window and the About window.
  static constexpr std::string_view COPYRIGHT_NOTICE = "© 2026 Sorvella 版权所有";
  static constexpr std::array<std::string_view, 7> SUPPORTED_EXTS = {
      "mov", "mpeg", "mkv", "vob", "mp4", "avi", "mpg"};
  static constexpr std::array<std::string_view, 16> LANGUAGE_KEYWORDS = {
      "闽南语", "閩南語", "客家话", "客家話", "粤语", "粵語", "国语", "國語",
      "英语",   "英語",   "日语",   "日語",   "韩语", "韓語", "台语", "臺語"};
  // Built from resources/license_agreement.txt; defined in app/about.cpp.
  static const std::string_view LICENSE_AGREEMENT;

  // ---- operations; the static name functions (app/engine) need no main
  // object, the others the toolkit (app/, update/ui/) ----
  static std::string _api_base();
  static std::string _home_url();
  // Starts the toolkit and builds the main window; throws when that fails.
  Sorvella();
  virtual ~Sorvella();
  Sorvella(const Sorvella&) = delete;
  Sorvella& operator=(const Sorvella&) = delete;
  void _build_ui();
  std::string _icon_path() const;
  // The handlers that widgets call are virtual, so a test can count them.
  virtual void _show_about();
  void _show_license_dialog(const tk::Widget& parent);
  void _center_window();
  virtual void _auto_check_update();
  void _manual_check_update();
  void _on_check_finished(std::optional<UpdateInfo> info);
  std::optional<UpdateInfo> _do_check_update();
  void _show_update_dialog(const UpdateInfo& info);
  virtual void _browse_folder();
  virtual void _on_ext_changed();
  virtual void _refresh_file_list();
  virtual void _on_rule_changed();
  static std::string _apply_rename_rules(std::string_view filename_no_ext,
                                         const RenameRuleOptions& options = {});
  static std::string _extract_language(std::string_view original_name);
  static std::string _detect_language(std::string_view text);
  virtual void _preview_rename();
  virtual void _confirm_rename();
  // Runs the main loop until the main window is destroyed or tk::quit().
  void run();

  // Coupled scrolling of the two name lists.
  void _on_scroll(const tk::Args& args);
  void _on_listbox_scroll(const tk::Args& args);
  tk::Flow _on_mousewheel(const tk::Args& event);

  // ---- fields, in the order the constructor creates them ----
  tk::Root root;
  std::optional<tk::Photo> logo_image;
  tk::StringVar folder_path;
  // Extension (lower case, no dot) to its check box's variable, in the order
  // of SUPPORTED_EXTS.
  std::vector<std::pair<std::string, tk::BoolVar>> ext_vars;
  std::vector<std::string> original_files;
  // Full path to new file name, in list order (the paths are those of
  // original_files, so each key stands once; the preview's map views them).
  confirm_plan::RenameMap rename_map;
  tk::BoolVar rule_artist_title;
  tk::BoolVar rule_title_artist;
  tk::BoolVar rule_remove_brackets;
  tk::BoolVar rule_remove_number;
  tk::BoolVar rule_add_number;
  tk::BoolVar rule_detect_language;
  tk::BoolVar rule_clean_junk;
  tk::BoolVar include_subfolders;
  tk::IntVar start_num_var;
  tk::StringVar number_position;
  tk::BoolVar rule_insert_char;
  tk::StringVar insert_text;
  tk::IntVar insert_pos_var;
  tk::BoolVar rule_remove_text;
  tk::StringVar remove_text;
  tk::BoolVar rule_replace_text;
  tk::StringVar replace_from;
  tk::StringVar replace_to;
  tk::Widget folder_entry, cb_subfolders, cb_clean_junk, cb_artist_title, cb_title_artist,
      cb_remove_brackets, cb_detect_language, cb_remove_number, cb_add_number, start_num_frame,
      start_num_spin, num_pos_combo, cb_insert_char, insert_char_frame, insert_text_entry,
      insert_pos_spin, cb_remove_text, remove_char_frame, remove_text_entry, cb_replace_text,
      replace_char_frame, replace_from_entry, replace_to_entry, left_listbox, right_listbox,
      status_label;
  bool _update_check_in_progress = false;

 private:
  // The scroll bars that _on_listbox_scroll sets.
  tk::Widget left_scroll, right_scroll;
};
