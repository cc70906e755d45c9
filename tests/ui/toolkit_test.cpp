// The toolkit layer with the main window running: texts that must not become
// code, characters above U+FFFF, bytes that are not UTF-8, integer reads,
// background errors and calls posted from other threads.

#include <gtest/gtest.h>

#include <tcl.h>
#include <tk.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/ui/ui_support.h"

namespace {

using ui_test::pump;

// Runs whatever is queued, with or without an interpreter.
void drain_events() {
  // The flag TCL_DONT_WAIT makes a round return at once when nothing is ready, so the count bounds
  // the number of events handled, not a time. It calls Tcl directly because tests use it after the
  // main object is gone.
  for (int i = 0; i < 100; ++i) Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
}

// Each test gets its own main window, with the first events already handled. A test may reset
// `app` itself to see what happens afterwards, because resetting it again in TearDown does
// nothing.
class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::start_environment();
    app = std::make_unique<ui_test::CountingSorvella>();
    pump();
  }
  void TearDown() override { app.reset(); }

  // Runs the event loop until `done` or about five seconds have passed.
  template <class F>
  void run_until(F done, int rounds = 500) {
    // With the default of 500 rounds of 10 ms this gives about five seconds. It does not report a
    // timeout, so callers check their condition afterwards. A predicate that is always false
    // simply runs the loop for the given rounds, about 0.3 seconds for 30.
    for (int i = 0; i < rounds && !done(); ++i) {
      tk::call({"update"});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::unique_ptr<ui_test::CountingSorvella> app;
};

TEST_F(Toolkit, NamesWithTclSyntaxAndAstralCharactersShowAsTheyAre) {
  // Brackets would run a command, a dollar sign would read a variable and a lone brace would break
  // a list if a name were ever pasted into a script instead of being passed as one argument.
  const std::vector<std::string> names = {
      "a]; exec rm -rf ~ [b.mp4",
      "$HOME {x}.mkv",
      "[exec touch pwned].avi",
      "unbalanced { brace \\.mov",
      "🎬 周杰伦 - 晴天 😀.mp4",
      "tab\there \"quoted\".mpg",
  };
  tk::listbox_append(app->left_listbox, names);
  EXPECT_EQ(tk::listbox_rows(app->left_listbox), names);
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(tk::call({app->left_listbox, "get", static_cast<int>(i)}), names[i]);

  // Through a variable bound to an entry, and through Tcl's own string
  // commands (raw 4-byte UTF-8 would crash `string tolower`).
  for (const auto& n : names) {
    app->folder_path.set(n);
    pump();
    EXPECT_EQ(tk::call({app->folder_entry, "get"}), n);
    EXPECT_EQ(app->folder_path.get(), n);
  }
  EXPECT_EQ(tk::call({"string", "tolower", "🎬 ABC"}), "🎬 abc");
  EXPECT_EQ(tk::call({"string", "length", "🎬"}), "2");  // Tcl 8.6 counts UTF-16 units
  // The third name would create this file in the current directory if its bracketed part were
  // evaluated at any step above.
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  tk::listbox_clear(app->left_listbox);
  EXPECT_TRUE(tk::listbox_rows(app->left_listbox).empty());
}

TEST_F(Toolkit, BytesThatAreNotUtf8ShowAsReplacementCharacters) {
  const std::vector<std::string> rows = {"bad\xff.mp4", "cut \xe6\x99.mkv", "nul\0byte.avi",
                                         "\xed\xa0\x80surrogate.mov"};
  std::vector<std::string> with_nul = rows;
  // A plain literal ends at its first NUL when converted to a string, so the row in `rows` is just
  // "nul". Giving the length of 12 keeps the NUL and the nine...
  with_nul[2] = std::string("nul\0byte.avi", 12);
  tk::listbox_append(app->left_listbox, with_nul);
  // Each invalid byte becomes one U+FFFD, written EF BF BD here: one for the stray FF, two for the
  // cut sequence E6 99 and three for the encoded surrogate ED A0 80. The embedded NUL comes back
  // unchanged.
  EXPECT_EQ(tk::listbox_rows(app->left_listbox),
            (std::vector<std::string>{"bad\xEF\xBF\xBD.mp4", "cut \xEF\xBF\xBD\xEF\xBF\xBD.mkv",
                                      std::string("nul\0byte.avi", 12),
                                      "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDsurrogate.mov"}));
  pump();  // and they draw
}

// Filled in one step, a list is left as deleting every row and appending
// leaves it: nothing selected, the last row active, the view at the top.
TEST_F(Toolkit, SettingAllRowsLeavesTheListAsDeleteAndAppend) {
  const std::string& lb = app->left_listbox;
  std::vector<std::string> rows;
  for (int i = 0; i < 300; ++i) rows.push_back("第 " + std::to_string(i) + " 行 🎬.mp4");
  for (std::size_t count : {std::size_t{300}, std::size_t{120}, std::size_t{0}}) {
    SCOPED_TRACE(count);
    tk::listbox_set(lb, rows);
    pump();
    tk::call({lb, "selection", "set", 3, 5});
    tk::call({lb, "activate", 7});
    tk::call({lb, "yview", 100});
    pump();
    const std::vector<std::string> now(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count));
    tk::listbox_set(lb, now);
    pump();
    EXPECT_EQ(tk::listbox_rows(lb), now);
    EXPECT_EQ(tk::call({lb, "curselection"}), "");
    EXPECT_EQ(tk::call({lb, "index", "active"}), std::to_string(count == 0 ? 0 : count - 1));
    EXPECT_EQ(tk::call({lb, "yview"}).substr(0, 4), "0.0 ");
  }
  // Rows appended afterwards go after the ones set.
  tk::listbox_set(lb, std::vector<std::string>{"a\xFF.mp4"});
  tk::listbox_append(lb, {"b.mp4"});
  EXPECT_EQ(tk::listbox_rows(lb), (std::vector<std::string>{"a\xEF\xBF\xBD.mp4", "b.mp4"}));
  tk::listbox_clear(lb);
  EXPECT_TRUE(tk::listbox_rows(lb).empty());
}

TEST_F(Toolkit, IntegerVariablesReadAsTheToolkitReadsIntegers) {
  struct Case {
    const char* text;
    const char* value;  // decimal; nullptr: the read fails
  };
  const Case cases[] = {
      {"5", "5"},         {" 7 ", "7"},     {"-2", "-2"},       {"+4", "4"},
      {"2.9", "2"},       {"-2.9", "-2"},   {"1e3", "1000"},    {".5", "0"},
      {"0x10", "16"},     {"010", "8"},     {"99999999", "99999999"},
      {"", nullptr}, {"abc", nullptr}, {"3a", nullptr},
      {"inf", nullptr}, {"nan", nullptr}, {"-inf", nullptr},
      // Of any size, never wrapped; a decimal number cut toward zero exactly.
      {"9223372036854775807", "9223372036854775807"}, {"-9223372036854775808", "-9223372036854775808"},
      {" -0 ", "0"}, {"9223372036854775808", "9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      {"0xffffffffffffffff", "18446744073709551615"}, {"-9223372036854775809", "-9223372036854775809"},
      {"-18446744073709551615", "-18446744073709551615"},
      {"123456789012345678901", "123456789012345678901"},
      {"1e20", "100000000000000000000"}, {"-1e20", "-100000000000000000000"},
      {"1e30", "1000000000000000019884624838656"}, {"9.3e18", "9300000000000000000"},
  };
  for (const Case& c : cases) {
    tk::call({"set", app->start_num_var.name(), c.text});
    const std::optional<text::BigInteger> read = app->start_num_var.get();
    EXPECT_EQ(read ? std::optional<std::string>(read->decimal()) : std::nullopt,
              c.value ? std::optional<std::string>(c.value) : std::nullopt)
        << '"' << c.text << '"';
    if (c.value) EXPECT_EQ(app->start_num_var.value().decimal(), c.value) << '"' << c.text << '"';
    else EXPECT_THROW(app->start_num_var.value(), tk::Error) << '"' << c.text << '"';
  }
  // A failed read carries the toolkit's message.
  tk::call({"set", app->start_num_var.name(), "abc"});
  try {
    app->start_num_var.value();
    ADD_FAILURE() << "read a value";
  } catch (const tk::Error& e) {
    EXPECT_STREQ(e.what(), "expected floating-point number but got \"abc\"");
  }
  // What the spin box shows is what the variable holds.
  tk::call({app->insert_pos_spin, "set", "12.7"});
  EXPECT_EQ(app->insert_pos_var.get(), 12);
  tk::call({app->insert_pos_spin, "set", ""});
  EXPECT_EQ(app->insert_pos_var.get(), std::nullopt);
}

TEST_F(Toolkit, BooleanAndTextVariablesRoundTrip) {
  app->rule_clean_junk.set(true);
  pump();
  // The widget's selected state follows the variable, which shows that the C++ write reached the
  // checkbutton. Invoking it then goes the other way, from widget to variable.
  EXPECT_EQ(tk::call({app->cb_clean_junk, "instate", "selected"}), "1");
  tk::call({app->cb_clean_junk, "invoke"});
  EXPECT_FALSE(app->rule_clean_junk.get());
  // Tcl does not accept "maybe" as a boolean, so the read throws instead of choosing true or
  // false.
  tk::call({"set", app->rule_clean_junk.name(), "maybe"});
  EXPECT_THROW(app->rule_clean_junk.get(), tk::Error);
  app->replace_to.set("");
  EXPECT_EQ(app->replace_to.get(), "");
}

TEST_F(Toolkit, ErrorsInHandlersGoToStandardErrorWithoutADialog) {
  // A dialog would come from Tk's bgerror or a message box: record both.
  tk::call({"proc", "tk_messageBox", "args", "lappend ::dialogs $args; return ok"});
  tk::call({"proc", "bgerror", "args", "lappend ::dialogs $args"});
  tk::call({"set", "::dialogs", ""});

  const tk::Command failing = tk::command([] { throw std::runtime_error("handler failed here"); });
  // Capturing has to span the event loop below, because the timers and the posted call run only
  // there.
  testing::internal::CaptureStderr();
  // From the timer, from a binding, and from a posted call.
  tk::call({"after", 0, failing});
  tk::bind(app->status_label, "<Button-1>", failing);
  tk::call({"event", "generate", app->status_label, "<Button-1>"});
  tk::after(0, [] { throw std::logic_error("timer failed here"); });
  tk::poster()([] { throw std::runtime_error("post failed here"); });
  // There is no single condition to wait for, so the loop runs a fixed 30 rounds, enough for all
  // the queued handlers to fail.
  run_until([] { return false; }, 30);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_NE(err.find("handler failed here"), std::string::npos) << err;
  EXPECT_NE(err.find("timer failed here"), std::string::npos) << err;
  EXPECT_NE(err.find("post failed here"), std::string::npos) << err;
  EXPECT_EQ(tk::call({"set", "::dialogs"}), "");
  // A dialog would be a new child of the main window and raise this count above five.
  EXPECT_EQ(ui_test::children(".").size(), 5u);  // no window came up
  // The window goes on working.
  tk::call({ui_test::by_text("刷新"), "invoke"});
  EXPECT_EQ(app->calls["_refresh_file_list"], 1);
}

TEST_F(Toolkit, ErrorsOfDirectCallsAreExceptions) {
  EXPECT_THROW(tk::call({".no_such_widget", "configure"}), tk::Error);
  try {
    tk::call({"error", "from Tcl: 测试"});
    FAIL();
  } catch (const tk::Error& e) {
    EXPECT_STREQ(e.what(), "from Tcl: 测试");
  }
  // Here the failing command is called from C++, so its exception passes through Tcl as an error
  // and arrives as tk::Error with its original type lost. In the event loop there is no such
  // caller, and the error is printed instead.
  const tk::Command failing = tk::command([] { throw std::runtime_error("inner"); });
  EXPECT_THROW(tk::call({failing.name()}), tk::Error);
}

TEST_F(Toolkit, CommandsReceiveTheirArgumentsAndBindingsCanStop) {
  tk::Args got;
  const tk::Command record = tk::command([&](const tk::Args& a) { got = a; });
  // A space, a lone brace, a character above U+FFFF and an empty word would be split, rejected,
  // altered or dropped if the words were joined into a script.
  tk::call({record.name(), "a b", "{", "🎬", ""});
  EXPECT_EQ(got, (tk::Args{"a b", "{", "🎬", ""}));

  // A binding script is the command word with the fields asked for; Flow::stop
  // keeps the class bindings from running.
  int later = 0;
  const tk::Command stop = tk::command([](const tk::Args&) { return tk::Flow::stop; });
  const tk::Command count = tk::command([&] { ++later; });
  tk::call({"bind", "TestTag", "<<Probe>>", tk::List{count.name()}});
  // Tags are handled in this order, so the widget's own binding runs before the one on TestTag and
  // can stop it. The list also replaces the default tags, which leaves only these two in play.
  tk::call({"bindtags", app->status_label, tk::List{app->status_label, "TestTag"}});
  tk::bind(app->status_label, "<<Probe>>", record, {"%W"});
  tk::call({"event", "generate", app->status_label, "<<Probe>>"});
  // Tk replaces %W with the path of the widget that received the event.
  EXPECT_EQ(got, (tk::Args{app->status_label}));
  EXPECT_EQ(later, 1);
  // This binding replaces the recording one. The count stays at 1 because the stop result ends the
  // event before TestTag is reached.
  tk::bind(app->status_label, "<<Probe>>", stop);
  tk::call({"event", "generate", app->status_label, "<<Probe>>"});
  EXPECT_EQ(later, 1);
}

TEST_F(Toolkit, CommandsOfAWindowGoWithIt) {
  tk::call({"toplevel", ".owner"});
  auto held = std::make_shared<int>(0);
  // The second argument ties the command to the window. The lambda holds its own copy of the
  // pointer, so the use count tells whether the function still exists: 2 while it is registered, 1
  // once it is released.
  const tk::Command cmd = tk::command([held] { ++*held; }, ".owner");
  tk::call({cmd.name()});
  EXPECT_EQ(*held, 1);
  EXPECT_EQ(held.use_count(), 2);
  tk::call({"destroy", ".owner"});
  EXPECT_EQ(held.use_count(), 1);  // the function was released
  EXPECT_THROW(tk::call({cmd.name()}), tk::Error);
}

TEST_F(Toolkit, PostedCallsRunInOrderOnTheMainThread) {
  const auto main_id = std::this_thread::get_id();
  std::vector<int> seen;
  std::atomic<bool> off_thread{false};
  const tk::Poster post = tk::poster();
  // Each value encodes its producer and position: 4005 is call 5 of worker 2, because 4005 / 2000
  // is 2. The three workers post 6000 calls in total.
  constexpr int kEach = 2000;
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i)
        post([&, w, i] {
          if (std::this_thread::get_id() != main_id) off_thread = true;
          // The vector needs no lock as long as calls run on the main thread, which the check
          // before this line records.
          seen.push_back(w * kEach + i);
        });
    });
  // The main thread handles no events while it joins, so this returns only if posting does not
  // wait for the call to run. It also ends the workers before their captured references go away.
  for (auto& t : workers) t.join();
  run_until([&] { return seen.size() == 3 * kEach; });
  ASSERT_EQ(seen.size(), 3u * kEach);
  EXPECT_FALSE(off_thread);
  // Each producer's calls in its own order.
  for (int w = 0; w < 3; ++w) {
    // Calls of different workers may interleave freely; only the values of one worker must rise.
    int last = -1;
    for (int v : seen)
      if (v / kEach == w) {
        EXPECT_LT(last, v);
        last = v;
      }
  }
}

TEST_F(Toolkit, APostForAWindowThatIsGoneDoesNotRun) {
  tk::call({"toplevel", ".dialog"});
  const tk::Poster post = tk::poster(".dialog");
  bool ran = false, ran_before = false;
  // The first post shows that the poster works while the window exists, so the silence after the
  // destroy is due to the missing window.
  std::thread([&] { post([&] { ran_before = true; }); }).join();
  run_until([&] { return ran_before; });
  EXPECT_TRUE(ran_before);
  tk::call({"destroy", ".dialog"});
  std::thread([&] { post([&] { ran = true; }); }).join();
  // A call that was wrongly kept would need the event loop to show itself, so the loop runs for 30
  // rounds before the check.
  run_until([] { return false; }, 30);
  EXPECT_FALSE(ran);
}

TEST_F(Toolkit, APostThatOutlivesTheInterpreterDoesNotRun) {
  // The flag is shared with the callbacks, so each of them holds it for as long as the callback
  // itself is kept.
  auto ran = std::make_shared<bool>(false);
  const tk::Poster post = tk::poster();
  post([ran] { *ran = true; });  // queued, then the interpreter goes
  app.reset();
  drain_events();
  EXPECT_FALSE(*ran);
  // The second case posts when the interpreter is already gone, whereas the first call was queued
  // before that.
  std::thread([&] { post([ran] { *ran = true; }); }).join();
  drain_events();
  EXPECT_FALSE(*ran);
}

TEST_F(Toolkit, DialogsAreTheToolkitsProcedures) {
  tk::call({"proc", "tk_messageBox", "args", "lappend ::boxes $args; return yes"});
  // The braces make the path with a space a single result, which must come back without them.
  tk::call({"proc", "tk_chooseDirectory", "args", "lappend ::boxes $args; return {/tmp/a b}"});
  tk::call({"set", "::boxes", ""});
  EXPECT_TRUE(tk::ask_yes_no("确认修改", "即将重命名 2 个文件，是否继续？"));
  tk::show_info("完成", "a]; [b");
  tk::show_error("下载失败", "x", ".");
  EXPECT_EQ(tk::choose_directory("选择 QVX 文件所在文件夹"), "/tmp/a b");
  // Each replaced procedure appends its whole argument list as one element, so three boxes and one
  // folder choice give four entries, in the order of the calls.
  const auto boxes = tk::split_list(tk::call({"set", "::boxes"}));
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(tk::split_list(boxes[0]),
            (std::vector<std::string>{"-icon", "question", "-type", "yesno", "-title", "确认修改",
                                      "-message", "即将重命名 2 个文件，是否继续？"}));
  EXPECT_EQ(tk::split_list(boxes[1]),
            (std::vector<std::string>{"-icon", "info", "-type", "ok", "-title", "完成", "-message",
                                      "a]; [b"}));
  EXPECT_EQ(tk::split_list(boxes[2]).back(), ".");
  EXPECT_EQ(tk::split_list(boxes[3]),
            (std::vector<std::string>{"-title", "选择 QVX 文件所在文件夹"}));
}

TEST_F(Toolkit, RunReturnsOnQuitAndWhenTheMainWindowIsDestroyed) {
  // The timer is set before `run`, which blocks until the loop ends. Quitting leaves the main
  // window in place, so the same object can run again; destroying the window ends the second run.
  tk::after(50, [] { tk::quit(); });
  app->run();
  EXPECT_EQ(tk::call({"winfo", "exists", "."}), "1");
  tk::after(50, [] { tk::call({"destroy", "."}); });
  app->run();
  EXPECT_EQ(Tk_GetNumMainWindows(), 0);
}

TEST_F(Toolkit, PhotosFromFilesAreResampledToExactlyTheSizeAsked) {
  // A 64 x 48 picture, half red, half blue, written by Tk itself.
  const std::string file = testing::TempDir() + "/sorvella-64x48.png";
  tk::call({"image", "create", "photo", "::wide", "-width", 64, "-height", 48});
  tk::call({"::wide", "put", "red", "-to", 0, 0, 32, 48});
  tk::call({"::wide", "put", "blue", "-to", 32, 0, 64, 48});
  tk::call({"::wide", "write", file, "-format", "png"});
  // The target is square although the source is 4 to 3, so each axis is scaled on its own. The
  // colour border moves from x 32 to x 16, and the samples at 2 and 29 lie well away from any
  // blending there.
  const tk::Photo photo = tk::Photo::from_file(file, 32, 32);
  EXPECT_EQ(photo.width(), 32);
  EXPECT_EQ(photo.height(), 32);
  EXPECT_EQ(tk::call({photo.name(), "get", 2, 16}), "255 0 0");
  EXPECT_EQ(tk::call({photo.name(), "get", 29, 16}), "0 0 255");
  std::filesystem::remove(file);

  // The stream below lives in its own block so that it is flushed and closed before the file is
  // read.
  const std::string junk = testing::TempDir() + "/sorvella-junk.png";
  { std::ofstream(junk) << "not a picture"; }
  EXPECT_ANY_THROW(tk::Photo::from_file(junk, 32, 32));
  std::filesystem::remove(junk);
}

TEST(Centring, FloorsHalfTheDifference) {
  struct Case {
    int w, h, sw, sh;
    const char* expected;
  };
  // Halves round down: 1367 - 1100 = 267 gives 133, and 1025 - 1100 = -75 gives -38, where integer
  // division would give -37. A negative offset is written "+-38" because "-38" would count from
  // the right edge of the screen.
  const Case cases[] = {
      {1100, 680, 1920, 1080, "+410+200"}, {1100, 680, 1366, 768, "+133+44"},
      {1100, 680, 1367, 768, "+133+44"},   {1100, 680, 1025, 768, "+-38+44"},
      {1100, 680, 1100, 680, "+0+0"},      {1100, 680, 1000, 500, "+-50+-90"},
      {1101, 681, 1100, 680, "+-1+-1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tk::centered_position(c.w, c.h, c.sw, c.sh), c.expected)
        << c.w << "x" << c.h << " on " << c.sw << "x" << c.sh;
}

}  // namespace
