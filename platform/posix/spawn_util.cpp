/*
 * Prepares the file actions and attributes that posix_spawn applies in the child. The constructor
 * either leaves both ready for use or releases them and throws, and the destructor releases them
 * afterwards.
 */
#include "platform/posix/spawn_util.h"

#include <fcntl.h>
#include <signal.h>

#include <cstring>
#include <stdexcept>

namespace platform::posix_spawn_util {

Setup::Setup(const std::string& cwd, bool new_session) {
  if (int e = posix_spawn_file_actions_init(&actions)) throw std::runtime_error(error_text(e));
  if (int e = posix_spawnattr_init(&attr)) {
    // The destructor does not run for an object whose constructor throws, so this is undone by
    // hand.
    posix_spawn_file_actions_destroy(&actions);
    throw std::runtime_error(error_text(e));
  }
  int err = 0;
  // Keeps the first error and lets the later steps run, so one clean-up below serves them all.
  auto check = [&err](int e) {
    if (e && !err) err = e;
  };
  check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
  check(posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0));
  check(posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0));
  check(posix_spawn_file_actions_addclosefrom_np(&actions, 3));
  if (!cwd.empty()) check(posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str()));
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The system does not let the action of SIGKILL or SIGSTOP be changed.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  // Blocked and ignored signals would otherwise carry over into the new program.
  check(posix_spawnattr_setsigmask(&attr, &none));
  check(posix_spawnattr_setsigdefault(&attr, &all));
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_session) flags |= POSIX_SPAWN_SETSID;
  // The mask and the default set take effect only through these flags.
  check(posix_spawnattr_setflags(&attr, flags));
  if (err) {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    throw std::runtime_error(error_text(err));
  }
}

Setup::~Setup() {
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
}

std::string error_text(int err) { return "[Errno " + std::to_string(err) + "] " + std::strerror(err); }

}  // namespace platform::posix_spawn_util
