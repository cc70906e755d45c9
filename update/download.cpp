#include "update/download.h"

#include <algorithm>
#include <optional>

#include "platform/fs.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "update/error.h"
#include "update/http.h"

namespace update {
namespace {

void check(std::optional<std::string> error) {
  if (error) throw Error(*error);
}

// Collects the client's pieces into full blocks; each block is written, then
// reported, before the next is collected.
class BlockWriter : public http::Receiver {
 public:
  BlockWriter(std::string path, platform::OutputFile& file, const DownloadEvents& events)
      : path_(std::move(path)), file_(file), events_(events) {
    block_.reserve(download_block_size);
  }

  void headers(std::optional<std::string_view> content_length) override {
    if (content_length) {
      auto n = http::parse_length(*content_length);
      if (!n) throw Error("invalid Content-Length value: '" + std::string(*content_length) + "'");
      total_ = *n;
    }
    check(file_.open(path_));
    if (events_.opened) events_.opened();
  }

  void body(std::string_view bytes) override {
    while (!bytes.empty()) {
      // With 60000 bytes waiting, a piece of 10000 is split: 5536 complete the block, 4464 start
      // the next.
      std::size_t take = std::min(bytes.size(), download_block_size - block_.size());
      block_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (block_.size() == download_block_size) flush();
    }
  }

  void finish() {
    if (!block_.empty()) flush();
  }

 private:
  void flush() {
    check(file_.write(block_));
    downloaded_ += static_cast<std::int64_t>(block_.size());
    block_.clear();
    if (total_ > 0 && events_.progress) events_.progress(download_percent(downloaded_, total_));
  }

  std::string path_;
  platform::OutputFile& file_;
  const DownloadEvents& events_;
  std::string block_;
  std::int64_t total_ = 0;
  std::int64_t downloaded_ = 0;
};

}  // namespace

std::string installer_file_name(std::string_view url) {
  // The query is cut off first, so a slash in it does not count: "a/setup.exe?next=/b" gives
  // "setup.exe".
  std::string_view part = url.substr(0, url.find('?'));
  std::size_t sep = part.find_last_of("/\\");
  std::string_view name = sep == std::string_view::npos ? part : part.substr(sep + 1);
  bool usable = !name.empty() && name.size() >= 4 && name.substr(name.size() - 4) == ".exe" &&
                name.find(':') == std::string_view::npos;
  return std::string(usable ? name : default_installer_name);
}

int download_percent(std::int64_t downloaded, std::int64_t total) {
  // Fractions are dropped, so 199 of 200 gives 99. The cap matters for a chunked reply, whose body
  // may exceed the length it also states.
  double pct = static_cast<double>(downloaded * 100) / static_cast<double>(total);
  return pct >= 100.0 ? 100 : static_cast<int>(pct);
}

void download_installer(const std::string& url, const DownloadEvents& events,
                        std::chrono::milliseconds timeout) {
  std::string path = paths::native::join(platform::temp_folder(), installer_file_name(url));
  if (events.temp_file) events.temp_file(path);

  http::Request request;
  request.url = url;
  request.headers = {"User-Agent: " + std::string(download_user_agent)};
  request.timeout = timeout;

  platform::OutputFile file;
  BlockWriter writer(path, file, events);
  http::perform(request, writer);
  writer.finish();
  check(file.close());
}

}  // namespace update
