// Program entry: the start sequence, and the exit status.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/sorvella.h"
#include "platform/fs.h"
#include "tk/tk.h"

namespace {

// A desktop start may come without standard streams: give each missing one
// the null device, so writes to it go nowhere instead of into a file that
// happens to get its number.
void open_missing_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got != -1 && got != fd) {
      ::dup2(got, fd);
      ::close(got);
    }
  }
}

void report(const std::string& what) {
  const std::string line = "sorvella: " + what + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Worker threads still running must neither delay the exit nor meet
// library state torn down under them.
[[noreturn]] void exit_now(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

int start() {
  try {
    tk::set_library_environment(platform::program_folder());
    Sorvella app;
    app.run();
    // The main object, and its window, stay until the process has ended.
    exit_now(0);
  } catch (const tk::Error& e) {
    report(e.info().empty() ? e.what() : e.info());
    return 1;
  } catch (const std::exception& e) {
    report(e.what());
    return 1;
  } catch (...) {
    report("unknown error");
    return 1;
  }
}

}  // namespace

int main() {
  open_missing_streams();
  exit_now(start());
}
