// The confirmation: checks, question, renames on disk, report, rescan.

#include "app/engine/confirm_plan.h"
#include "app/sorvella.h"
#include "platform/fs.h"

// Takes the stored preview through one confirmation. Every step but ask ends after a single
// message box, and a refused question ends before any rename. Otherwise the report is shown and
// the list refreshed, even if some entries failed.
void Sorvella::_confirm_rename() {
  const confirm_plan::Plan plan = confirm_plan::plan(rename_map);
  switch (plan.step) {
    case confirm_plan::Step::nothing_previewed:
    case confirm_plan::Step::nothing_to_change:
      tk::show_info(plan.title, plan.text);
      return;
    case confirm_plan::Step::duplicates:
      tk::show_warning(plan.title, plan.text);
      return;
    case confirm_plan::Step::ask:
      break;
  }
  if (!tk::ask_yes_no(plan.title, plan.text)) return;

  const confirm_plan::Outcome outcome = confirm_plan::rename_all(platform::system_fs(), plan.changes);
  tk::show_info(confirm_plan::kReportTitle, confirm_plan::report_text(outcome));
  _refresh_file_list();
}
