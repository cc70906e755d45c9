// The licence-agreement text and window: the text's make-up, the window's
// settings, layout and read-only text, and the hand-over of the input grab
// between it, the About and the main window.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/ui/about_support.h"

namespace {

using about_test::AboutFixture;
using about_test::grab_holder;
using about_test::grid_row;
using about_test::kAboutTitle;
using about_test::kLicenseTitle;
using about_test::windows_titled;
using ui_test::cget;
using ui_test::manager_info;
using ui_test::pump;

// The four strings are Tk path names, refilled by each open_both() call, so a test may open a
// second pair once the first is destroyed.
class LicenseWindow : public AboutFixture {
 protected:
  // Opens an About window and, from its link, a licence-agreement window.
  void open_both() {
    about = open_about();
    ASSERT_FALSE(about.empty());
    about_test::click(grid_row(about, 6));
    // The search covers every window below the main one, so a licence window left from an earlier
    // call would make this count 2.
    const auto found = windows_titled(kLicenseTitle);
    ASSERT_EQ(found.size(), 1u);
    license = found[0];
    pump();
    text = license + ".text_frame.text";
    scrollbar = license + ".text_frame.scroll";
    // The paths above are put together from widget names; the class checks make sure they still
    // lead to the text and its bar.
    ASSERT_EQ(tk::call({"winfo", "class", text}), "Text");
    ASSERT_EQ(tk::call({"winfo", "class", scrollbar}), "TScrollbar");
  }
  // yview gives two fractions, the top and the bottom of the visible part; the first is 0.0 when
  // the text stands at its start.
  double first_visible() { return std::stod(tk::call_list({text, "yview"}).at(0)); }

  std::string about, license, text, scrollbar;
};

// Reads the bytes unchanged and drops one final newline, so "a\nb\n" gives "a\nb". A file that
// cannot be opened gives an empty string, which then fails the caller's comparison.
std::string resource_text() {
  std::ifstream in(SORVELLA_SOURCE_DIR "/resources/license_agreement.txt", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string t = s.str();
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

TEST_F(LicenseWindow, OpensOverAboutCentredWithItsLayout) {
  open_both();
  EXPECT_EQ(tk::call({"winfo", "parent", license}), about);
  EXPECT_EQ(tk::call({"wm", "transient", license}), about);
  EXPECT_EQ(tk::call({"wm", "resizable", license}), "1 1");
  // "1 1" is Tk's own default, so the window sets no minimum size.
  EXPECT_EQ(tk::call({"wm", "minsize", license}), "1 1");
  const int sw = std::stoi(tk::call({"winfo", "screenwidth", license}));
  const int sh = std::stoi(tk::call({"winfo", "screenheight", license}));
  // The offsets are halves of the space left over, rounded down: a 1280x1024 screen gives
  // 560x520+360+252.
  EXPECT_EQ(tk::call({"wm", "geometry", license}),
            "560x520+" + std::to_string((sw - 560) / 2) + "+" + std::to_string((sh - 520) / 2));

  const auto frame = manager_info("pack", license + ".text_frame");
  EXPECT_EQ(frame.at("-fill"), "both");
  EXPECT_EQ(frame.at("-expand"), "1");
  EXPECT_EQ(frame.at("-padx"), "10");
  EXPECT_EQ(frame.at("-pady"), "10 5");
  // pack lists its slaves in packing order, and space is given out in that order: with the bar
  // first, a narrowed window takes width from the text before the bar.
  EXPECT_EQ(tk::call_list({"pack", "slaves", license + ".text_frame"}),
            (std::vector<std::string>{scrollbar, text}));
  const auto sb = manager_info("pack", scrollbar);
  EXPECT_EQ(sb.at("-side"), "right");
  EXPECT_EQ(sb.at("-fill"), "y");
  const auto tx = manager_info("pack", text);
  EXPECT_EQ(tx.at("-side"), "left");
  EXPECT_EQ(tx.at("-fill"), "both");
  EXPECT_EQ(tx.at("-expand"), "1");

  EXPECT_EQ(cget(text, "-wrap"), "word");
  // The family name contains a space, so the font is compared as a Tcl list and not as a plain
  // string.
  EXPECT_EQ(tk::split_list(cget(text, "-font")),
            (std::vector<std::string>{"Microsoft YaHei", "10", "normal"}));
  EXPECT_EQ(cget(text, "-relief"), "flat");
  EXPECT_EQ(cget(text, "-borderwidth"), "0");
  EXPECT_EQ(cget(text, "-padx"), "10");
  EXPECT_EQ(cget(text, "-pady"), "10");

  // The button is found by its position, second after the text frame, so packing anything else
  // into the window fails the count.
  const auto packed = tk::call_list({"pack", "slaves", license});
  ASSERT_EQ(packed.size(), 2u);
  const std::string close = packed[1];
  EXPECT_EQ(tk::call({"winfo", "class", close}), "TButton");
  EXPECT_EQ(cget(close, "-text"), "关闭");
  EXPECT_EQ(cget(close, "-width"), "10");
  const auto cb = manager_info("pack", close);
  EXPECT_EQ(cb.at("-pady"), "5 12");
  EXPECT_EQ(cb.at("-side"), "top");
  EXPECT_EQ(cb.at("-anchor"), "center");
}

// Starts with one empty line, so n newlines give n + 1 lines: "a\n" gives "a" and "", and an empty
// text gives one empty line.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\n')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

TEST(LicenseText, HasTitleNoticeSevenSectionsAndClosing) {
  const std::vector<std::string> lines = lines_of(Sorvella::LICENSE_AGREEMENT);
  ASSERT_EQ(lines.size(), 75u);
  // A carriage return would stay at the end of its line and make blank lines count as filled in
  // the checks below.
  EXPECT_EQ(Sorvella::LICENSE_AGREEMENT.find('\r'), std::string_view::npos);
  EXPECT_FALSE(lines[0].empty());
  EXPECT_TRUE(lines[1].empty());
  EXPECT_FALSE(lines[2].empty());

  const std::vector<std::string> ordinals = {"一", "二", "三", "四", "五", "六", "七"};
  std::vector<std::size_t> headings;
  // A heading is a filled line after two blank ones; a single blank line only parts paragraphs.
  // The loop starts at 2 because it looks two lines back.
  for (std::size_t i = 2; i < lines.size(); ++i)
    if (lines[i - 2].empty() && lines[i - 1].empty() && !lines[i].empty()) headings.push_back(i);
  // Seven sections, then the line that invites questions.
  ASSERT_EQ(headings.size(), ordinals.size() + 1);
  for (std::size_t k = 0; k < ordinals.size(); ++k) {
    SCOPED_TRACE(lines[headings[k]]);
    EXPECT_EQ(lines[headings[k]].rfind(ordinals[k] + "、", 0), 0u);
    EXPECT_TRUE(lines[headings[k] + 1].empty());
    EXPECT_FALSE(lines[headings[k] + 2].empty());
  }
  const std::size_t invite = headings.back();
  // With 75 lines the invitation is at index 72, a blank line at 73 and the closing line at 74.
  EXPECT_EQ(invite, lines.size() - 3);
  EXPECT_TRUE(lines[invite + 1].empty());
  const std::string& closing = lines.back();
  EXPECT_EQ(closing.rfind("（", 0), 0u);
  // The bracket takes several bytes in UTF-8, so the end is compared as a string of that length
  // and not as one char.
  EXPECT_EQ(closing.substr(closing.size() - std::string("）").size()), "）");
}

TEST_F(LicenseWindow, ShowsTheWholeTextReadOnlyFromItsFirstLine) {
  open_both();
  ASSERT_EQ(Sorvella::LICENSE_AGREEMENT, resource_text());
  // Tk's text widget keeps a newline of its own at the end; "end-1c" leaves it out, so the
  // comparison is exact.
  EXPECT_EQ(tk::call({text, "get", "1.0", "end-1c"}), Sorvella::LICENSE_AGREEMENT);
  EXPECT_EQ(cget(text, "-state"), "disabled");
  EXPECT_EQ(first_visible(), 0.0);

  // A disabled text widget ignores insert and delete without raising an error, so only the content
  // read back shows that nothing changed.
  tk::call({text, "insert", "1.0", "x"});
  tk::call({text, "delete", "1.0", "end"});
  ui_test::type_key(text, "a");
  EXPECT_EQ(first_visible(), 0.0);
  ui_test::type_key(text, "BackSpace");
  ui_test::type_key(text, "Delete");
  EXPECT_EQ(tk::call({text, "get", "1.0", "end-1c"}), Sorvella::LICENSE_AGREEMENT);
}

TEST_F(LicenseWindow, ScrollBarAndTextFollowEachOther) {
  open_both();
  auto bar = tk::call_list({scrollbar, "get"});
  EXPECT_EQ(std::stod(bar.at(0)), 0.0);
  EXPECT_LT(std::stod(bar.at(1)), 1.0);  // the text is longer than the box

  // The bar's command scrolls the text; the text then sets the bar.
  std::vector<tk::Arg> words;
  // The option holds a command prefix. Tk appends the scroll words when the bar is dragged, and
  // the test appends "moveto 1.0" in the same way.
  for (const auto& w : tk::split_list(cget(scrollbar, "-command"))) words.emplace_back(w);
  words.emplace_back("moveto");
  words.emplace_back("1.0");
  tk::call(words);
  pump();
  EXPECT_EQ(std::stod(tk::call_list({text, "yview"}).at(1)), 1.0);
  bar = tk::call_list({scrollbar, "get"});
  EXPECT_EQ(std::stod(bar.at(1)), 1.0);
  EXPECT_GT(std::stod(bar.at(0)), 0.0);
}

TEST_F(LicenseWindow, GrabPassesOnAndIsReleasedWhenItCloses) {
  open_both();
  EXPECT_EQ(grab_holder(), license);

  // The grab is with the licence window: neither the About window's link
  // nor the main window's About label answer.
  about_test::click(grid_row(about, 6));
  about_test::click(about_label);
  EXPECT_EQ(windows_titled(kLicenseTitle).size(), 1u);
  EXPECT_EQ(windows_titled(kAboutTitle).size(), 1u);

  const std::string close = tk::call_list({"pack", "slaves", license}).at(1);
  tk::call({close, "invoke"});
  pump();
  EXPECT_EQ(tk::call({"winfo", "exists", license}), "0");
  EXPECT_EQ(tk::call({"winfo", "exists", about}), "1");
  // The About window is still open but does not get the grab back, which is why the main window's
  // label answers below and opens a second one.
  EXPECT_EQ(grab_holder(), "");

  const std::string second = open_about();
  EXPECT_FALSE(second.empty());
  EXPECT_EQ(windows_titled(kAboutTitle), (std::vector<std::string>{about, second}));
  EXPECT_EQ(grab_holder(), second);
}

// Moves the program folder's icon file away for one test, and back.
class IconFileAway {
 public:
  // rename throws when the icon is missing, so a test cannot pass just because there was no file
  // to move.
  IconFileAway() : path_(platform::program_folder() + "/logo.ico") {
    std::filesystem::rename(path_, path_ + ".away");
  }
  ~IconFileAway() { std::filesystem::rename(path_ + ".away", path_); }
  // Each copy would rename the file back in its destructor, and the second rename would find
  // nothing to move.
  IconFileAway(const IconFileAway&) = delete;
  IconFileAway& operator=(const IconFileAway&) = delete;

 private:
  std::string path_;
};

TEST_F(LicenseWindow, BothWindowsShowTheIconFileAndOpenWithoutIt) {
  const ui_test::IconSizes frames = {{48, 48}, {32, 32}, {16, 16}};
  open_both();
  EXPECT_EQ(ui_test::window_icon_sizes(about), frames);
  EXPECT_EQ(ui_test::window_icon_sizes(license), frames);
  // The licence window is a child of the About window and goes with it, so the next open_both()
  // again finds exactly one.
  tk::call({"destroy", about});
  pump();

  // Stays in scope until the test ends, so the file is away while both windows open and returns
  // even when an assertion ends the test early.
  IconFileAway away;
  open_both();
  EXPECT_EQ(tk::call({"wm", "title", license}), kLicenseTitle);
  EXPECT_TRUE(ui_test::window_icon_sizes(about).empty());
  EXPECT_TRUE(ui_test::window_icon_sizes(license).empty());
}

}  // namespace
