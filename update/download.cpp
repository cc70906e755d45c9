/*
 * Downloads an installer into the temporary folder. download_installer derives the path, announces
 * it and runs the transfer with a BlockWriter, which gathers the incoming pieces into blocks for
 * an InstallerFile. The file is opened when a successful reply's headers arrive, so a request that
 * fails earlier leaves an existing file untouched. After the transfer finish() has to run before
 * close(), as it writes the last, shorter block.
 */
#include "update/download.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/fs.h"
#include "platform/paths.h"
#include "update/error.h"
#include "update/http.h"

#ifdef _WIN32
#include "platform/wtf8.h"
#endif

namespace update {
namespace {

std::string errno_text(int err) { return "[Errno " + std::to_string(err) + "] " + std::strerror(err); }

class InstallerFile {
 public:
  explicit InstallerFile(std::string path) : path_(std::move(path)) {}
  // Closes the file when an exception cuts the download short; after close() the pointer is null.
  ~InstallerFile() {
    if (f_) std::fclose(f_);
  }

  // Created, or emptied when it exists.
  void open() {
#ifdef _WIN32
    std::u16string w = platform::wtf8::to_utf16(path_);
    f_ = _wfopen(reinterpret_cast<const wchar_t*>(w.c_str()), L"wb");
#else
    f_ = std::fopen(path_.c_str(), "wb");
#endif
    if (!f_) throw Error(errno_text(errno) + ": '" + path_ + "'");
  }

  bool is_open() const { return f_ != nullptr; }

  void write(std::string_view block) {
    // The flush hands each block to the system at once, so a write error such as a full disk
    // surfaces before the block is reported as progress.
    if (std::fwrite(block.data(), 1, block.size(), f_) != block.size() || std::fflush(f_) != 0)
      throw Error(errno_text(errno));
  }

  void close() {
    if (!f_) return;
    std::FILE* f = f_;
    // fclose gives up the stream even when it fails, so the pointer is cleared first or the
    // destructor would close it again.
    f_ = nullptr;
    if (std::fclose(f) != 0) throw Error(errno_text(errno));
  }

 private:
  std::string path_;
  std::FILE* f_ = nullptr;
};

// Collects the client's pieces into full blocks; each block is written, then
// reported, before the next is collected.
class BlockWriter : public http::Receiver {
 public:
  BlockWriter(InstallerFile& file, const DownloadEvents& events) : file_(file), events_(events) {
    block_.reserve(download_block_size);
  }

  void headers(std::optional<std::string_view> content_length) override {
    if (content_length) {
      // An unreadable length ends the download before the file is opened. An empty, zero or
      // negative one passes, and flush() then reports no percentage.
      auto n = http::parse_length(*content_length);
      if (!n) throw Error("invalid Content-Length value: '" + std::string(*content_length) + "'");
      total_ = *n;
    }
    file_.open();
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
    file_.write(block_);
    downloaded_ += static_cast<std::int64_t>(block_.size());
    block_.clear();
    if (total_ > 0 && events_.progress) events_.progress(download_percent(downloaded_, total_));
  }

  InstallerFile& file_;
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

  InstallerFile file(path);
  BlockWriter writer(file, events);
  http::perform(request, writer);
  writer.finish();
  file.close();
}

}  // namespace update
