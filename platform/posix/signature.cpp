/*
 * Runs osslsigncode on a file and turns its exit code into a yes or no. Failure to start, a
 * timeout, a wait error or an exception all give false, so true means the tool itself ended with
 * code 0.
 */
#include "platform/signature.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/posix/spawn_util.h"

extern char** environ;

namespace platform {
namespace {

constexpr const char* osslsigncode = "/usr/bin/osslsigncode";
constexpr const char* system_bundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr auto time_limit = std::chrono::seconds(60);

}  // namespace

bool verify_code_signature(const std::string& path) noexcept {
  try {
    const char* env_file = std::getenv("SSL_CERT_FILE");
    // A non-empty SSL_CERT_FILE takes the place of the system bundle.
    std::string ca_file = env_file && *env_file ? env_file : system_bundle;
    std::string in = path;
    std::string argv0 = "osslsigncode", verb = "verify", in_opt = "-in", ca_opt = "-CAfile";
    char* argv[] = {argv0.data(), verb.data(), in_opt.data(), in.data(), ca_opt.data(), ca_file.data(), nullptr};

    posix_spawn_util::Setup setup("", false);
    pid_t pid = 0;
    if (posix_spawn(&pid, osslsigncode, &setup.actions, &setup.attr, argv, environ) != 0) return false;

    auto deadline = std::chrono::steady_clock::now() + time_limit;
    int status = 0;
    // waitpid has no time limit of its own, so the child is polled every 10 ms against a steady
    // clock, which clock changes do not move.
    while (true) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) break;
      if (r < 0 && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        // Reaps the killed child so that no zombie stays.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  } catch (...) {
    return false;
  }
}

}  // namespace platform
