// The About window: its rows, their look and placement, the window's own
// settings, centring, and what "确定" closes.

#include <set>

#include "tests/ui/about_support.h"

namespace {

using about_test::AboutFixture;
using about_test::grid_row;
using ui_test::cget;
using ui_test::manager_info;
using ui_test::pump;

using AboutWindow = AboutFixture;

// What one grid row should look like, written as the strings Tk gives back. An empty font,
// foreground or cursor means the option is unset and the widget's style decides. A pair such as
// "20 10" in pady means 20 above and 10 below.
struct Row {
  int row;
  std::string widget_class;
  std::string text;
  std::vector<std::string> font;
  std::string foreground;
  std::string cursor;
  std::string padx;
  std::string pady;
  std::string sticky;
};

TEST_F(AboutWindow, LaysOutEveryRowWithLogoAndLink) {
  // The logo and the address are set before the window opens because its rows depend on both at
  // that moment; RowsFollowLogoAndSetting changes them between openings of the same fixture.
  use_logo(true);
  about_test::set_env("SORVELLA_HOME_URL", "https://example.com/mv");
  const std::string about = open_about();
  ASSERT_FALSE(about.empty());

  EXPECT_EQ(tk::call({"wm", "title", about}), about_test::kAboutTitle);
  EXPECT_EQ(tk::call({"wm", "resizable", about}), "0 0");
  EXPECT_EQ(tk::call({"wm", "transient", about}), ".");
  EXPECT_EQ(tk::call({"winfo", "parent", about}), ".");
  EXPECT_EQ(about_test::grab_holder(), about);
  // A local grab holds back pointer events only from this application's other windows; a global
  // one would take them from the whole display.
  EXPECT_EQ(tk::call({"grab", "status", about}), "local");

  const std::vector<std::string> link_font = {"Microsoft YaHei", "9", "normal", "underline"};
  const std::vector<Row> rows = {
      {0, "TLabel", "", {}, "", "", "20", "20 10", ""},
      {1, "TLabel", "Sorvella软件 v1.0.4", {"Microsoft YaHei", "12", "bold"}, "", "", "0", "0 5", ""},
      {2, "TLabel", "批量整理和重命名QVX音乐文件", {}, "", "", "0", "0", ""},
      {3, "TLabel", "© 2026 Sorvella 版权所有", {}, "", "", "0", "10 0", ""},
      {4, "Label", "example.com/mv", link_font, "blue", "hand2", "0", "0", ""},
      {5, "TLabel", "本软件按\"现状\"提供，不提供任何明示或暗示的保证。", {}, "", "", "0", "10 0", ""},
      {6, "Label", "查看许可协议", link_font, "#1890ff", "hand2", "0", "10 5", ""},
      {7, "TFrame", "", {}, "", "", "0", "5 15", "ew"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("grid row " + std::to_string(r.row));
    const std::string w = grid_row(about, r.row);
    // An empty path means nothing sits in that row, so the test stops before it asks Tk about a
    // widget without a name.
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(tk::call({"winfo", "class", w}), r.widget_class);
    const auto g = manager_info("grid", w);
    EXPECT_EQ(g.at("-column"), "0");
    EXPECT_EQ(g.at("-columnspan"), "3");
    EXPECT_EQ(g.at("-padx"), r.padx);
    EXPECT_EQ(g.at("-pady"), r.pady);
    EXPECT_EQ(g.at("-sticky"), r.sticky);
    // A ttk frame has no -text, -font or -foreground, so cget would raise an error; its buttons
    // are checked after the loop.
    if (r.widget_class == "TFrame") continue;
    EXPECT_EQ(cget(w, "-text"), r.text);
    // Fonts are compared as split lists, so the quoting Tcl puts round a family name with a space
    // does not matter.
    EXPECT_EQ(tk::split_list(cget(w, "-font")), r.font);
    EXPECT_EQ(cget(w, "-foreground"), r.foreground);
    EXPECT_EQ(cget(w, "-cursor"), r.cursor);
  }
  EXPECT_EQ(cget(grid_row(about, 0), "-image"), app->logo_image->name());
  EXPECT_EQ(tk::call({"grid", "columnconfigure", about, 0, "-weight"}), "1");

  const std::string frame = grid_row(about, 7);
  const std::vector<std::string> buttons = {"检查更新", "确定"};
  for (int col = 0; col < 2; ++col) {
    SCOPED_TRACE("button column " + std::to_string(col));
    // Equal weights share the spare width between the two columns, and "ew" lets each button fill
    // its own.
    EXPECT_EQ(tk::call({"grid", "columnconfigure", frame, col, "-weight"}), "1");
    const auto in_col = tk::call_list({"grid", "slaves", frame, "-row", 0, "-column", col});
    ASSERT_EQ(in_col.size(), 1u);
    EXPECT_EQ(tk::call({"winfo", "class", in_col[0]}), "TButton");
    EXPECT_EQ(cget(in_col[0], "-text"), buttons[static_cast<std::size_t>(col)]);
    const auto g = manager_info("grid", in_col[0]);
    EXPECT_EQ(g.at("-padx"), "4");
    EXPECT_EQ(g.at("-sticky"), "ew");
  }

  // Only the two links answer events of their own.
  const std::set<std::string> bound = {grid_row(about, 4), grid_row(about, 6)};
  std::vector<std::string> all = {about};
  // The list grows while it is walked, which reaches widgets at any depth. It needs an index and a
  // fresh size() because push_back can invalidate iterators.
  for (std::size_t i = 0; i < all.size(); ++i)
    for (const auto& c : ui_test::children(all[i])) all.push_back(c);
  for (const auto& w : all) {
    // With only a path, bind lists the sequences bound to that very widget. Those of its class,
    // such as a button's own click handling, do not appear.
    const auto seqs = tk::call_list({"bind", w});
    if (bound.count(w))
      EXPECT_EQ(seqs, std::vector<std::string>{"<Button-1>"}) << w;
    else
      EXPECT_TRUE(seqs.empty()) << w;
  }
}

// One combination of settings and the grid rows it should give. A missing logo drops row 0 and an
// empty address drops row 4; the other rows keep their numbers.
struct Presence {
  bool logo;
  std::string home_url;
  std::set<int> rows;
};

TEST_F(AboutWindow, RowsFollowLogoAndSetting) {
  const std::vector<Presence> cases = {
      {true, "https://example.com/", {0, 1, 2, 3, 4, 5, 6, 7}},
      {false, "https://example.com/", {1, 2, 3, 4, 5, 6, 7}},
      {true, "", {0, 1, 2, 3, 5, 6, 7}},
      {false, "", {1, 2, 3, 5, 6, 7}},
  };
  for (const Presence& c : cases) {
    SCOPED_TRACE(std::string("logo ") + (c.logo ? "yes" : "no") + ", home_url \"" + c.home_url + "\"");
    use_logo(c.logo);
    about_test::set_env("SORVELLA_HOME_URL", c.home_url);
    const std::string about = open_about();
    ASSERT_FALSE(about.empty());
    // Tk lays widgets out when it handles events, so the positions and heights read below need
    // this first.
    pump();
    std::set<int> present;
    for (const auto& w : tk::call_list({"grid", "slaves", about}))
      present.insert(std::stoi(manager_info("grid", w).at("-row")));
    EXPECT_EQ(present, c.rows);

    const auto y = [](const std::string& w) { return std::stoi(tk::call({"winfo", "y", w})); };
    const auto height = [](const std::string& w) {
      return std::stoi(tk::call({"winfo", "height", w}));
    };
    // Row 1 has no padding above it, so its label touches the top edge only if the empty row 0
    // takes no height.
    if (!c.logo) {
      EXPECT_EQ(y(grid_row(about, 1)), 0);
    }
    // The 10 is the top padding of row 5, and row 3 has none below. A larger gap would mean the
    // empty row 4 still takes space.
    if (c.home_url.empty()) {
      const std::string copyright = grid_row(about, 3);
      EXPECT_EQ(y(grid_row(about, 5)), y(copyright) + height(copyright) + 10);
    }
    tk::call({"destroy", about});
    pump();
  }
}

TEST_F(AboutWindow, IsCentredOnTheScreen) {
  const std::string about = open_about();
  ASSERT_FALSE(about.empty());
  pump();
  const int w = std::stoi(tk::call({"winfo", "width", about}));
  const int h = std::stoi(tk::call({"winfo", "height", about}));
  const int sw = std::stoi(tk::call({"winfo", "screenwidth", about}));
  const int sh = std::stoi(tk::call({"winfo", "screenheight", about}));
  // A toplevel that is not laid out yet reports a width of 1, which would make the sums below
  // meaningless.
  ASSERT_GT(w, 1);
  // The halves are integer divisions: a window 301 wide on a screen of 1024 starts at (1024 - 301)
  // / 2 = 361.
  EXPECT_EQ(tk::call({"wm", "geometry", about}),
            std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string((sw - w) / 2) + "+" +
                std::to_string((sh - h) / 2));
  // The size is the one its rows ask for.
  EXPECT_EQ(w, std::stoi(tk::call({"winfo", "reqwidth", about})));
  EXPECT_EQ(h, std::stoi(tk::call({"winfo", "reqheight", about})));
}

TEST_F(AboutWindow, OkClosesOnlyItsOwnWindow) {
  const std::string first = open_about();
  ASSERT_FALSE(first.empty());
  // An About window takes the grab when it opens. Releasing it here and below lets two of them
  // stand side by side.
  tk::call({"grab", "release", first});
  pump();
  const std::string second = open_about();
  ASSERT_FALSE(second.empty());
  tk::call({"grab", "release", second});
  pump();
  about_test::click(grid_row(first, 6));
  ASSERT_EQ(about_test::windows_titled(about_test::kLicenseTitle, first).size(), 1u);

  // The search starts at the first window because the second has a button with the same text.
  // at(0) throws if none is found.
  const std::string ok = ui_test::find_by_text("确定", first).at(0);
  tk::call({ok, "invoke"});
  pump();
  EXPECT_EQ(tk::call({"winfo", "exists", first}), "0");
  // The licence window was opened from the first About window and has to go with it, while the
  // second About window and the main one stay.
  EXPECT_TRUE(about_test::windows_titled(about_test::kLicenseTitle).empty());
  EXPECT_EQ(about_test::windows_titled(about_test::kAboutTitle), std::vector<std::string>{second});
  EXPECT_EQ(tk::call({"winfo", "exists", "."}), "1");
}

// A user's click holds the button down while the window opens; the window
// still opens whole, with the grab, and so does the licence window.
TEST_F(AboutWindow, ARealClickOpensItWholeWithTheGrab) {
  about_test::set_env("SORVELLA_HOME_URL", "https://example.com/");
  ui_test::real_click(about_label);
  const auto abouts = about_test::windows_titled(about_test::kAboutTitle);
  ASSERT_EQ(abouts.size(), 1u);
  const std::string about = abouts[0];
  // Eight rows mean that both the logo and the link are there; without either, one row fewer would
  // be counted.
  EXPECT_EQ(tk::call_list({"grid", "slaves", about}).size(), 8u);
  EXPECT_EQ(about_test::grab_holder(), about);

  ui_test::real_click(grid_row(about, 6));
  const auto licenses = about_test::windows_titled(about_test::kLicenseTitle, about);
  ASSERT_EQ(licenses.size(), 1u);
  EXPECT_EQ(tk::call({"winfo", "exists", licenses[0] + ".text_frame.text"}), "1");
  // The grab moves on from the About window to the licence window opened last.
  EXPECT_EQ(about_test::grab_holder(), licenses[0]);
}

}  // namespace
