#pragma once
// The update check: the request to the update server and the reading of its
// reply into an UpdateInfo.

#include <chrono>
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

// POSTs {"version": ..., "app": ...} and reads the reply. Every failure, an
// empty base URL included (nothing is sent then), gives no result.
std::optional<UpdateInfo> check_for_update(const CheckRequest& request) noexcept;

// The request body: {"version": "<version>", "app": "<app>"}, ASCII only.
std::string check_request_body(std::string_view version, std::string_view app_name);

// The reply body to a record: strict UTF-8, no byte-order mark, JSON whose
// payload (the member "data" of an object, else the value itself) is an
// object. No result for anything else.
std::optional<UpdateInfo> read_check_reply(std::string_view body);

// The shortest text that reads back as the same double: "1.5", "100.0",
// "1e-05", "1e+16", "inf", "nan".
std::string number_text(double value);

}  // namespace update
