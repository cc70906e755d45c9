// The preview of new names in the right list.

#include <string>
#include <vector>

#include "app/engine/naming.h"
#include "app/sorvella.h"

void Sorvella::_on_rule_changed() {
  if (!original_files.empty()) _preview_rename();
}

void Sorvella::_preview_rename() {
  if (original_files.empty()) {
    tk::show_info("提示", "请先选择文件夹并刷新文件列表。");
    return;
  }

  naming::Options o;
  o.rule_clean_junk = rule_clean_junk.get();
  o.rule_remove_number = rule_remove_number.get();
  o.rule_remove_brackets = rule_remove_brackets.get();
  o.rule_artist_title = rule_artist_title.get();
  o.rule_title_artist = rule_title_artist.get();
  o.rule_add_number = rule_add_number.get();
  o.rule_detect_language = rule_detect_language.get();
  o.rule_insert_char = rule_insert_char.get();
  o.rule_remove_text = rule_remove_text.get();
  o.rule_replace_text = rule_replace_text.get();

  rename_map = {};
  tk::listbox_clear(right_listbox);

  // Nothing can change the fields during a run, so each is read once. An
  // integer field that does not read ends the run here with its error (no
  // message box), the map and the right list left empty.
  if (o.rule_add_number) {
    o.number_position = number_position.get();
    // The start is read only when one of the two number steps applies.
    if (o.number_position == naming::NUMBER_FRONT || o.number_position == naming::NUMBER_BACK)
      o.start_num = start_num_var.value();
  }
  if (o.rule_insert_char) {
    o.insert_pos = insert_pos_var.value();
    o.insert_text = insert_text.get();
  }
  if (o.rule_remove_text) o.remove_text = remove_text.get();
  if (o.rule_replace_text) {
    o.replace_from = replace_from.get();
    o.replace_to = replace_to.get();
  }

  naming::Preview preview = naming::preview(original_files, o);
  rename_map = confirm_plan::RenameMap::viewing(original_files, std::move(preview.names));
  tk::listbox_set(right_listbox, rename_map.names());
  tk::call({status_label, "configure", "-text", preview.status});
}
