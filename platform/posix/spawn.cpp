#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "platform/fs.h"
#include "platform/posix/spawn_util.h"
#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

// $1: the process to wait for; $2: the installer. Both stay arguments. The
// installer opens through the desktop's default action for the file, as the
// Windows shell does it (a download carries no exec bit anyway).
constexpr const char* waiter_script =
    "i=0\n"
    "while [ \"$i\" -lt 300 ]; do\n"
    "  kill -0 \"$1\" 2>/dev/null || break\n"
    "  sleep 0.2\n"
    "  i=$((i + 1))\n"
    "done\n"
    "if [ -f \"$2\" ]; then exec xdg-open \"$2\"; fi\n";

}  // namespace

void set_environment(const std::string& name, const std::string& value) {
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) throw std::runtime_error(posix_spawn_util::error_text(errno));
}

void open_missing_std_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got != -1 && got != fd) {
      ::dup2(got, fd);
      ::close(got);
    }
  }
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }

std::uint32_t start_installer_after_exit(const std::string& installer_path, std::uint32_t pid_to_wait) {
  std::string folder = temp_folder();
  std::string sh = "sh", c = "-c", script = waiter_script, name = "sh";
  std::string pid_text = std::to_string(pid_to_wait), path = installer_path;
  char* argv[] = {sh.data(), c.data(), script.data(), name.data(), pid_text.data(), path.data(), nullptr};

  posix_spawn_util::Setup setup(folder, true);
  pid_t pid = 0;
  if (int e = posix_spawn(&pid, "/bin/sh", &setup.actions, &setup.attr, argv, environ))
    throw std::runtime_error(posix_spawn_util::error_text(e));
  // Not waited for; reaped here should it end before the program does.
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return static_cast<std::uint32_t>(pid);
}

}  // namespace platform
