#pragma once
// The result of one successful update check; built completely on the worker
// thread and never changed afterwards. `current_version` is the newest
// version offered by the server.

#include <string>

struct UpdateInfo {
  bool has_update = false;
  std::string current_version, changelog, update_url;
};
