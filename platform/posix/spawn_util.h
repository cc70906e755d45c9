#pragma once
// posix_spawn set-ups shared by the signature check and the hand-off.

#include <spawn.h>

#include <string>

namespace platform::posix_spawn_util {

// Standard streams on /dev/null, every other descriptor closed, signals at
// their defaults and unblocked; `cwd` as working folder when not empty,
// `new_session` puts the child into a session of its own.
struct Setup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  Setup(const std::string& cwd, bool new_session);
  ~Setup();
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;
};

std::string error_text(int err);

}  // namespace platform::posix_spawn_util
