// The main window right after start: option state, widget tree, placement,
// and which handler each command and binding calls.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "tests/ui/ui_support.h"

namespace {

using ui_test::by_text;
using ui_test::cget;
using ui_test::manager_info;
using ui_test::pump;

// Builds a new window for each test and questions it from two sides: through the members of the
// app object and through Tcl commands sent to the live widgets. The layout tests compare a table
// of expected classes, options and placements with the real tree, then resize the root and compare
// differences. The trigger tests fire commands, keys and events and read the counts in app->calls,
// so they prove that a handler was reached, not what it achieves. Widgets are found by label text,
// by a member holding the path or by a literal path, so changing one of these means changing it
// here too.
class MainWindow : public ::testing::Test {
 protected:
  // The environment comes up before the app, whose constructor already creates widgets. The pump
  // lets pending layout work finish, so that sizes and positions can be read.
  void SetUp() override {
    ui_test::start_environment();
    app = std::make_unique<ui_test::CountingSorvella>();
    pump();
  }
  void TearDown() override { app.reset(); }

  std::unique_ptr<ui_test::CountingSorvella> app;
};

// Asks the widget for its state and not the linked variable, so together with a check of the
// variable it shows that the two are connected.
bool selected(const std::string& w) { return tk::call({w, "instate", "selected"}) == "1"; }

TEST_F(MainWindow, StartsWithTheDefaultOptionsAndShowsThem) {
  // The position counts as well as the content: other tests reach a type by index, for instance
  // ext_vars[1] for mpeg.
  const std::vector<std::string> order = {"mov", "mpeg", "mkv", "vob", "mp4", "avi", "mpg"};
  // Stops the test on a different count, because the loop below indexes ext_vars by the length of
  // the expected list.
  ASSERT_EQ(app->ext_vars.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(app->ext_vars[i].first, order[i]);
    EXPECT_TRUE(app->ext_vars[i].second.get()) << order[i];
  }
  EXPECT_EQ(app->folder_path.get(), "");
  for (const tk::BoolVar* v :
       {&app->rule_artist_title, &app->rule_title_artist, &app->rule_remove_brackets,
        &app->rule_remove_number, &app->rule_add_number, &app->rule_detect_language,
        &app->rule_clean_junk, &app->include_subfolders, &app->rule_insert_char,
        &app->rule_remove_text, &app->rule_replace_text})
    EXPECT_FALSE(v->get()) << v->name();
  // The number and text fields hold these values although their rule boxes are still off.
  EXPECT_EQ(app->start_num_var.get(), 1);
  EXPECT_EQ(app->number_position.get(), "前面");
  EXPECT_EQ(app->insert_text.get(), "国漫");
  EXPECT_EQ(app->insert_pos_var.get(), 3);
  EXPECT_EQ(app->remove_text.get(), "国漫");
  EXPECT_EQ(app->replace_from.get(), "国漫");
  EXPECT_EQ(app->replace_to.get(), "动漫");
  EXPECT_TRUE(app->original_files.empty());
  EXPECT_TRUE(app->rename_map.empty());
  EXPECT_FALSE(app->_update_check_in_progress);

  // What the window shows.
  EXPECT_EQ(tk::call({app->folder_entry, "get"}), "");
  // The labels are the extensions in capitals, so "mov" is looked up as "MOV".
  for (std::string_view ext : Sorvella::SUPPORTED_EXTS) {
    std::string upper(ext);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(selected(by_text(upper))) << upper;
  }
  for (const std::string* cb :
       {&app->cb_subfolders, &app->cb_clean_junk, &app->cb_artist_title, &app->cb_title_artist,
        &app->cb_remove_brackets, &app->cb_detect_language, &app->cb_remove_number,
        &app->cb_add_number, &app->cb_insert_char, &app->cb_remove_text, &app->cb_replace_text})
    EXPECT_FALSE(selected(*cb)) << *cb;
  EXPECT_EQ(tk::call({app->start_num_spin, "get"}), "1");
  EXPECT_EQ(tk::call({app->num_pos_combo, "get"}), "前面");
  EXPECT_EQ(tk::call({app->insert_text_entry, "get"}), "国漫");
  EXPECT_EQ(tk::call({app->insert_pos_spin, "get"}), "3");
  EXPECT_EQ(tk::call({app->remove_text_entry, "get"}), "国漫");
  EXPECT_EQ(tk::call({app->replace_from_entry, "get"}), "国漫");
  EXPECT_EQ(tk::call({app->replace_to_entry, "get"}), "动漫");
  EXPECT_EQ(cget(app->status_label, "-text"), "就绪");
  EXPECT_EQ(tk::call({app->left_listbox, "size"}), "0");
  EXPECT_EQ(tk::call({app->right_listbox, "size"}), "0");

  // The root window and the logo.
  EXPECT_EQ(tk::call({"wm", "title", "."}), "Sorvella工具");
  EXPECT_EQ(tk::call({"wm", "minsize", "."}), "1000 550");
  EXPECT_EQ(tk::call({"wm", "resizable", "."}), "1 1");
  // An assertion and not an expectation, since the next two lines dereference the optional.
  ASSERT_TRUE(app->logo_image.has_value());
  EXPECT_EQ(app->logo_image->width(), 32);
  EXPECT_EQ(app->logo_image->height(), 32);
  // No handler ran while the window was built.
  EXPECT_TRUE(app->calls.empty());
}

TEST_F(MainWindow, IsCentredOnTheScreenAtItsSize) {
  // The test display is 1920 x 1080.
  ASSERT_EQ(tk::call({"winfo", "screenwidth", "."}), "1920");
  // The offsets follow from the display size: (1920 - 1100) / 2 = 410 and (1080 - 680) / 2 = 200.
  // On another screen size they would differ, hence the assertion on the width first.
  EXPECT_EQ(tk::call({"wm", "geometry", "."}), "1100x680+410+200");
}

// Frame-by-frame options: widget class, options and its geometry manager's
// placement, as the layout prescribes.
struct Expect {
  // A function and not a path, so that the lookup happens against the window of the running test,
  // after the table has been built.
  std::function<std::string(const Sorvella&)> widget;
  std::string klass;
  // Only the options named here are compared; others may have any value.
  std::map<std::string, std::string> options;
  // Left empty, it skips both the manager check and the placement check, as for the two label
  // frames.
  std::string manager;
  // Partial like the options: a row lists just the placement values it wants compared.
  std::map<std::string, std::string> placement;
};

// The label is captured by value because the returned function outlives the parameter. The search
// itself runs when the function is called.
std::function<std::string(const Sorvella&)> text(std::string t) {
  return [t](const Sorvella&) { return by_text(t); };
}
// Takes a pointer to a path member of Sorvella and reads it from the app passed in later, so the
// table needs no app object of its own.
template <class M>
std::function<std::string(const Sorvella&)> field(M member) {
  return [member](const Sorvella& s) { return s.*member; };
}
// For widgets that have neither a unique label nor a member; the app argument is ignored.
std::function<std::string(const Sorvella&)> path(std::string p) {
  return [p](const Sorvella&) { return p; };
}

TEST_F(MainWindow, WidgetTreeFollowsTheLayout) {
  const std::string yahei9 = "{Microsoft YaHei} 9";
  // Two numbers in a padding are the two sides: "10 5" for -pady is 10 above and 5 below. An empty
  // -sticky is a real expectation, meaning the widget is centred in its cell and not stretched.
  const std::vector<Expect> table = {
      {path(".row0"), "TFrame", {}, "grid",
       {{"-row", "0"}, {"-column", "0"}, {"-sticky", "ew"}, {"-padx", "10"}, {"-pady", "10 5"}}},
      {path(".row1"), "TFrame", {}, "grid",
       {{"-row", "1"}, {"-sticky", "ew"}, {"-padx", "10"}, {"-pady", "5"}}},
      {path(".paned"), "TPanedwindow", {{"-orient", "horizontal"}}, "grid",
       {{"-row", "2"}, {"-sticky", "nesw"}, {"-padx", "10"}, {"-pady", "0 5"}}},
      {path(".row3"), "TFrame", {}, "grid",
       {{"-row", "3"}, {"-sticky", "ew"}, {"-padx", "10"}, {"-pady", "5 10"}}},
      {text("文件夹:"), "TLabel", {}, "grid", {{"-row", "0"}, {"-column", "0"}, {"-sticky", "w"}}},
      {field(&Sorvella::folder_entry), "TEntry", {{"-width", "20"}}, "grid",
       {{"-column", "1"}, {"-sticky", "ew"}, {"-padx", "5"}}},
      {text("浏览..."), "TButton", {}, "grid",
       {{"-column", "2"}, {"-sticky", "e"}, {"-padx", "0 15"}}},
      {text("文件类型:"), "TLabel", {}, "grid",
       {{"-column", "3"}, {"-sticky", "e"}, {"-padx", "0 5"}}},
      {text("MOV"), "TCheckbutton", {}, "grid", {{"-column", "4"}, {"-padx", "2"}, {"-sticky", ""}}},
      {text("MPEG"), "TCheckbutton", {}, "grid", {{"-column", "5"}, {"-padx", "2"}}},
      {text("MKV"), "TCheckbutton", {}, "grid", {{"-column", "6"}}},
      {text("VOB"), "TCheckbutton", {}, "grid", {{"-column", "7"}}},
      {text("MP4"), "TCheckbutton", {}, "grid", {{"-column", "8"}}},
      {text("AVI"), "TCheckbutton", {}, "grid", {{"-column", "9"}}},
      {text("MPG"), "TCheckbutton", {}, "grid", {{"-column", "10"}, {"-padx", "2"}}},
      {field(&Sorvella::cb_subfolders), "TCheckbutton", {{"-text", "包含子文件夹"}}, "grid",
       {{"-column", "11"}, {"-padx", "5 2"}, {"-sticky", ""}}},
      {text("刷新"), "TButton", {}, "grid", {{"-column", "12"}, {"-padx", "10 0"}}},
      {text("关于"), "TLabel",
       {{"-foreground", "blue"}, {"-cursor", "hand2"}, {"-font", yahei9}}, "grid",
       {{"-column", "13"}, {"-sticky", "e"}, {"-padx", "10 0"}}},
      {path(".row1.a"), "TFrame", {}, "grid", {{"-row", "0"}, {"-column", "0"}, {"-sticky", "ew"}}},
      {path(".row1.b"), "TFrame", {}, "grid",
       {{"-row", "1"}, {"-column", "0"}, {"-sticky", "ew"}, {"-pady", "6 0"}}},
      {text("整理规则:"), "TLabel", {}, "pack", {{"-side", "left"}, {"-padx", "0 5"}}},
      {field(&Sorvella::cb_clean_junk), "TCheckbutton", {{"-text", "清理杂乱字符"}}, "pack",
       {{"-side", "left"}, {"-padx", "3"}}},
      {field(&Sorvella::cb_artist_title), "TCheckbutton", {{"-text", "格式化为: 歌手 - 歌名"}},
       "pack", {{"-padx", "3"}}},
      {field(&Sorvella::cb_title_artist), "TCheckbutton", {{"-text", "格式化为: 歌名 - 歌手"}},
       "pack", {{"-padx", "3"}}},
      {field(&Sorvella::cb_remove_brackets), "TCheckbutton", {{"-text", "移除所有括号内容"}},
       "pack", {{"-padx", "3"}}},
      {field(&Sorvella::cb_detect_language), "TCheckbutton", {{"-text", "检测语种"}}, "pack", {}},
      {field(&Sorvella::cb_remove_number), "TCheckbutton", {{"-text", "移除编号"}}, "pack", {}},
      {field(&Sorvella::cb_add_number), "TCheckbutton", {{"-text", "添加编号"}}, "pack", {}},
      {field(&Sorvella::start_num_frame), "TFrame", {}, "pack", {{"-side", "left"}, {"-padx", "0"}}},
      {text("起始编号:"), "TLabel", {}, "pack", {{"-padx", "10 3"}}},
      {field(&Sorvella::start_num_spin), "TSpinbox",
       {{"-from", "1"}, {"-to", "99999999"}, {"-width", "6"}}, "pack", {{"-padx", "0"}}},
      {text("位置:"), "TLabel", {}, "pack", {{"-padx", "8 3"}}},
      {field(&Sorvella::num_pos_combo), "TCombobox",
       {{"-values", "前面 后面"}, {"-state", "readonly"}, {"-width", "4"}}, "pack", {}},
      {field(&Sorvella::cb_insert_char), "TCheckbutton", {{"-text", "插入字符"}}, "pack",
       {{"-padx", "3"}}},
      {field(&Sorvella::insert_char_frame), "TFrame", {}, "pack", {{"-padx", "0 15"}}},
      {text("插入字符:"), "TLabel", {}, "pack", {{"-padx", "2 3"}}},
      {field(&Sorvella::insert_text_entry), "TEntry", {{"-width", "10"}}, "pack", {{"-padx", "0"}}},
      {text("位置(第N个字符后):"), "TLabel", {}, "pack", {{"-padx", "6 3"}}},
      {field(&Sorvella::insert_pos_spin), "TSpinbox",
       {{"-from", "0"}, {"-to", "999999"}, {"-width", "5"}}, "pack", {}},
      {field(&Sorvella::cb_remove_text), "TCheckbutton", {{"-text", "删除字符"}}, "pack", {}},
      {field(&Sorvella::remove_char_frame), "TFrame", {}, "pack", {{"-padx", "0 15"}}},
      {text("删除字符:"), "TLabel", {}, "pack", {{"-padx", "2 3"}}},
      {field(&Sorvella::remove_text_entry), "TEntry", {{"-width", "12"}}, "pack", {}},
      {field(&Sorvella::cb_replace_text), "TCheckbutton", {{"-text", "替换字符"}}, "pack", {}},
      {field(&Sorvella::replace_char_frame), "TFrame", {}, "pack", {{"-padx", "0"}}},
      {text("原字符:"), "TLabel", {}, "pack", {{"-padx", "2 3"}}},
      {field(&Sorvella::replace_from_entry), "TEntry", {{"-width", "10"}}, "pack", {}},
      {text("→"), "TLabel", {}, "pack", {{"-padx", "6 3"}}},
      {text("新字符:"), "TLabel", {}, "pack", {{"-padx", "2 3"}}},
      {field(&Sorvella::replace_to_entry), "TEntry", {{"-width", "10"}}, "pack", {}},
      {text("原始文件名"), "TLabelframe", {}, "", {}},
      {text("修改后文件名预览"), "TLabelframe", {}, "", {}},
      {field(&Sorvella::left_listbox), "Listbox",
       {{"-selectmode", "extended"}, {"-font", "{Microsoft YaHei} 10"}, {"-exportselection", "0"}},
       "grid", {{"-row", "0"}, {"-column", "0"}, {"-sticky", "nesw"}}},
      {field(&Sorvella::right_listbox), "Listbox",
       {{"-selectmode", "extended"}, {"-font", "{Microsoft YaHei} 10"}, {"-exportselection", "0"}},
       "grid", {{"-row", "0"}, {"-column", "0"}, {"-sticky", "nesw"}}},
      {field(&Sorvella::status_label), "TLabel", {{"-text", "就绪"}}, "grid",
       {{"-row", "0"}, {"-column", "0"}, {"-sticky", "w"}}},
      {text("预览修改"), "TButton", {{"-width", "15"}}, "grid", {{"-column", "3"}, {"-padx", "5"}}},
      {text("确认修改"), "TButton", {{"-width", "15"}}, "grid", {{"-column", "4"}, {"-padx", "0"}}},
      {path(".copyright"), "TLabel", {{"-foreground", "gray"}, {"-font", "{Microsoft YaHei} 8"}},
       "grid", {{"-row", "4"}, {"-column", "0"}, {"-sticky", "e"}, {"-padx", "10"}, {"-pady", "0 3"}}},
  };
  for (const Expect& e : table) {
    const std::string w = e.widget(*app);
    // A member that was never filled would give an empty path; stopping here is clearer than the
    // Tcl errors that would follow.
    ASSERT_FALSE(w.empty());
    SCOPED_TRACE(w);
    EXPECT_EQ(tk::call({"winfo", "class", w}), e.klass);
    for (const auto& [opt, value] : e.options) EXPECT_EQ(cget(w, opt), value) << opt;
    if (!e.manager.empty()) {
      // The manager is compared first, since the placement options only make sense for the manager
      // that was asked for them.
      EXPECT_EQ(tk::call({"winfo", "manager", w}), e.manager);
      auto info = manager_info(e.manager, w);
      for (const auto& [opt, value] : e.placement) EXPECT_EQ(info[opt], value) << opt;
    }
  }

  // Only these set a font, a colour or a cursor.
  std::set<std::string> styled = {by_text("关于"), ".copyright", app->left_listbox,
                                  app->right_listbox};
  // A std::function, because the lambda has to call itself by name for the children.
  std::function<void(const std::string&)> walk = [&](const std::string& w) {
    for (const auto& c : ui_test::children(w)) {
      const std::string klass = tk::call({"winfo", "class", c});
      // Themed widgets have class names starting with T, such as TButton; the list boxes are
      // classic widgets. A styled widget skips only the comparison, as the walk still descends
      // into its children.
      if (!styled.count(c) && klass[0] == 'T') {
        // As a fresh widget of its kind has it.
        std::string kind = "ttk::" + klass.substr(1);
        // Turns the class into the command that creates it: "TCheckbutton" becomes
        // "ttk::Checkbutton" above and "ttk::checkbutton" here.
        for (char& ch : kind) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const std::string probe = ".style_probe";
        // Comparing with a fresh widget avoids hard-coded defaults, which differ between widget
        // kinds and themes.
        tk::call({kind, probe});
        for (const char* opt : {"-font", "-foreground", "-cursor", "-style"}) {
          std::string want;
          try {
            want = cget(probe, opt);
          } catch (const tk::Error&) {
            // Not every kind has all four options: a ttk::frame has no -font, so cget throws and
            // that option is passed over.
            continue;
          }
          EXPECT_EQ(cget(c, opt), want) << c << " " << opt;
        }
        // Frees the fixed path for the next widget. The walk never meets the probe, because the
        // children of "." were read before the first one was made and deeper levels are read after
        // it is gone.
        tk::call({"destroy", probe});
      }
      walk(c);
    }
  };
  walk(".");
}

TEST_F(MainWindow, SpareSpaceGoesWhereTheLayoutSays) {
  // Without a value after -weight, grid returns the current setting and changes nothing.
  const auto weight = [](const std::string& w, const char* what, int i) {
    return tk::call({"grid", what, w, i, "-weight"});
  };
  EXPECT_EQ(weight(".", "columnconfigure", 0), "1");
  // Row 2 holds the paned lists, so it alone takes extra height.
  for (int r = 0; r <= 4; ++r) EXPECT_EQ(weight(".", "rowconfigure", r), r == 2 ? "1" : "0") << r;
  // Column 1 is the folder field and column 11 the sub-folder box.
  for (int c = 0; c <= 13; ++c)
    EXPECT_EQ(weight(".row0", "columnconfigure", c), c == 1 || c == 11 ? "1" : "0") << c;
  for (int c = 0; c <= 4; ++c) EXPECT_EQ(weight(".row3", "columnconfigure", c), c == 0 ? "1" : "0");
  EXPECT_EQ(weight(".row1", "columnconfigure", 0), "0");
  for (const char* frame : {".paned.left", ".paned.right"}) {
    EXPECT_EQ(weight(frame, "columnconfigure", 0), "1");
    EXPECT_EQ(weight(frame, "rowconfigure", 0), "1");
  }
  EXPECT_EQ(tk::call_list({".paned", "panes"}),
            (std::vector<std::string>{".paned.left", ".paned.right"}));
  EXPECT_EQ(tk::call({".paned", "pane", ".paned.left", "-weight"}), "1");
  EXPECT_EQ(tk::call({".paned", "pane", ".paned.right", "-weight"}), "1");

  // Wider: the folder field and the sub-folder column grow alike, the
  // buttons stay at the right edge; taller: only the lists grow.
  const auto width = [](const std::string& w) { return std::stoi(tk::call({"winfo", "width", w})); };
  const auto height = [](const std::string& w) { return std::stoi(tk::call({"winfo", "height", w})); };
  const auto right_edge = [&](const std::string& w) {
    // rootx is the left edge in screen coordinates, so adding the width gives the right edge,
    // comparable across widgets in different frames.
    return std::stoi(tk::call({"winfo", "rootx", w})) + width(w);
  };
  const std::string confirm = by_text("确认修改");
  const auto column_width = [](int c) {
    // grid bbox returns x, y, width and height; index 2 is the width of the column, which can be
    // larger than the widget in it.
    return std::stoi(tk::call_list({"grid", "bbox", ".row0", c, 0}).at(2));
  };
  // Sizes are taken before the resize and only their growth is checked, because the natural sizes
  // depend on the fonts.
  const int entry = width(app->folder_entry), sub = width(".row0.subfolders");
  const int sub_column = column_width(11);
  const int lists = height(".paned"), row0 = height(".row0");
  const int left = width(".paned.left"), right = width(".paned.right");
  // 200 pixels more each way than the starting 1100x680. The new sizes can be read only after the
  // pump has let the layout run.
  tk::call({"wm", "geometry", ".", "1300x880"});
  pump();
  // Two columns of weight 1 share the extra 200 pixels, 100 each.
  EXPECT_EQ(width(app->folder_entry) - entry, 100);
  EXPECT_EQ(column_width(11) - sub_column, 100);
  // The 10 is the right padding of .row3; the button itself has none.
  EXPECT_EQ(right_edge(confirm), std::stoi(tk::call({"winfo", "rootx", "."})) + 1300 - 10);
  EXPECT_EQ(height(".paned") - lists, 200);
  EXPECT_EQ(height(".row0"), row0);
  EXPECT_EQ(width(".row0.subfolders"), sub);  // centred in its wider column
  // Both panes have weight 1 and should gain the same; one pixel is allowed for rounding.
  EXPECT_LE(std::abs((width(".paned.left") - left) - (width(".paned.right") - right)), 1);
}

// At the default size every control of the top bar, of both option lines and
// of the status bar is shown whole: mapped, at its requested width, and inside
// the window.
TEST_F(MainWindow, EveryControlOfTheRowsFitsTheDefaultWindow) {
  ASSERT_EQ(tk::call({"wm", "geometry", "."}).substr(0, 8), "1100x680");
  const auto number = [](const std::string& what, const std::string& w) {
    return std::stoi(tk::call({"winfo", what, w}));
  };
  const int left = number("rootx", "."), right = left + number("width", ".");
  std::function<void(const std::string&)> check = [&](const std::string& w) {
    const auto kids = ui_test::children(w);
    for (const auto& c : kids) check(c);
    if (!kids.empty()) return;
    SCOPED_TRACE(w);
    EXPECT_EQ(tk::call({"winfo", "ismapped", w}), "1");
    EXPECT_GE(number("width", w), number("reqwidth", w));
    EXPECT_GE(number("rootx", w), left);
    EXPECT_LE(number("rootx", w) + number("width", w), right);
  };
  for (const char* row : {".row0", ".row1.a", ".row1.b", ".row3"}) {
    SCOPED_TRACE(std::string(row) + " needs " + std::to_string(number("reqwidth", row)) + " px");
    check(row);
  }
}

// On X11 the toolkit's named fonts are one CJK UI face at the pixel size of
// Windows' default UI font, with Tk's sizes and weights relative to it, and
// the family the windows name, "Microsoft YaHei", is that face as well.
TEST_F(MainWindow, FontsAreOneChineseUiFace) {
  struct Named {
    const char* font;
    const char* family;
    int size;
    const char* weight;
  };
  const Named table[] = {
      {"TkDefaultFont", "Noto Sans CJK SC", -12, "normal"},
      {"TkTextFont", "Noto Sans CJK SC", -12, "normal"},
      {"TkMenuFont", "Noto Sans CJK SC", -12, "normal"},
      {"TkHeadingFont", "Noto Sans CJK SC", -12, "bold"},
      {"TkCaptionFont", "Noto Sans CJK SC", -14, "bold"},
      {"TkSmallCaptionFont", "Noto Sans CJK SC", -11, "normal"},
      {"TkIconFont", "Noto Sans CJK SC", -12, "normal"},
      {"TkTooltipFont", "Noto Sans CJK SC", -11, "normal"},
      {"TkFixedFont", "Noto Sans Mono CJK SC", -12, "normal"},
  };
  for (const Named& n : table) {
    SCOPED_TRACE(n.font);
    EXPECT_EQ(tk::call({"font", "configure", n.font, "-family"}), n.family);
    EXPECT_EQ(tk::call({"font", "configure", n.font, "-size"}), std::to_string(n.size));
    EXPECT_EQ(tk::call({"font", "configure", n.font, "-weight"}), n.weight);
    // The face is installed: the font is what it asks for.
    EXPECT_EQ(tk::call({"font", "actual", n.font, "-family"}), n.family);
  }
  for (const std::string& w : {by_text("关于"), std::string(".copyright"), app->left_listbox}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(tk::call({"font", "actual", cget(w, "-font"), "-family"}), "Noto Sans CJK SC");
  }
}

// ---- triggers ----

struct Trigger {
  // Shown with a failure to tell which entry was running.
  std::string what;
  // Gets the app as an argument, so an entry can use the paths held in its members.
  std::function<void(ui_test::CountingSorvella&)> act;
  std::map<std::string, int> expected;  // all other handlers: 0
};

// On a check box this flips the variable and then runs the command, as a click does; on a button
// it just runs the command. Pumping is left to the caller.
void invoke(const std::string& w) { tk::call({w, "invoke"}); }

TEST_F(MainWindow, EachCommandAndBindingCallsItsHandlerOnce) {
  using App = ui_test::CountingSorvella;
  // An empty map means that no handler may run. Typing a start number or a folder is such a case,
  // while typing an insert position does call the rule handler. The Shift and Left entries show
  // that the text fields react to keys that change no text.
  std::vector<Trigger> table = {
      {"浏览...", [](App&) { invoke(by_text("浏览...")); }, {{"_browse_folder", 1}}},
      {"包含子文件夹", [](App& a) { invoke(a.cb_subfolders); }, {{"_refresh_file_list", 1}}},
      {"刷新", [](App&) { invoke(by_text("刷新")); }, {{"_refresh_file_list", 1}}},
      {"关于", [](App&) { tk::call({"event", "generate", by_text("关于"), "<Button-1>"}); },
       {{"_show_about", 1}}},
      {"预览修改", [](App&) { invoke(by_text("预览修改")); }, {{"_preview_rename", 1}}},
      {"确认修改", [](App&) { invoke(by_text("确认修改")); }, {{"_confirm_rename", 1}}},
      {"start number up",
       [](App& a) { tk::call({"event", "generate", a.start_num_spin, "<<Increment>>"}); },
       {{"_on_rule_changed", 1}}},
      {"start number typed", [](App& a) { ui_test::type_key(a.start_num_spin, "5"); }, {}},
      {"insert position up",
       [](App& a) { tk::call({"event", "generate", a.insert_pos_spin, "<<Increment>>"}); },
       {{"_on_rule_changed", 1}}},
      {"insert position typed", [](App& a) { ui_test::type_key(a.insert_pos_spin, "7"); },
       {{"_on_rule_changed", 1}}},
      {"number position",
       [](App& a) {
         // Setting the choice from a script sends no event, so the selection event has to be
         // generated separately.
         tk::call({a.num_pos_combo, "current", 1});
         tk::call({"event", "generate", a.num_pos_combo, "<<ComboboxSelected>>"});
       },
       {{"_on_rule_changed", 1}}},
      {"folder typed", [](App& a) { ui_test::type_key(a.folder_entry, "x"); }, {}},
      {"Shift in insert text", [](App& a) { ui_test::type_key(a.insert_text_entry, "Shift_L"); },
       {{"_on_rule_changed", 1}}},
      {"arrow in delete text", [](App& a) { ui_test::type_key(a.remove_text_entry, "Left"); },
       {{"_on_rule_changed", 1}}},
      {"replace from typed", [](App& a) { ui_test::type_key(a.replace_from_entry, "a"); },
       {{"_on_rule_changed", 1}}},
      {"replace to typed", [](App& a) { ui_test::type_key(a.replace_to_entry, "b"); },
       {{"_on_rule_changed", 1}}},
      {"list wheel", [](App& a) {
         tk::call({"event", "generate", a.left_listbox, "<MouseWheel>", "-delta", 120});
       }, {}},
  };
  // The type boxes have a handler of their own, unlike the rule boxes added below.
  for (const auto& ext : {"MOV", "MPEG", "MKV", "VOB", "MP4", "AVI", "MPG"})
    table.push_back({ext, [ext](App&) { invoke(by_text(ext)); }, {{"_on_ext_changed", 1}}});
  // Pointers to members, so each entry reads the path from the app it is given when it runs.
  for (std::string Sorvella::*cb :
       {&Sorvella::cb_clean_junk, &Sorvella::cb_artist_title, &Sorvella::cb_title_artist,
        &Sorvella::cb_remove_brackets, &Sorvella::cb_detect_language, &Sorvella::cb_remove_number,
        &Sorvella::cb_add_number, &Sorvella::cb_insert_char, &Sorvella::cb_remove_text,
        &Sorvella::cb_replace_text})
    table.push_back({"rule box", [cb](App& a) { invoke(a.*cb); }, {{"_on_rule_changed", 1}}});

  for (const Trigger& t : table) {
    SCOPED_TRACE(t.what);
    // The counts start afresh but the window does not: ticks and typed text from earlier entries
    // remain.
    app->calls.clear();
    t.act(*app);
    pump();
    std::map<std::string, int> got;
    // Drops zero counts, so that the comparison of whole maps fails for a missing call, a repeated
    // call and a call to an unexpected handler alike.
    for (const auto& [k, v] : app->calls)
      if (v != 0) got[k] = v;
    EXPECT_EQ(got, t.expected);
  }
}

TEST_F(MainWindow, HandlersSeeTheNewValueAndClassBindingsStillRun) {
  // Puts the cursor behind the default text, so the typed x gives 国漫x.
  tk::call({app->insert_text_entry, "icursor", "end"});
  ui_test::type_key(app->insert_text_entry, "x");
  EXPECT_EQ(app->insert_text.get(), "国漫x");
  ASSERT_EQ(app->insert_text_seen.size(), 1u);
  // The value noted during the handler call. A handler run before the key reached the variable
  // would have noted 国漫.
  EXPECT_EQ(app->insert_text_seen[0], "国漫x");

  invoke(app->cb_add_number);
  EXPECT_TRUE(app->rule_add_number.get());
  invoke(by_text("MPEG"));
  // Index 1 is mpeg, ticked at the start, so one invoke clears it.
  EXPECT_FALSE(app->ext_vars[1].second.get());

  tk::call({app->num_pos_combo, "current", 1});
  tk::call({"event", "generate", app->num_pos_combo, "<<ComboboxSelected>>"});
  EXPECT_EQ(app->number_position.get(), "后面");

  tk::call({"event", "generate", app->start_num_spin, "<<Increment>>"});
  // The step from 1 to 2 is done by the spin box's own class binding, which must still run beside
  // the application's binding.
  EXPECT_EQ(app->start_num_var.get(), 2);
  // A typed start number goes into the variable without a call.
  app->calls.clear();
  // Empties the field first; otherwise the 9 would join the 2 already there.
  tk::call({app->start_num_spin, "set", ""});
  ui_test::type_key(app->start_num_spin, "9");
  EXPECT_EQ(app->start_num_var.get(), 9);
  EXPECT_EQ(app->calls["_on_rule_changed"], 0);
}

TEST_F(MainWindow, ArmsTheAutomaticUpdateCheckOnceAfterThreeSeconds) {
  // Taken after SetUp, so the timer is already slightly ahead of this clock; the wide margins
  // below absorb that.
  const auto start = std::chrono::steady_clock::now();
  // Times are counted from the start and not from the previous call. The pump is essential,
  // because Tk timers fire only while events are processed; the short sleep keeps the loop from
  // using a full core.
  const auto run_until = [&](std::chrono::milliseconds t) {
    while (std::chrono::steady_clock::now() - start < t) {
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  // One second before the timer is due, nothing may have been called.
  run_until(std::chrono::milliseconds(2000));
  EXPECT_EQ(app->calls["_auto_check_update"], 0);
  run_until(std::chrono::milliseconds(4500));
  EXPECT_EQ(app->calls["_auto_check_update"], 1);
  // A timer repeating every three seconds would have fired again at about six, so a count still at
  // 1 shows that it runs once.
  run_until(std::chrono::milliseconds(7000));
  EXPECT_EQ(app->calls["_auto_check_update"], 1);
}

TEST_F(MainWindow, WindowIconHoldsEveryFrameOfTheIconFile) {
  pump();
  // The whole list is compared, so a missing or additional frame fails as well as a wrong size.
  EXPECT_EQ(ui_test::window_icon_sizes("."), (ui_test::IconSizes{{48, 48}, {32, 32}, {16, 16}}));
}

}  // namespace
