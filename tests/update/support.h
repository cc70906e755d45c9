#pragma once
// Helpers of the update tests: scratch folders, external commands, a test
// PKI made with openssl, and the loopback server of test_server.py.

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& p);
void write_file(const fs::path& p, const std::string& content);

// Runs the command (no shell) and waits; its output goes to `log`. Returns
// the exit status, -1 when it did not exit normally.
int run(const std::vector<std::string>& argv, const fs::path& log = "/dev/null");
// Same, but fails the test unless the exit status is 0.
void run_ok(const std::vector<std::string>& argv, const fs::path& log);

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

struct KeyPair {
  fs::path cert, key;
};

// A CA certificate and key named `name` in `dir`.
KeyPair make_ca(const fs::path& dir, const std::string& name);
// A certificate for `name` signed by `ca`, with `extensions` (openssl
// extension-file lines).
KeyPair make_leaf(const fs::path& dir, const KeyPair& ca, const std::string& name, const std::string& extensions);
// A server certificate for 127.0.0.1 signed by `ca`, or self-signed without.
KeyPair make_server_cert(const fs::path& dir, const std::optional<KeyPair>& ca, const std::string& name,
                         const std::string& san = "IP:127.0.0.1");

// tests/update/test_server.py on an ephemeral port of 127.0.0.1; HTTPS with
// `tls`.
class TestServer {
 public:
  explicit TestServer(const fs::path& dir, const std::optional<KeyPair>& tls = std::nullopt);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "http://127.0.0.1:PORT" (or https).
  std::string base() const;
  int port() const { return port_; }
  // Sets the reply to a path (see test_server.py); earlier routes stay.
  void route(const std::string& target, const nlohmann::json& reply);
  // The requests received so far: {"head": ..., "body": ...}.
  std::vector<nlohmann::json> requests() const;

 private:
  fs::path routes_file_, log_file_;
  nlohmann::json routes_ = nlohmann::json::object();
  pid_t pid_ = -1;
  int port_ = 0;
  bool https_ = false;
};

// A fake xdg-open, made in `bin` (put it first in PATH), that records what it
// was started with in `mark` (written whole, then renamed into place), one
// fact a line: "args=N", "arg=A" per argument, "cwd=...", "session=S pid=P",
// "stdin=...", "open=TARGET" per open descriptor, and, when `watch_pid_file`
// is given, "watched=running" or "watched=gone" for the process whose id that
// file holds.
void write_fake_opener(const fs::path& bin, const fs::path& mark, const fs::path& watch_pid_file = {});
// PATH with `bin` in front.
std::string path_with(const fs::path& bin);

// The head's header lines after the request line, as (name, value).
std::vector<std::pair<std::string, std::string>> header_lines(const std::string& head);

}  // namespace testsupport
