// The program as a process: which program folders let it start, its exit
// status and its report. Each test runs the program from a folder of its own
// (a copy of the executable with chosen pieces beside it) on an X server of
// its own, and closes the window the way a user does, by the window
// manager's delete request.

#include <gtest/gtest.h>

#include "tests/program/program_support.h"

using namespace program_test;

namespace {

struct Outcome {
  std::optional<int> status;  // none: still running at the deadline (then killed)
  bool window_seen = false;
  std::string err;
};

struct Launch {
  EnvChanges env = {};
  bool close_streams = false;
  bool close_window = true;  // when it appears
  bool display = true;
};

Outcome run(const ProgramFolder& folder, const Launch& how = {}) {
  std::optional<XServer> x;
  if (how.display) x.emplace();
  std::optional<XConnection> c;
  if (x) c.emplace(x->name);
  Process p(folder, x ? x->name : "", how.env, how.close_streams);
  Outcome out;
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline && !p.poll()) {
    if (c && !out.window_seen) {
      if (Window w = find_main_window(c->d)) {
        out.window_seen = true;
        if (how.close_window) {
          std::this_thread::sleep_for(300ms);  // let it settle into its loop
          request_close(c->d, w);
        }
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  out.status = p.poll();
  out.err = p.err();
  return out;
}

TEST(ProgramStart, CompleteFolderStartsAndExitsZeroWhenTheWindowIsClosed) {
  ProgramFolder f;
  f.complete();
  const Outcome o = run(f);
  EXPECT_TRUE(o.window_seen);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
}

TEST(ProgramStart, MissingImagesAreNoError) {
  for (const char* missing : {"logo.ico", "ico.png"}) {
    SCOPED_TRACE(missing);
    ProgramFolder f;
    f.link_built("tcl");
    f.link_built("tk");
    for (const char* image : {"logo.ico", "ico.png"})
      if (std::strcmp(image, missing) != 0) f.copy_built(image);
    const Outcome o = run(f);
    EXPECT_TRUE(o.window_seen);
    EXPECT_EQ(o.status, 0) << o.err;
  }
}

struct BrokenFolder {
  const char* what;
  std::function<void(ProgramFolder&)> make;
  const char* report;  // a piece of the report on standard error
};

TEST(ProgramStart, FolderThatCannotBeUsedFailsTheStartWithStatusOne) {
  const std::vector<BrokenFolder> cases = {
      {"no tcl folder",
       [](ProgramFolder& f) {
         f.link_built("tk");
         f.copy_built("logo.ico");
         f.copy_built("ico.png");
       },
       "Tcl script library"},
      {"no tk folder",
       [](ProgramFolder& f) {
         f.link_built("tcl");
         f.copy_built("logo.ico");
         f.copy_built("ico.png");
       },
       "Tk script library"},
      {"empty tcl folder",
       [](ProgramFolder& f) {
         fs::create_directory(f.dir / "tcl");
         f.link_built("tk");
       },
       "Tcl script library"},
      {"tk folder without tk.tcl",
       [](ProgramFolder& f) {
         f.link_built("tcl");
         f.copy_built("tk");
         fs::remove(f.dir / "tk" / "tk.tcl");
       },
       "tk"},
      {"a folder named logo.ico",
       [](ProgramFolder& f) {
         f.link_built("tcl");
         f.link_built("tk");
         fs::create_directory(f.dir / "logo.ico");
         f.copy_built("ico.png");
       },
       "logo.ico"},
      {"an ico.png that is no image",
       [](ProgramFolder& f) {
         f.link_built("tcl");
         f.link_built("tk");
         f.copy_built("logo.ico");
         f.write("ico.png", "not a picture\n");
       },
       "ico.png"},
      {"a logo.ico that is no image",
       [](ProgramFolder& f) {
         f.link_built("tcl");
         f.link_built("tk");
         f.write("logo.ico", "");
       },
       "logo.ico"},
  };
  for (const BrokenFolder& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFolder f;
    c.make(f);
    const Outcome o = run(f);
    EXPECT_EQ(o.status, 1);
    EXPECT_FALSE(o.window_seen);
    EXPECT_NE(o.err.find(c.report), std::string::npos) << o.err;
    EXPECT_EQ(o.err.rfind("sorvella: ", 0), 0u) << o.err;
  }
}

// An image that cannot be decoded: the report is one line with the program's
// name once in front of the decoder's reason, which names the file.
TEST(ProgramStart, ImageThatCannotBeDecodedIsReportedOnOneLineWithOnePrefix) {
  struct Case {
    const char* file;
    std::function<void(ProgramFolder&)> make;
  };
  const std::vector<Case> cases = {
      {"ico.png", [](ProgramFolder& f) { f.write("ico.png", "not a picture\n"); }},
      {"logo.ico", [](ProgramFolder& f) { f.write("logo.ico", ""); }},
      {"logo.ico", [](ProgramFolder& f) { fs::create_directory(f.dir / "logo.ico"); }},
  };
  for (const Case& c : cases) {
    ProgramFolder f;
    f.link_built("tcl");
    f.link_built("tk");
    c.make(f);
    SCOPED_TRACE(c.file);
    const Outcome o = run(f);
    EXPECT_EQ(o.status, 1);
    const std::string prefix = "sorvella: ";
    ASSERT_EQ(o.err.rfind(prefix, 0), 0u) << o.err;
    const std::string reason = o.err.substr(prefix.size());
    EXPECT_NE(reason.rfind("sorvella", 0), 0u) << o.err;
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(reason.find('\n'), reason.size() - 1) << o.err;
    EXPECT_NE(reason.find((f.dir / c.file).string()), std::string::npos) << o.err;
  }
}

TEST(ProgramStart, InheritedLibraryVariablesAreOverwritten) {
  {
    // Pointing elsewhere does not hide a missing own copy ...
    ProgramFolder f;
    f.link_built("tk");
    const Outcome o = run(f, {.env = {{"TCL_LIBRARY", "/usr/share/tcltk/tcl8.6"}}});
    EXPECT_EQ(o.status, 1) << o.err;
  }
  {
    // ... nor break a complete folder.
    ProgramFolder f;
    f.complete();
    const Outcome o = run(f, {.env = {{"TCL_LIBRARY", "/nonexistent"}, {"TK_LIBRARY", "/nonexistent"}}});
    EXPECT_TRUE(o.window_seen);
    EXPECT_EQ(o.status, 0) << o.err;
  }
}

TEST(ProgramStart, NoDisplayFailsTheStart) {
  ProgramFolder f;
  f.complete();
  const Outcome o = run(f, {.display = false});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("display"), std::string::npos) << o.err;
}

TEST(ProgramStart, RunsWithoutStandardStreams) {
  {
    ProgramFolder f;
    const Outcome o = run(f, {.close_streams = true});
    EXPECT_EQ(o.status, 1);
  }
  {
    ProgramFolder f;
    f.complete();
    const Outcome o = run(f, {.close_streams = true});
    EXPECT_TRUE(o.window_seen);
    EXPECT_EQ(o.status, 0);
  }
}

}  // namespace
