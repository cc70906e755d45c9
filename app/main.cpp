// Program entry: the start sequence, and the exit status.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/sorvella.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "tk/tk.h"

namespace {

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
  platform::open_missing_std_streams();
  exit_now(start());
}
