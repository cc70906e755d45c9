#pragma once
// The installer download: the file-name rule, and the transfer into the
// user's temporary folder in blocks of 65536 bytes with a percentage per
// block while the length is known.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace update {

inline constexpr std::string_view default_installer_name = "sorvella_setup.exe";
inline constexpr std::string_view download_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
inline constexpr std::size_t download_block_size = 65536;

// The text after the last "/" or "\" of the address's part before its first
// "?"; "sorvella_setup.exe" when that is empty, does not end with ".exe"
// (case counts) or contains ":".
std::string installer_file_name(std::string_view url);

struct DownloadEvents {
  // The full path of the installer file, before any network activity.
  std::function<void(const std::string& path)> temp_file;
  // The file has been opened (created, or emptied), once the reply's headers
  // have arrived.
  std::function<void()> opened;
  // The percentage after each block, while the length is known.
  std::function<void(int pct)> progress;
};

// GETs `url` into the temporary folder. Throws update::Error carrying the
// failing layer's text; a partial file stays.
void download_installer(const std::string& url, const DownloadEvents& events,
                        std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The percentage of `total` (> 0) that `downloaded` bytes make, capped at 100.
int download_percent(std::int64_t downloaded, std::int64_t total);

}  // namespace update
