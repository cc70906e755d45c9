// The two name lists scroll together: by the wheel on either list, by either
// scroll bar, and a list moved by the keyboard moves alone.

#include <gtest/gtest.h>

#include "tests/ui/ui_support.h"

namespace {

using ui_test::pump;

// Each test starts with a new main window whose two lists hold the same 200 rows, so a row index
// means the same position in both. Tests move one list or bar and then compare the top rows of the
// lists and the fractions that the bars report.
class Scrolling : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::start_environment();
    app = std::make_unique<ui_test::CountingSorvella>();
    std::vector<std::string> rows;
    for (int i = 0; i < 200; ++i) rows.push_back("第 " + std::to_string(i) + " 行.mp4");
    tk::listbox_append(app->left_listbox, rows);
    tk::listbox_append(app->right_listbox, rows);
    pump();
  }
  void TearDown() override { app.reset(); }

  // Asks the listbox for the row nearest to y 0, which is the first visible one, so the result
  // does not depend on how many rows fit.
  static int top(const std::string& lb) { return std::stoi(tk::call({lb, "nearest", 0})); }
  void place_both(int row) {
    tk::call({app->left_listbox, "yview", row});
    tk::call({app->right_listbox, "yview", row});
    pump();
  }
  const std::string& list(int i) const { return i == 0 ? app->left_listbox : app->right_listbox; }
  std::string bar(int i) const { return i == 0 ? ".paned.left.scroll" : ".paned.right.scroll"; }

  std::unique_ptr<ui_test::CountingSorvella> app;
};

TEST_F(Scrolling, WheelMovesBothListsByWholeNotches) {
  struct Case {
    int delta, rows;
  };
  // Only whole multiples of 120 count, truncated toward zero: 180 gives one row, -300 gives two,
  // and -119 gives none where flooring would give one.
  const Case cases[] = {{120, -1}, {-120, 1}, {240, -2}, {180, -1}, {-300, 2},
                        {60, 0},   {-119, 0}, {119, 0}};
  for (const Case& c : cases)
    for (int target = 0; target < 2; ++target) {
      SCOPED_TRACE("delta " + std::to_string(c.delta) + " on list " + std::to_string(target));
      // Row 50 is far from both ends, so a move of two rows is not clamped, and each case starts
      // from the same place.
      place_both(50);
      tk::call({"event", "generate", list(target), "<MouseWheel>", "-delta", c.delta});
      pump();
      // The list's own wheel binding would move it further (or at all).
      EXPECT_EQ(top(app->left_listbox), 50 + c.rows);
      EXPECT_EQ(top(app->right_listbox), 50 + c.rows);
    }
}

// A real wheel, which an X server reports as buttons 4 and 5: each notch over
// either list moves both by one row, and the list's own wheel binding (five
// rows a notch) does not run.
TEST_F(Scrolling, RealWheelOverEitherListMovesBothTogether) {
  struct Case {
    int target;
    unsigned button;
    int top;  // of both lists after three notches
  };
  const Case cases[] = {{0, 5, 53}, {1, 5, 56}, {1, 4, 53}, {0, 4, 50}};
  place_both(50);
  for (const Case& c : cases) {
    SCOPED_TRACE("button " + std::to_string(c.button) + " over list " + std::to_string(c.target));
    ui_test::real_wheel(list(c.target), c.button, 3);
    pump();
    EXPECT_EQ(top(app->left_listbox), c.top);
    EXPECT_EQ(top(app->right_listbox), c.top);
  }
}

TEST_F(Scrolling, EitherBarMovesBothListsAndBothBarsFollow) {
  for (int b = 0; b < 2; ++b) {
    SCOPED_TRACE(bar(b));
    place_both(0);
    // What the bar does when its slider is dragged: its command with moveto.
    std::vector<tk::Arg> words;
    // The option value is read as a list, so each of its words becomes a separate argument ahead
    // of the scroll request.
    for (const auto& w : tk::call_list({bar(b), "cget", "-command"})) words.emplace_back(w);
    words.emplace_back("moveto");
    // Half of 200 rows puts row 100 at the top.
    words.emplace_back("0.5");
    tk::call(words);
    pump();
    const auto left = tk::call_list({app->left_listbox, "yview"});
    EXPECT_EQ(left, tk::call_list({app->right_listbox, "yview"}));
    EXPECT_EQ(top(app->left_listbox), 100);
    for (int other = 0; other < 2; ++other) EXPECT_EQ(tk::call_list({bar(other), "get"}), left);

    // An arrow click: a scroll request in units.
    words.erase(words.end() - 2, words.end());
    // These words replace the moveto pair, so the same command now moves three rows on from 100.
    for (const char* w : {"scroll", "3", "units"}) words.emplace_back(w);
    tk::call(words);
    pump();
    EXPECT_EQ(top(app->left_listbox), 103);
    EXPECT_EQ(top(app->right_listbox), 103);
  }
}

TEST_F(Scrolling, KeyboardMovesOneListAndTheBarsShowIt) {
  tk::call({app->left_listbox, "activate", 0});
  for (int i = 0; i < 60; ++i) ui_test::type_key(app->left_listbox, "Down");
  pump();
  const int left_top = top(app->left_listbox);
  // The exact row depends on the height of the list, since the view moves only once the active row
  // would leave it.
  EXPECT_GT(left_top, 0);
  EXPECT_EQ(top(app->right_listbox), 0);
  const auto left_view = tk::call_list({app->left_listbox, "yview"});
  EXPECT_EQ(tk::call_list({bar(0), "get"}), left_view);
  // The right bar takes the left list's view although its own list is still at row 0.
  EXPECT_EQ(tk::call_list({bar(1), "get"}), left_view);

  // The next wheel notch moves each list one row from where it stands.
  tk::call({"event", "generate", app->right_listbox, "<MouseWheel>", "-delta", -120});
  pump();
  EXPECT_EQ(top(app->left_listbox), left_top + 1);
  EXPECT_EQ(top(app->right_listbox), 1);
}

TEST_F(Scrolling, SelectingInOneListLeavesTheOther) {
  // Listboxes that export their selection lose it when another widget takes it, so row 3 must
  // survive the click on the right.
  tk::call({app->left_listbox, "selection", "set", 3});
  tk::call({"event", "generate", app->right_listbox, "<ButtonPress-1>", "-x", 5, "-y", 5});
  tk::call({"event", "generate", app->right_listbox, "<ButtonRelease-1>", "-x", 5, "-y", 5});
  pump();
  EXPECT_EQ(tk::call({app->right_listbox, "curselection"}), "0");
  EXPECT_EQ(tk::call({app->left_listbox, "curselection"}), "3");
}

}  // namespace
