/*
 * Implements the file-system functions on POSIX calls, plus the folder reader that the shared tree
 * walk pulls from. Failures surface differently by function: the queries answer false, list_dir
 * throws FsError, rename_noreplace returns the error text, and the walk passes over the folder.
 * Paths given by callers are checked for NUL bytes before they reach the system.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/fs_walk.h"
#include "platform/paths.h"
#include "platform/posix/fs_posix.h"

namespace platform {

namespace {

std::string error_text(int err) { return std::strerror(err); }

// The path as a C string; nothing when it holds a NUL byte, which no file
// name can contain.
std::optional<std::string> c_path(std::string_view path) {
  // A C call would stop at the NUL and act on a different, shorter path.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(path);
}

bool stat_path(std::string_view path, struct stat& st) {
  auto p = c_path(path);
  return p && ::stat(p->c_str(), &st) == 0;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

walk::EntryKind link_kind(int dir_fd, const char* name) {
  struct stat st;
  // Flag 0 follows the link, so the test is on its target; a dangling link fails here and counts
  // as a file.
  if (::fstatat(dir_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
    return walk::EntryKind::folder_link;
  return walk::EntryKind::file;
}

walk::EntryKind entry_kind(int dir_fd, const dirent& e) {
  switch (e.d_type) {
    case DT_DIR:
      return walk::EntryKind::folder;
    case DT_LNK:
      return link_kind(dir_fd, e.d_name);
    // Some file systems do not fill in the type, so it is looked up, first without following a
    // link.
    case DT_UNKNOWN: {
      struct stat st;
      if (::fstatat(dir_fd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return walk::EntryKind::file;
      if (S_ISLNK(st.st_mode)) return link_kind(dir_fd, e.d_name);
      return S_ISDIR(st.st_mode) ? walk::EntryKind::folder : walk::EntryKind::file;
    }
    default:
      return walk::EntryKind::file;
  }
}

class PosixFolderReader : public walk::FolderReader {
 public:
  std::optional<walk::Folder> read(const std::string& path, bool top) override {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    // O_NOFOLLOW refuses a sub-folder that was replaced by a link after its parent was listed;
    // O_DIRECTORY refuses anything that is not a folder.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (top ? 0 : O_NOFOLLOW);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) return std::nullopt;
    struct stat st;
    // Taken from the open descriptor, so the identity belongs to the very folder that is listed
    // below, even if the path changes meanwhile.
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return std::nullopt;
    }
    // On success the stream owns the descriptor and closedir closes it; only on failure must it be
    // closed by hand.
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
      ::close(fd);
      return std::nullopt;
    }
    walk::Folder folder{{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                        {}};
    for (;;) {
      // readdir returns null both at the end and on an error, and only errno tells them apart. It
      // is cleared on every round because the lookups in entry_kind may leave a value behind.
      errno = 0;
      const dirent* e = ::readdir(dir.get());
      if (!e) {
        // Entries read so far are dropped, so the walk never sees a partial listing.
        if (errno != 0) return std::nullopt;
        break;
      }
      if (is_dot_or_dotdot(e->d_name)) continue;
      folder.entries.push_back({e->d_name, entry_kind(::dirfd(dir.get()), *e)});
    }
    return folder;
  }
};

}  // namespace

bool is_dir(std::string_view path) {
  struct stat st;
  return stat_path(path, st) && S_ISDIR(st.st_mode);
}

bool is_file(std::string_view path) {
  struct stat st;
  return stat_path(path, st) && S_ISREG(st.st_mode);
}

bool exists(std::string_view path) {
  struct stat st;
  return stat_path(path, st);
}

std::vector<std::string> list_dir(std::string_view path) {
  auto p = c_path(path);
  if (!p) throw FsError(error_text(EINVAL));
  DirHandle dir(::opendir(p->c_str()));
  if (!dir) throw FsError(error_text(errno));
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (!e) {
      if (errno != 0) throw FsError(error_text(errno));
      break;
    }
    if (!is_dot_or_dotdot(e->d_name)) names.emplace_back(e->d_name);
  }
  return names;
}

void walk_files(std::string_view top, const FileVisitor& visit) {
  PosixFolderReader reader;
  walk::walk_tree(reader, top, visit);
}

std::optional<std::string> posix_fs::rename_by_link(const std::string& from, const std::string& to) {
  // Without AT_SYMLINK_FOLLOW a link is linked itself, as rename would move it.
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) return error_text(errno);
  // The new name exists before the old one goes, so the file is not left without a name. If the
  // removal fails, the new name is taken back.
  if (::unlink(from.c_str()) != 0) {
    // Saved first, as the next unlink may overwrite errno.
    int err = errno;
    ::unlink(to.c_str());
    return error_text(err);
  }
  return std::nullopt;
}

std::optional<std::string> rename_noreplace(std::string_view from, std::string_view to) {
  auto f = c_path(from);
  auto t = c_path(to);
  if (!f || !t) return error_text(EINVAL);
  if (::renameat2(AT_FDCWD, f->c_str(), AT_FDCWD, t->c_str(), RENAME_NOREPLACE) == 0)
    return std::nullopt;
  int err = errno;
  // These three codes can mean that the kernel or file system lacks the flag, so the link method
  // is tried. Any other code, such as EEXIST for a taken name, is final.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
    return error_text(err);
  return posix_fs::rename_by_link(*f, *t);
}

std::string invalid_name_error() { return error_text(EINVAL); }

std::string working_folder() {
  // Given a null buffer, getcwd allocates one of the needed size, which has to be released with
  // free.
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  return cwd ? std::string(cwd.get()) : std::string();
}

std::string program_folder() {
  std::unique_ptr<char, decltype(&std::free)> exe(::realpath("/proc/self/exe", nullptr), &std::free);
  if (!exe) throw std::runtime_error("program folder: " + error_text(errno));
  return std::string(paths::posix::parent(exe.get()));
}

std::string temp_folder() {
  const char* env = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. Trailing slashes are then cut, so "/var/tmp/" gives
  // "/var/tmp", while "/" stays whole.
  std::string dir = env && *env ? env : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace platform
