/*
 * Gives the update tests their surroundings: temporary folders, changed environment variables,
 * outside commands, certificates, a test server process and a fake opener. The classes undo their
 * effect in their destructors, so their scope in a test decides how long a folder, a variable or
 * the server lasts. TestServer and its process talk through two files, one with the routes to
 * serve and one with the requests received, plus a pipe that carries the port at the start.
 * Certificates come from the openssl command, whose output goes to a log that is shown when a
 * command fails.
 */
#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

extern char** environ;

namespace testsupport {
namespace {

std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Starts the program with empty input and both outputs on out_fd, and leaves reaping to the
// caller. The raw pointers point into args, which therefore must not change before the start.
pid_t spawn(const std::vector<std::string>& argv, int out_fd) {
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // The copies on 1 and 2 lose the close-on-exec flag, so they survive in the new program even
  // where out_fd itself is closed.
  posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  posix_spawn_file_actions_adddup2(&fa, out_fd, 2);
  pid_t pid = -1;
  // Returns the error number instead of setting errno.
  int e = posix_spawnp(&pid, raw[0], &fa, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (e != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

}  // namespace

ScratchDir::ScratchDir() {
  // The folder is placed by TMPDIR, so one made while a ScopedEnv changes that variable lands
  // inside the other folder. mkdtemp then replaces the X characters in this string.
  std::string tmpl = (fs::temp_directory_path() / "sorvella-upd-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  // With an error code, remove_all reports a failure here instead of throwing out of a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

// Returns the exit code, or -1 if a signal ended the program. The log is opened for appending, so
// several commands can share one.
int run(const std::vector<std::string>& argv, const fs::path& log) {
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + log.string());
  pid_t pid = spawn(argv, fd);
  close(fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void run_ok(const std::vector<std::string>& argv, const fs::path& log) {
  int rc = run(argv, log);
  if (rc != 0) {
    std::string cmd;
    for (auto& a : argv) cmd += a + " ";
    // FAIL leaves only this function. The caller goes on, with the test already marked as failed.
    FAIL() << "command failed (" << rc << "): " << cmd << "\n" << read_file(log);
  }
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
  // An unset variable is remembered as such, apart from an empty one, so the destructor can remove
  // it again. Nested changes to the same name come undone in reverse order.
  if (const char* v = std::getenv(name)) old_ = v;
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

// Joins two random numbers in hex, for example 1f and ab to 0x1fab, so that certificates from one
// CA do not share a serial.
static std::string serial() {
  std::random_device rd;
  std::ostringstream s;
  s << "0x" << std::hex << rd() << rd();
  return s.str();
}

// Self-signed and valid for 2 days. The key has no passphrase, so later commands can use it
// without a prompt.
KeyPair make_ca(const fs::path& dir, const std::string& name) {
  KeyPair ca{dir / (name + ".pem"), dir / (name + ".key")};
  run_ok({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca.key.string(), "-out",
          ca.cert.string(), "-days", "2", "-subj", "/CN=" + name, "-set_serial", serial(), "-addext",
          "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
         dir / "openssl.log");
  return ca;
}

// Takes two steps: a request with a new key, then the CA's signature on it. The extensions are
// passed to the second step through a file, as that is where they enter the certificate.
KeyPair make_leaf(const fs::path& dir, const KeyPair& ca, const std::string& name, const std::string& extensions) {
  KeyPair leaf{dir / (name + ".pem"), dir / (name + ".key")};
  fs::path csr = dir / (name + ".csr"), ext = dir / (name + ".ext");
  write_file(ext, extensions);
  run_ok({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", leaf.key.string(), "-out",
          csr.string(), "-subj", "/CN=" + name},
         dir / "openssl.log");
  run_ok({"openssl", "x509", "-req", "-in", csr.string(), "-CA", ca.cert.string(), "-CAkey", ca.key.string(),
          "-set_serial", serial(), "-days", "2", "-extfile", ext.string(), "-out", leaf.cert.string()},
         dir / "openssl.log");
  return leaf;
}

// With a CA the certificate is issued by it, without one it signs itself. The san must name the
// host that clients connect to, since they compare it with the address.
KeyPair make_server_cert(const fs::path& dir, const std::optional<KeyPair>& ca, const std::string& name,
                         const std::string& san) {
  if (ca)
    return make_leaf(dir, *ca, name,
                     "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\nsubjectAltName=" + san + "\n");
  KeyPair self{dir / (name + ".pem"), dir / (name + ".key")};
  run_ok({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key.string(), "-out",
          self.cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=" + san},
         dir / "openssl.log");
  return self;
}

TestServer::TestServer(const fs::path& dir, const std::optional<KeyPair>& tls)
    : routes_file_(dir / "routes.json"), log_file_(dir / "requests.log"), https_(tls.has_value()) {
  // Both files exist before the process starts, so neither side meets a missing one.
  write_file(routes_file_, "{}");
  write_file(log_file_, "");
  std::vector<std::string> argv = {python(), std::string(SORVELLA_SOURCE_DIR) + "/tests/update/test_server.py",
                                   routes_file_.string(), log_file_.string()};
  if (tls) {
    argv.push_back(tls->cert.string());
    argv.push_back(tls->key.string());
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = spawn(argv, fds[1]);
  // With our copy of the write end closed, the read below ends if the server dies before it prints
  // a line.
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  // The constructor returns only once the port is known. Error output shares the pipe, so a line
  // that is no number gives 0 here and appears in the exception.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("test server did not start: " + line);
}

TestServer::~TestServer() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

std::string TestServer::base() const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Writes all routes to a second file in the same folder and renames it over the old one, so the
// server never reads a half-written file. A repeated target replaces its earlier reply.
void TestServer::route(const std::string& target, const nlohmann::json& reply) {
  routes_[target] = reply;
  fs::path tmp = routes_file_;
  tmp += ".tmp";
  write_file(tmp, routes_.dump());
  fs::rename(tmp, routes_file_);
}

// The log holds one JSON object per line, read afresh on each call and returned in file order.
std::vector<nlohmann::json> TestServer::requests() const {
  std::vector<nlohmann::json> out;
  std::istringstream in(read_file(log_file_));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

// The script writes its report to a ".tmp" file and moves it into place at the end, so a test that
// sees the mark sees all of it. The session is the fourth field after the program name in
// /proc/PID/stat; the name is cut off first because it may contain blanks. The paths stand in
// single quotes within the script, so they must not contain one.
void write_fake_opener(const fs::path& bin, const fs::path& mark, const fs::path& watch_pid_file) {
  fs::create_directories(bin);
  const std::string out = mark.string() + ".tmp";
  std::string script = "#!/bin/sh\n";
  // First, so it tells the state at the start.
  if (!watch_pid_file.empty())
    script += "if kill -0 \"$(cat '" + watch_pid_file.string() +
              "')\" 2>/dev/null; then watched=running; else watched=gone; fi\n";
  script +=
      "{ echo \"args=$#\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; printf 'cwd=%s\\n' \"$(pwd)\"; "
      "echo \"session=$(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f4) pid=$$\"; "
      "echo \"stdin=$(readlink /proc/$$/fd/0)\"; "
      "for f in /proc/$$/fd/*; do echo \"open=$(readlink \"$f\")\"; done; ";
  if (!watch_pid_file.empty()) script += "echo \"watched=$watched\"; ";
  script += "} > '" + out + "'\nmv '" + out + "' '" + mark.string() + "'\n";
  write_file(bin / "xdg-open", script);
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
}

// The old PATH stays behind the new folder because the fake opener itself needs sed, cut and
// readlink.
std::string path_with(const fs::path& bin) {
  const char* old = std::getenv("PATH");
  return bin.string() + ":" + (old && *old ? old : "/usr/bin:/bin");
}

std::vector<std::pair<std::string, std::string>> header_lines(const std::string& head) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(head);
  std::string line;
  std::getline(in, line);  // request line
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
    out.emplace_back(line.substr(0, colon), value);
  }
  return out;
}

}  // namespace testsupport
