#pragma once
// Helpers of the process tests: a private X server, a program folder of its
// own, the program started as a process, and what a user does to its
// windows (the window manager's delete request, a real pointer click).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace program_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline const fs::path kBuilt = fs::path(SORVELLA_PROGRAM).parent_path();

// A private Xvfb; its display name in `name`.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"),
                    const_cast<char*>("3"), const_cast<char*>("-screen"), const_cast<char*>("0"),
                    const_cast<char*>("1920x1080x24"), const_cast<char*>("-nolisten"),
                    const_cast<char*>("tcp"), nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &fa, nullptr, argv, environ) != 0)
      throw std::runtime_error("cannot start Xvfb");
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb gave no display");
    name = ":" + number;
  }
  ~XServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  std::string name;

 private:
  pid_t pid_ = -1;
};

// A program folder: the executable copied (not linked: the program folder
// is the folder of the resolved executable) and the pieces asked for.
class ProgramFolder {
 public:
  ProgramFolder() {
    char tmpl[] = "/tmp/sorvella-start-XXXXXX";
    dir = ::mkdtemp(tmpl);
    fs::copy_file(SORVELLA_PROGRAM, dir / "sorvella");
  }
  ~ProgramFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;
  void link_built(const char* name) const { fs::create_directory_symlink(kBuilt / name, dir / name); }
  void copy_built(const char* name) const { fs::copy(kBuilt / name, dir / name, fs::copy_options::recursive); }
  void write(const char* name, const std::string& content) const { std::ofstream(dir / name) << content; }
  // Everything the build puts beside the program.
  void complete() const {
    link_built("tcl");
    link_built("tk");
    copy_built("logo.ico");
    copy_built("ico.png");
  }
  fs::path dir;
};

// Changes to the test's own environment; none: unset.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// The program from `folder` as a running process: the test's environment
// with LANG C.UTF-8, DISPLAY `display` (unset when empty) and `env` applied;
// standard input and output on /dev/null, standard error collected (all
// three closed with `close_streams`). Killed at destruction if still running.
class Process {
 public:
  Process(const ProgramFolder& folder, const std::string& display, const EnvChanges& env = {},
          bool close_streams = false) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
      std::string s(*e);
      auto eq = s.find('=');
      if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
    }
    vars.erase("DISPLAY");
    if (!display.empty()) vars["DISPLAY"] = display;
    vars["LANG"] = "C.UTF-8";
    for (const auto& [k, v] : env) {
      if (v)
        vars[k] = *v;
      else
        vars.erase(k);
    }
    std::vector<std::string> env_text;
    for (const auto& [k, v] : vars) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);

    int err_pipe[2];
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (close_streams) {
      for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&fa, fd);
    } else {
      posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    }
    const std::string exe = (folder.dir / "sorvella").string();
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    const int e = posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(err_pipe[1]);
    err_fd_ = err_pipe[0];
    ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
    if (e != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start the program");
    }
    started = Clock::now();
  }
  ~Process() {
    if (!status_ && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0) ::close(err_fd_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once the process has ended (128 + signal when a signal
  // ended it); none while it runs.
  std::optional<int> poll() {
    drain();
    if (status_) return status_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      ended = Clock::now();
      drain();
    }
    return status_;
  }
  std::optional<int> wait(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!poll() && Clock::now() < end) std::this_thread::sleep_for(10ms);
    return status_;
  }
  // Waits until the process has ended but leaves it unreaped (its id still
  // stands for it); true once it has ended.
  bool wait_ended_unreaped(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!status_) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
        return true;
      if (Clock::now() >= end) return false;
      drain();
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  // Standard error so far.
  const std::string& err() {
    drain();
    return err_;
  }

  Clock::time_point started, ended;

 private:
  void drain() {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(err_fd_, buf, sizeof buf)) > 0) err_.append(buf, static_cast<std::size_t>(n));
  }
  pid_t pid_ = -1;
  int err_fd_ = -1;
  std::optional<int> status_;
  std::string err_;
};

// ---- the X side ----

// A connection to `display`; windows that vanish while being looked at are
// no error.
class XConnection {
 public:
  explicit XConnection(const std::string& display) : d(XOpenDisplay(display.c_str())) {
    if (!d) throw std::runtime_error("cannot open display " + display);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XConnection() { XCloseDisplay(d); }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  Display* const d;
};

inline std::vector<Window> child_windows(Display* d, Window w) {
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) out.assign(kids, kids + n);
  if (kids) XFree(kids);
  return out;
}

inline std::string class_of(Display* d, Window w) {
  XClassHint hint{};
  std::string out;
  if (XGetClassHint(d, w, &hint)) {
    if (hint.res_class) out = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  return out;
}

// The window's title (_NET_WM_NAME, UTF-8), or empty.
inline std::string title_of(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &n, &after, &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), n);
  }
  if (data) XFree(data);
  return out;
}

inline bool viewable(Display* d, Window w) {
  XWindowAttributes a{};
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The main window of the program, or 0.
inline Window find_main_window(Display* d) {
  for (Window w : child_windows(d, DefaultRootWindow(d)))
    if (class_of(d, w) == "Sorvella") return w;
  return 0;
}

// The shown top-level window titled `title`, or 0.
inline Window find_titled(Display* d, const std::string& title) {
  for (Window w : child_windows(d, DefaultRootWindow(d)))
    if (viewable(d, w) && title_of(d, w) == title) return w;
  return 0;
}

// What the window manager sends when the user closes the window.
inline void request_close(Display* d, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XFlush(d);
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;  // x and y on the screen
};

inline std::optional<Box> box_of(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a)) return std::nullopt;
  int x = 0, y = 0;
  Window child;
  if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
  return Box{x, y, a.width, a.height};
}

// The shown child windows of `w`.
inline std::vector<Window> shown_children(Display* d, Window w) {
  std::vector<Window> out;
  for (Window c : child_windows(d, w))
    if (viewable(d, c)) out.push_back(c);
  return out;
}

// A press and release of the first pointer button in the middle of `w`,
// through the X server's test extension, as a user's click arrives.
inline bool click(Display* d, Window w) {
  const auto b = box_of(d, w);
  if (!b) return false;
  XTestFakeMotionEvent(d, -1, b->x + b->w / 2, b->y + b->h / 2, CurrentTime);
  XSync(d, False);
  std::this_thread::sleep_for(50ms);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  return true;
}

// Polls `found` every 20 ms until it gives a window or `limit` has passed;
// stops early when `process` ends.
inline Window wait_window(Process& process, const std::function<Window()>& found,
                          std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end && !process.poll()) {
    if (Window w = found()) return w;
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

}  // namespace program_test
