// The main window: layout, bindings and the coupled scrolling of the lists.

#include <cmath>
#include <cstdlib>

#include "app/sorvella.h"

namespace {

using tk::call;
using tk::List;

// A Tk font description is a list of family and size. Building it as a list keeps the family name,
// which contains a space, as one element.
List yahei(int size) { return List{"Microsoft YaHei", size}; }

// Changes ASCII letters alone, whatever the locale; all other bytes pass through, so UTF-8 text
// stays intact.
std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Widgets packed to the left line up in the order of the calls, so moving a call moves its widget
// on screen. padx is one number for both sides or a list of left and right.
void pack_left(const tk::Widget& w, const tk::Arg& padx) {
  call({"pack", w, "-side", "left", "-padx", padx});
}

}  // namespace

void Sorvella::_build_ui() {
  const tk::Command browse = tk::command([this] { _browse_folder(); });
  const tk::Command ext_changed = tk::command([this] { _on_ext_changed(); });
  const tk::Command refresh = tk::command([this] { _refresh_file_list(); });
  const tk::Command about = tk::command([this] { _show_about(); });
  const tk::Command rule_changed = tk::command([this] { _on_rule_changed(); });
  const tk::Command preview = tk::command([this] { _preview_rename(); });
  const tk::Command confirm = tk::command([this] { _confirm_rename(); });

  call({"grid", "columnconfigure", root, 0, "-weight", 1});
  call({"grid", "rowconfigure", root, 2, "-weight", 1});

  // Top bar: folder, file types, About.
  const tk::Widget row0 = ".row0";
  call({"ttk::frame", row0});
  call({"grid", row0, "-row", 0, "-column", 0, "-sticky", "ew", "-padx", 10, "-pady", List{10, 5}});

  call({"ttk::label", row0 + ".folder_label", "-text", "文件夹:"});
  call({"grid", row0 + ".folder_label", "-row", 0, "-column", 0, "-sticky", "w"});
  folder_entry = row0 + ".folder";
  call({"ttk::entry", folder_entry, "-textvariable", folder_path});
  call({"grid", folder_entry, "-row", 0, "-column", 1, "-sticky", "ew", "-padx", List{5, 5}});
  call({"ttk::button", row0 + ".browse", "-text", "浏览...", "-command", browse});
  call({"grid", row0 + ".browse", "-row", 0, "-column", 2, "-sticky", "e", "-padx", List{0, 15}});
  call({"ttk::label", row0 + ".types_label", "-text", "文件类型:"});
  call({"grid", row0 + ".types_label", "-row", 0, "-column", 3, "-sticky", "e", "-padx", List{0, 5}});
  int column = 4;
  for (std::string_view ext : SUPPORTED_EXTS) {
    tk::BoolVar var(true);
    const tk::Widget cb = row0 + ".ext_" + std::string(ext);
    call({"ttk::checkbutton", cb, "-text", upper_ascii(ext), "-variable", var, "-command", ext_changed});
    call({"grid", cb, "-row", 0, "-column", column++, "-padx", 2});
    ext_vars.emplace_back(std::string(ext), std::move(var));
  }
  cb_subfolders = row0 + ".subfolders";
  call({"ttk::checkbutton", cb_subfolders, "-text", "包含子文件夹", "-variable", include_subfolders,
        "-command", refresh});
  call({"grid", cb_subfolders, "-row", 0, "-column", 11, "-padx", List{5, 2}});
  call({"ttk::button", row0 + ".refresh", "-text", "刷新", "-command", refresh});
  call({"grid", row0 + ".refresh", "-row", 0, "-column", 12, "-padx", List{10, 0}});
  const tk::Widget about_btn = row0 + ".about";
  call({"ttk::label", about_btn, "-text", "关于", "-foreground", "blue", "-cursor", "hand2", "-font",
        yahei(9)});
  call({"grid", about_btn, "-row", 0, "-column", 13, "-sticky", "e", "-padx", List{10, 0}});
  tk::bind(about_btn, "<Button-1>", about);
  call({"grid", "columnconfigure", row0, 1, "-weight", 1});
  call({"grid", "columnconfigure", row0, 11, "-weight", 1});

  // Rule options, two lines packed from the left.
  const tk::Widget row1 = ".row1";
  call({"ttk::frame", row1});
  call({"grid", row1, "-row", 1, "-column", 0, "-sticky", "ew", "-padx", 10, "-pady", List{5, 5}});
  const tk::Widget row1_a = row1 + ".a";
  call({"ttk::frame", row1_a});
  call({"grid", row1_a, "-row", 0, "-column", 0, "-sticky", "ew"});

  call({"ttk::label", row1_a + ".title", "-text", "整理规则:"});
  pack_left(row1_a + ".title", List{0, 5});
  const auto rule_box = [&](tk::Widget& field, const tk::Widget& path, std::string_view text,
                            const tk::BoolVar& var) {
    field = path;
    call({"ttk::checkbutton", path, "-text", text, "-variable", var, "-command", rule_changed});
    pack_left(path, 3);
  };
  rule_box(cb_clean_junk, row1_a + ".clean_junk", "清理杂乱字符", rule_clean_junk);
  rule_box(cb_artist_title, row1_a + ".artist_title", "格式化为: 歌手 - 歌名", rule_artist_title);
  rule_box(cb_title_artist, row1_a + ".title_artist", "格式化为: 歌名 - 歌手", rule_title_artist);
  rule_box(cb_remove_brackets, row1_a + ".remove_brackets", "移除所有括号内容", rule_remove_brackets);
  rule_box(cb_detect_language, row1_a + ".detect_language", "检测语种", rule_detect_language);
  rule_box(cb_remove_number, row1_a + ".remove_number", "移除编号", rule_remove_number);
  rule_box(cb_add_number, row1_a + ".add_number", "添加编号", rule_add_number);

  start_num_frame = row1_a + ".start_num";
  call({"ttk::frame", start_num_frame});
  call({"ttk::label", start_num_frame + ".label", "-text", "起始编号:"});
  pack_left(start_num_frame + ".label", List{10, 3});
  start_num_spin = start_num_frame + ".spin";
  call({"ttk::spinbox", start_num_spin, "-from", 1, "-to", 99999999, "-textvariable", start_num_var,
        "-width", 6, "-command", rule_changed});
  pack_left(start_num_spin, 0);
  call({"ttk::label", start_num_frame + ".pos_label", "-text", "位置:"});
  pack_left(start_num_frame + ".pos_label", List{8, 3});
  num_pos_combo = start_num_frame + ".pos";
  call({"ttk::combobox", num_pos_combo, "-textvariable", number_position, "-values",
        List{"前面", "后面"}, "-state", "readonly", "-width", 4});
  pack_left(num_pos_combo, 0);
  tk::bind(num_pos_combo, "<<ComboboxSelected>>", rule_changed);
  pack_left(start_num_frame, 0);

  const tk::Widget row1_b = row1 + ".b";
  call({"ttk::frame", row1_b});
  call({"grid", row1_b, "-row", 1, "-column", 0, "-sticky", "ew", "-pady", List{6, 0}});

  const auto text_entry = [&](tk::Widget& field, const tk::Widget& path, const tk::StringVar& var,
                              int width) {
    field = path;
    call({"ttk::entry", path, "-textvariable", var, "-width", width});
    pack_left(path, 0);
    tk::bind(path, "<KeyRelease>", rule_changed);
  };
  const auto label = [&](const tk::Widget& path, std::string_view text, const tk::Arg& padx) {
    call({"ttk::label", path, "-text", text});
    pack_left(path, padx);
  };

  rule_box(cb_insert_char, row1_b + ".insert_char", "插入字符", rule_insert_char);
  insert_char_frame = row1_b + ".insert";
  call({"ttk::frame", insert_char_frame});
  label(insert_char_frame + ".label", "插入字符:", List{2, 3});
  text_entry(insert_text_entry, insert_char_frame + ".text", insert_text, 10);
  label(insert_char_frame + ".pos_label", "位置(第N个字符后):", List{6, 3});
  insert_pos_spin = insert_char_frame + ".pos";
  call({"ttk::spinbox", insert_pos_spin, "-from", 0, "-to", 999999, "-textvariable", insert_pos_var,
        "-width", 5, "-command", rule_changed});
  pack_left(insert_pos_spin, 0);
  tk::bind(insert_pos_spin, "<KeyRelease>", rule_changed);
  pack_left(insert_char_frame, List{0, 15});

  rule_box(cb_remove_text, row1_b + ".remove_text", "删除字符", rule_remove_text);
  remove_char_frame = row1_b + ".remove";
  call({"ttk::frame", remove_char_frame});
  label(remove_char_frame + ".label", "删除字符:", List{2, 3});
  text_entry(remove_text_entry, remove_char_frame + ".text", remove_text, 12);
  pack_left(remove_char_frame, List{0, 15});

  rule_box(cb_replace_text, row1_b + ".replace_text", "替换字符", rule_replace_text);
  replace_char_frame = row1_b + ".replace";
  call({"ttk::frame", replace_char_frame});
  label(replace_char_frame + ".from_label", "原字符:", List{2, 3});
  text_entry(replace_from_entry, replace_char_frame + ".from", replace_from, 10);
  label(replace_char_frame + ".arrow", "→", List{6, 3});
  label(replace_char_frame + ".to_label", "新字符:", List{2, 3});
  text_entry(replace_to_entry, replace_char_frame + ".to", replace_to, 10);
  pack_left(replace_char_frame, 0);

  // Name lists side by side.
  const tk::Widget paned = ".paned";
  call({"ttk::panedwindow", paned, "-orient", "horizontal"});
  call({"grid", paned, "-row", 2, "-column", 0, "-sticky", "nsew", "-padx", 10, "-pady", List{0, 5}});
  const auto name_list = [&](const tk::Widget& frame, std::string_view title, tk::Widget& listbox,
                             tk::Widget& scroll) {
    call({"ttk::labelframe", frame, "-text", title});
    call({paned, "add", frame, "-weight", 1});
    call({"grid", "columnconfigure", frame, 0, "-weight", 1});
    call({"grid", "rowconfigure", frame, 0, "-weight", 1});
    listbox = frame + ".list";
    call({"listbox", listbox, "-selectmode", "extended", "-font", yahei(10), "-exportselection", 0});
    call({"grid", listbox, "-row", 0, "-column", 0, "-sticky", "nsew"});
    scroll = frame + ".scroll";
    call({"ttk::scrollbar", scroll, "-orient", "vertical"});
    call({"grid", scroll, "-row", 0, "-column", 1, "-sticky", "ns"});
  };
  name_list(paned + ".left", "原始文件名", left_listbox, left_scroll);
  name_list(paned + ".right", "修改后文件名预览", right_listbox, right_scroll);

  const tk::Command on_scroll = tk::command([this](const tk::Args& a) { _on_scroll(a); });
  const tk::Command on_listbox_scroll =
      tk::command([this](const tk::Args& a) { _on_listbox_scroll(a); });
  const tk::Command on_wheel =
      tk::command([this](const tk::Args& a) -> tk::Flow { return _on_mousewheel(a); });
  for (const auto& [listbox, scroll] :
       {std::pair{left_listbox, left_scroll}, std::pair{right_listbox, right_scroll}}) {
    call({scroll, "configure", "-command", on_scroll});
    call({listbox, "configure", "-yscrollcommand", on_listbox_scroll});
    tk::bind_wheel(listbox, on_wheel);
  }

  // Status bar with the two actions.
  const tk::Widget row3 = ".row3";
  call({"ttk::frame", row3});
  call({"grid", row3, "-row", 3, "-column", 0, "-sticky", "ew", "-padx", 10, "-pady", List{5, 10}});
  call({"grid", "columnconfigure", row3, 0, "-weight", 1});
  status_label = row3 + ".status";
  call({"ttk::label", status_label, "-text", "就绪"});
  call({"grid", status_label, "-row", 0, "-column", 0, "-sticky", "w"});
  call({"ttk::button", row3 + ".preview", "-text", "预览修改", "-width", 15, "-command", preview});
  call({"grid", row3 + ".preview", "-row", 0, "-column", 3, "-padx", List{5, 5}});
  call({"ttk::button", row3 + ".confirm", "-text", "确认修改", "-width", 15, "-command", confirm});
  call({"grid", row3 + ".confirm", "-row", 0, "-column", 4, "-padx", List{0, 0}});

  const tk::Widget copyright_label = ".copyright";
  call({"ttk::label", copyright_label, "-text", COPYRIGHT_NOTICE, "-foreground", "gray",
        "-font", yahei(8)});
  call({"grid", copyright_label, "-row", 4, "-column", 0, "-sticky", "e", "-padx", 10, "-pady",
        List{0, 3}});
}

// Repeats the scrollbar's request on both lists. With lists of equal length the same fraction or
// step shows the same rows, so a name stays beside its preview.
void Sorvella::_on_scroll(const tk::Args& args) {
  for (const tk::Widget* lb : {&left_listbox, &right_listbox}) {
    std::vector<tk::Arg> words{*lb, "yview"};
    // Each argument stays a word of its own, giving for example: left list, yview, moveto, 0.25.
    // Joined into one word, Tk would not recognise the subcommand.
    for (const auto& a : args) words.emplace_back(a);
    tk::call(words);
  }
}

// Gives both scrollbars the position reported by one list. Setting a scrollbar does not run its
// -command, so this does not lead back into _on_scroll().
void Sorvella::_on_listbox_scroll(const tk::Args& args) {
  for (const tk::Widget* sb : {&left_scroll, &right_scroll}) {
    std::vector<tk::Arg> words{*sb, "set"};
    for (const auto& a : args) words.emplace_back(a);
    tk::call(words);
  }
}

tk::Flow Sorvella::_on_mousewheel(const tk::Args& event) {
  // Without an argument the delta counts as 0, and the lists stay where they are.
  const double delta = event.empty() ? 0.0 : std::strtod(event[0].c_str(), nullptr);
  // One wheel notch is 120, and a positive delta means turning away from the user, so the sign is
  // flipped: 120 gives -1, one row up, and -240 gives 2 rows down. Fractions are cut toward zero,
  // so -180 gives 1.
  const long n = static_cast<long>(std::trunc(-1 * (delta / 120.0)));
  tk::call({left_listbox, "yview", "scroll", n, "units"});
  tk::call({right_listbox, "yview", "scroll", n, "units"});
  // Ends the event here. Otherwise the listbox's built-in wheel binding would scroll the list
  // under the pointer a second time and the two lists would drift apart.
  return tk::Flow::stop;
}
