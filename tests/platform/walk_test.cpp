// The tree walk: its order, skip and loop rules over a scripted reader, and
// the POSIX reader against real folders (links, bind-mount loops).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "platform/fs.h"
#include "platform/fs_walk.h"
#include "temp_tree.h"

using platform::walk::EntryKind;
using platform::walk::Folder;

namespace {

using Found = std::vector<std::pair<std::string, std::string>>;

// Collects the reported pairs in callback order, so a comparison checks the order as well as the
// content. The pairs hold their own strings and stay valid after the callback returns.
Found walk_with(platform::walk::FolderReader& reader, std::string_view top) {
  Found found;
  platform::walk::walk_tree(reader, top, [&](std::string_view dir, std::string_view name) {
    found.emplace_back(dir, name);
  });
  return found;
}

// Folders by path; a path not in the map cannot be opened.
class ScriptedReader : public platform::walk::FolderReader {
 public:
  std::map<std::string, Folder> folders;
  std::vector<std::pair<std::string, bool>> reads;  // path, top

  std::optional<Folder> read(const std::string& path, bool top) override {
    // Recorded before the lookup, so a failed read shows up too, and a test can tell a folder that
    // was tried from one never asked for.
    reads.emplace_back(path, top);
    auto it = folders.find(path);
    if (it == folders.end()) return std::nullopt;
    return it->second;
  }
};

TEST(WalkTree, FilesOfAFolderComeFirstThenItsSubFoldersInListingOrder) {
  ScriptedReader r;
  // The first braces hold the folder's identity, the second its entries in listing order.
  // Identities differ between the folders of this test, so the loop rule drops none of them.
  r.folders["top"] = {{1, 1},
                      {{"a.mp4", EntryKind::file},
                       {"S", EntryKind::folder},
                       {"b.mkv", EntryKind::file},
                       {"T", EntryKind::folder}}};
  // The sub-folder is listed before the file, yet "c.avi" is expected before "e.mp4": files come
  // first at lower levels too.
  r.folders["top/S"] = {{1, 2}, {{"U", EntryKind::folder}, {"c.avi", EntryKind::file}}};
  r.folders["top/S/U"] = {{1, 3}, {{"e.mp4", EntryKind::file}}};
  r.folders["top/T"] = {{1, 4}, {{"d.mov", EntryKind::file}}};
  EXPECT_EQ(walk_with(r, "top"), (Found{{"top", "a.mp4"},
                                        {"top", "b.mkv"},
                                        {"top/S", "c.avi"},
                                        {"top/S/U", "e.mp4"},
                                        {"top/T", "d.mov"}}));
  // Only the first folder may be a link itself.
  ASSERT_FALSE(r.reads.empty());
  EXPECT_TRUE(r.reads.front().second);
  for (std::size_t i = 1; i < r.reads.size(); ++i) EXPECT_FALSE(r.reads[i].second);
}

TEST(WalkTree, AFolderThatFailsYieldsNothingAndHidesItsSubFolders) {
  ScriptedReader r;
  r.folders["top"] = {{1, 1},
                      {{"bad", EntryKind::folder},
                       {"a.mp4", EntryKind::file},
                       {"good", EntryKind::folder}}};
  // "top/bad" is missing: it cannot be opened or failed part-way, so its
  // sub-folder "top/bad/inner" is never asked for although it would read.
  r.folders["top/bad/inner"] = {{1, 5}, {{"x.mp4", EntryKind::file}}};
  // Listed after "bad", so its file appears only if the walk carries on past the failure.
  r.folders["top/good"] = {{1, 2}, {{"g.mp4", EntryKind::file}}};
  EXPECT_EQ(walk_with(r, "top"), (Found{{"top", "a.mp4"}, {"top/good", "g.mp4"}}));
  for (const auto& [path, top] : r.reads) EXPECT_NE(path, "top/bad/inner");
}

TEST(WalkTree, UnreadableTopFolderYieldsNothing) {
  ScriptedReader r;
  EXPECT_TRUE(walk_with(r, "top").empty());
}

TEST(WalkTree, LinksToFoldersAreNeitherEnteredNorReported) {
  ScriptedReader r;
  // The link is named like a file and its target can be read, so nothing but the entry kind keeps
  // it out of the result.
  r.folders["top"] = {{1, 1}, {{"ld.mp4", EntryKind::folder_link}, {"a.mp4", EntryKind::file}}};
  r.folders["top/ld.mp4"] = {{1, 9}, {{"inside.mp4", EntryKind::file}}};
  EXPECT_EQ(walk_with(r, "top"), (Found{{"top", "a.mp4"}}));
  // The single read is that of "top": the link was not even tried.
  EXPECT_EQ(r.reads.size(), 1u);
}

TEST(WalkTree, AFolderSeenBeforeIsNotEnteredAgain) {
  ScriptedReader r;
  // "top/sub/loop" is "top" again (a bind mount): same identity, same entries.
  Folder top{{7, 1}, {{"a.mp4", EntryKind::file}, {"sub", EntryKind::folder}}};
  r.folders["top"] = top;
  r.folders["top/sub"] = {{7, 2}, {{"b.mp4", EntryKind::file}, {"loop", EntryKind::folder}}};
  r.folders["top/sub/loop"] = top;
  // Lets a walk without the loop rule go one round further and report extra files. It would still
  // end, because "top/sub/loop/sub/loop" is not in the map, so the test would fail rather than
  // hang.
  r.folders["top/sub/loop/sub"] = r.folders["top/sub"];
  EXPECT_EQ(walk_with(r, "top"), (Found{{"top", "a.mp4"}, {"top/sub", "b.mp4"}}));
}

// Folder "d" below every folder down to a fixed depth, one file in each.
class DeepReader : public platform::walk::FolderReader {
 public:
  explicit DeepReader(std::size_t depth) : depth_(depth) {}
  std::optional<Folder> read(const std::string& path, bool) override {
    // A path is one letter plus two characters per level: "r" has size 1 and gives 0, "r/d/d" has
    // size 5 and gives 2.
    std::size_t level = (path.size() - 1) / 2;  // "r", "r/d", "r/d/d", ...
    // The level serves as identity, so no folder looks like one seen before and the loop rule does
    // not cut the descent short.
    Folder f{{0, level}, {{"f.mp4", EntryKind::file}}};
    if (level < depth_) f.entries.push_back({"d", EntryKind::folder});
    return f;
  }

 private:
  std::size_t depth_;
};

struct DeepRun {
  std::size_t files = 0;
};

// Thread entry point. The count goes back through the caller's DeepRun, which must therefore live
// until the thread is joined.
void* walk_deep(void* arg) {
  auto* run = static_cast<DeepRun*>(arg);
  DeepReader reader(10000);
  platform::walk::walk_tree(reader, "r", [&](std::string_view, std::string_view) { ++run->files; });
  return nullptr;
}

TEST(WalkTree, DeepTreeNeedsNoDeepStack) {
  // 10,000 levels on a 128 KiB stack: a walk that recursed per level would
  // overflow it.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The size must be set before pthread_create, which takes it from the attributes.
  pthread_attr_setstacksize(&attr, 128 * 1024);
  DeepRun run;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, &walk_deep, &run), 0);
  // The join comes before the count is read, so the thread has finished writing to it.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // Levels 0 to 10,000 hold one file each, which makes 10,001.
  EXPECT_EQ(run.files, 10001u);
}

// ---- the real reader ----

Found walk_real(std::string_view top) {
  Found found;
  platform::walk_files(top, [&](std::string_view dir, std::string_view name) {
    found.emplace_back(dir, name);
  });
  return found;
}

TEST(WalkFiles, SplitsEntriesIntoFoldersAndFilesByTheirTargets) {
  TempTree t;
  t.file("top/a.mp4");
  t.file("top/sub/b.mp4");
  t.file("elsewhere/hidden.mp4");
  t.link("../elsewhere", "top/ld.mp4");    // link to a folder: not entered, not listed
  t.link("a.mp4", "top/y.mp4");            // link to a file
  t.link("missing.mp4", "top/z.mp4");      // dangling link
  t.fifo("top/p.mp4");                     // neither file nor folder
  t.file("top/.hidden/h.mp4");
  t.file("top/\xff\xfe/\xc3\x28.mp4");     // not UTF-8
  std::string top = t.path("top");

  Found found = walk_real(top);
  // Listing order depends on the file system, so the pairs are compared as a set.
  std::set<std::pair<std::string, std::string>> got(found.begin(), found.end());
  EXPECT_EQ(got, (std::set<std::pair<std::string, std::string>>{
                     {top, "a.mp4"},
                     {top, "y.mp4"},
                     {top, "z.mp4"},
                     {top, "p.mp4"},
                     {top + "/sub", "b.mp4"},
                     {top + "/.hidden", "h.mp4"},
                     {top + "/\xff\xfe", "\xc3\x28.mp4"}}));
  // A set would hide a file reported twice; equal sizes rule that out.
  EXPECT_EQ(found.size(), got.size());

  // The top folder's files in listing order, before any sub-folder's.
  std::vector<std::string> top_files;
  // Filtered to the four names the walk reports directly in the top folder, which leaves out its
  // sub-folders and the link to a folder.
  for (const std::string& n : platform::list_dir(top))
    if (n == "a.mp4" || n == "y.mp4" || n == "z.mp4" || n == "p.mp4") top_files.push_back(n);
  std::vector<std::string> first;
  for (std::size_t i = 0; i < 4; ++i) first.push_back(found[i].second);
  EXPECT_EQ(first, top_files);
}

TEST(WalkFiles, TopFolderMayBeALinkAndKeepsItsText) {
  TempTree t;
  t.file("real/a.mp4");
  t.link("real", "alias");
  // The reported folder must be this very text, with the link's name and the trailing slash, not
  // the resolved "real".
  std::string top = t.path("alias") + "/";
  EXPECT_EQ(walk_real(top), (Found{{top, "a.mp4"}}));
}

TEST(WalkFiles, MissingTopFolderYieldsNothing) {
  TempTree t;
  EXPECT_TRUE(walk_real(t.path("missing")).empty());
  // A top path that exists but is a plain file gives the same empty result as a missing one.
  t.file("plain.mp4");
  EXPECT_TRUE(walk_real(t.path("plain.mp4")).empty());
}

// A tree holding a bind mount of itself, walked in a private mount namespace.
TEST(WalkFiles, BindMountLoopEnds) {
  TempTree t;
  t.file("a.mp4");
  t.file("sub/b.mp4");
  // The mount point has to exist before the bind mount below.
  t.dir("sub/loop");
  int fds[2];
  // Created before the fork so that both processes share it; the child's findings cannot reach the
  // parent through memory.
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit on its paths here, so its copy of the TempTree is not destroyed
  // and does not delete the folder the parent still uses. Status 77 tells the parent to skip.
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(20);
    // A new mount namespace alone needs privileges. Without them, a user namespace made along with
    // it grants the needed rights inside.
    if (::unshare(CLONE_NEWNS) != 0) {
      // Read before unshare, because an id not yet mapped in the new user namespace reads as the
      // overflow id.
      uid_t uid = ::getuid();
      gid_t gid = ::getgid();
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
      auto write_file = [](const char* path, const std::string& s) {
        int fd = ::open(path, O_WRONLY);
        bool ok = fd >= 0 && ::write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
        if (fd >= 0) ::close(fd);
        return ok;
      };
      // An unprivileged process must deny setgroups before the kernel accepts its gid_map.
      write_file("/proc/self/setgroups", "deny");
      // Each map line is inside id, outside id and count: uid 1000 gives "1000 1000 1", so the
      // child keeps its own ids.
      if (!write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
          !write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
        ::_exit(77);
    }
    // Must come before the bind mount: private propagation keeps that mount from spreading to
    // other namespaces.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    // From here "sub/loop" shows the root folder again, with the same device and inode, so
    // following it would never end.
    if (::mount(t.root().c_str(), t.path("sub/loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(77);
    std::string report;
    platform::walk_files(t.root(), [&](std::string_view dir, std::string_view name) {
      report += std::string(dir) + "|" + std::string(name) + "\n";
    });
    ssize_t written = ::write(fds[1], report.data(), report.size());
    ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string report;
  char buf[4096];
  // Ends at end of file, which comes only because the parent closed its own write end first.
  // Reading before waitpid also keeps the child from blocking on a full pipe.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An endless walk is stopped by the alarm after 20 seconds; death by that signal is not a normal
  // exit.
  ASSERT_TRUE(WIFEXITED(status)) << "the walk did not end";
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The order is certain even on a real disk, as each folder reports just one file.
  EXPECT_EQ(report, t.root() + "|a.mp4\n" + t.path("sub") + "|b.mp4\n");
}

}  // namespace
