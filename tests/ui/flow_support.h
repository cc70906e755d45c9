#pragma once
// Helpers of the rename-workflow tests: the real main object on a fixture
// folder, scripted message boxes and folder chooser, and what the window
// shows.

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/platform/temp_tree.h"
#include "tests/ui/ui_support.h"

namespace flow_test {

using Rows = std::vector<std::string>;

// The main object as the program builds it, without the timed update check.
class FlowSorvella : public Sorvella {
 public:
  void _auto_check_update() override {}
};

// tk_messageBox and tk_chooseDirectory replaced by recorders that answer
// from a script: message boxes "ok" unless told otherwise (a question with
// no scripted answer fails the test and says "no"), the chooser "" (cancel).
class Dialogs {
 public:
  struct Call {
    std::string proc;                            // tk_messageBox or tk_chooseDirectory
    std::vector<std::string> args;               // as passed
    std::map<std::string, std::string> options;  // the same as option -> value
    std::string option(const std::string& name) const {
      auto it = options.find(name);
      return it == options.end() ? std::string() : it->second;
    }
  };

  Dialogs() : recorder_(tk::command([this](const tk::Args& a) { record(a); })) {
    tk::call({"interp", "alias", "", "::flow_dialog", "", recorder_.name()});
    tk::call({"proc", "::tk_messageBox", "args",
              "::flow_dialog tk_messageBox {*}$args; return $::flow_answer"});
    tk::call({"proc", "::tk_chooseDirectory", "args",
              "::flow_dialog tk_chooseDirectory {*}$args; return $::flow_answer"});
  }

  std::deque<std::string> answers;         // for questions, in order
  std::deque<std::string> chosen_folders;  // for the chooser, in order
  std::vector<Call> calls;
  // Runs while a box is open, before it returns.
  std::function<void(const Call&)> while_open;

  std::vector<Call> boxes() const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.proc == "tk_messageBox") out.push_back(c);
    return out;
  }

 private:
  void record(const tk::Args& a) {
    Call c;
    c.proc = a.empty() ? "" : a[0];
    c.args.assign(a.begin() + (a.empty() ? 0 : 1), a.end());
    for (std::size_t i = 0; i + 1 < c.args.size(); i += 2) c.options[c.args[i]] = c.args[i + 1];
    std::string answer;
    if (c.proc == "tk_chooseDirectory") {
      if (!chosen_folders.empty()) {
        answer = chosen_folders.front();
        chosen_folders.pop_front();
      }
    } else if (c.option("-type") == "yesno") {
      if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << c.option("-message");
        answer = "no";
      } else {
        answer = answers.front();
        answers.pop_front();
      }
    } else {
      answer = "ok";
    }
    calls.push_back(c);
    if (while_open) while_open(calls.back());
    tk::call({"set", "::flow_answer", answer});
  }

  tk::Command recorder_;
};

// File-system checks of the running process see the given rights, also
// when the tests run as root (whose rights would pass every check).
class AsNobody {
 public:
  AsNobody() {
    if (::geteuid() == 0) {
      ::setfsgid(65534);
      ::setfsuid(65534);
      active_ = true;
    }
  }
  ~AsNobody() {
    if (active_) {
      ::setfsuid(0);
      ::setfsgid(0);
    }
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

 private:
  bool active_ = false;
};

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing a broken name could run may reach the real home folder.
    ::setenv("HOME", tree.root().c_str(), 1);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(tree.root());
    ::chmod(tree.root().c_str(), 0755);
    ui_test::start_environment();
    app = std::make_unique<FlowSorvella>();
    dialogs = std::make_unique<Dialogs>();
    ui_test::pump();
    browse_button = ui_test::by_text("浏览...");
    refresh_button = ui_test::by_text("刷新");
    preview_button = ui_test::by_text("预览修改");
    confirm_button = ui_test::by_text("确认修改");
  }
  void TearDown() override {
    dialogs.reset();
    app.reset();
    std::filesystem::current_path(old_cwd_);
  }

  // Clicks a button or check box through its own command.
  static void invoke(const std::string& w) {
    tk::call({w, "invoke"});
    ui_test::pump();
  }
  void refresh() { invoke(refresh_button); }
  void preview() { invoke(preview_button); }
  void confirm() { invoke(confirm_button); }

  // Types the folder and presses "刷新".
  void scan(const std::string& folder, bool subfolders = false) {
    app->folder_path.set(folder);
    app->include_subfolders.set(subfolders);
    refresh();
  }

  Rows left() const { return tk::listbox_rows(app->left_listbox); }
  Rows right() const { return tk::listbox_rows(app->right_listbox); }
  std::string status() const { return ui_test::cget(app->status_label, "-text"); }
  std::string ext_box(const std::string& upper) const { return ui_test::by_text(upper); }

  // The new names of the rename map, in order.
  Rows map_names() const {
    Rows out;
    for (const auto& e : app->rename_map) out.push_back(e.second);
    return out;
  }
  // Names in a folder of the tree (sorted bytewise).
  std::set<std::string> names_in(const std::string& rel = "") const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(rel.empty() ? tree.root() : tree.path(rel)))
      out.insert(e.path().filename().string());
    return out;
  }
  std::string full(const std::string& rel) const { return tree.path(rel); }

  TempTree tree;
  std::unique_ptr<FlowSorvella> app;
  std::unique_ptr<Dialogs> dialogs;
  std::string browse_button, refresh_button, preview_button, confirm_button;

 private:
  std::filesystem::path old_cwd_;
};

}  // namespace flow_test
