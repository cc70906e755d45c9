#pragma once
// The update check: the request to the update server and the reading of its
// reply into an UpdateInfo.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "update/update_info.h"

namespace update {

struct CheckRequest {
  std::string base_url;     // the request goes to base_url + path, concatenated
  std::string path;         // e.g. "/api/auth.php?action=check_update"
  std::string version;      // the running version
  std::string app_name;     // the program's identifier towards the server
  std::chrono::milliseconds timeout{15000};
};

// Bounds of a reply: its body in bytes, and how deeply arrays and objects
// nest in it (the outermost value is level 1).
inline constexpr std::size_t max_reply_size = 1024 * 1024;
inline constexpr std::size_t max_reply_depth = 1000;

// POSTs {"version": ..., "app": ...} and reads the reply. Every failure, an
// empty base URL and a reply beyond the bounds included (nothing is sent for
// the former; nothing more is read of the latter), gives no result.
std::optional<UpdateInfo> check_for_update(const CheckRequest& request) noexcept;

// The request body: {"version": "<version>", "app": "<app>"}, ASCII only.
std::string check_request_body(std::string_view version, std::string_view app_name);

// The reply body to a record: strict UTF-8, no byte-order mark, JSON nested
// at most max_reply_depth levels whose payload (the member "data" of an
// object, else the value itself) is an object. No result for anything else.
std::optional<UpdateInfo> read_check_reply(std::string_view body);

// The shortest text that reads back as the same double: "1.5", "100.0",
// "1e-05", "1e+16", "inf", "nan".
std::string number_text(double value);

}  // namespace update
