#pragma once
// POSIX-only pieces of the file-system layer, visible to its tests.

#include <optional>
#include <string>

namespace platform::posix_fs {

// The no-replace rename for file systems that refuse RENAME_NOREPLACE: a hard
// link under the new name (which fails when the name is taken), then removal
// of the old name. Returns nothing on success, else the system's error text.
std::optional<std::string> rename_by_link(const std::string& from, const std::string& to);

}  // namespace platform::posix_fs
