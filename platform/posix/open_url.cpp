#include "platform/open_url.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

void open_url(const std::string& url) noexcept {
  try {
    // One argument, no shell: nothing in the URL is interpreted.
    char name[] = "xdg-open";
    std::string arg = url;
    char* argv[] = {name, arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, name, nullptr, nullptr, argv, environ) != 0) return;
    // Not waited for here; a detached thread reaps it so no zombie stays.
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
  }
}

}  // namespace platform
