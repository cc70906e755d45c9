#pragma once
// Helpers of the About and licence-agreement window tests: the main object
// without its timed update check, window queries and a fake xdg-open.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/ui_support.h"

namespace about_test {

inline constexpr std::string_view kAboutTitle = "关于 Sorvella工具";
inline constexpr std::string_view kLicenseTitle = "许可协议 — Sorvella工具";

class QuietSorvella : public Sorvella {
 public:
  void _auto_check_update() override {}
};

// Top-level windows below `top` (any depth) whose title is `title`, oldest first.
inline std::vector<std::string> windows_titled(std::string_view title,
                                               const std::string& top = ".") {
  std::vector<std::string> out;
  for (const auto& c : ui_test::children(top)) {
    if (tk::call({"winfo", "class", c}) == "Toplevel" && tk::call({"wm", "title", c}) == title)
      out.push_back(c);
    for (auto& d : windows_titled(title, c)) out.push_back(d);
  }
  return out;
}

inline std::string grab_holder() { return tk::call({"grab", "current"}); }

// The widget placed in grid row `row` of `parent` (empty when there is none).
inline std::string grid_row(const std::string& parent, int row) {
  const auto slaves = tk::call_list({"grid", "slaves", parent, "-row", row});
  return slaves.size() == 1 ? slaves[0] : std::string();
}

// Press and release of the left mouse button.
inline void click(const std::string& w) {
  tk::call({"event", "generate", w, "<ButtonPress-1>", "-x", 2, "-y", 2});
  ui_test::pump();
  if (tk::call({"winfo", "exists", w}) == "1")
    tk::call({"event", "generate", w, "<ButtonRelease-1>", "-x", 2, "-y", 2});
  ui_test::pump();
}

inline void set_env(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

class AboutFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::start_environment();
    set_env("SORVELLA_HOME_URL", "");
    app = std::make_unique<QuietSorvella>();
    ui_test::pump();
    about_label = ui_test::by_text("关于");
  }
  void TearDown() override { app.reset(); }

  // Clicks the main window's About label; the newest About window.
  std::string open_about() {
    const auto before = windows_titled(kAboutTitle).size();
    click(about_label);
    const auto now = windows_titled(kAboutTitle);
    if (now.size() != before + 1) {
      ADD_FAILURE() << "About windows: " << now.size() << ", expected " << before + 1;
      return "";
    }
    return now.back();
  }

  void use_logo(bool on) {
    if (!on) {
      app->logo_image.reset();
      return;
    }
    std::vector<unsigned char> px(32 * 32 * 4, 0xff);
    app->logo_image = tk::Photo::from_rgba(32, 32, px);
  }

  std::unique_ptr<QuietSorvella> app;
  std::string about_label;
};

// A fake xdg-open first in PATH that records its arguments, NUL-terminated.
class FakeOpener {
 public:
  FakeOpener() {
    char tmpl[] = "/tmp/sorvella-opener-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    record_ = dir_ / "argv";
    const auto script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.tmp\"\n"
                             "mv \"$0.tmp\" \"" << record_.string() << "\"\n";
    ::chmod(script.c_str(), 0755);
    const char* old = std::getenv("PATH");
    old_path_ = old ? old : "";
    set_env("PATH", dir_.string() + ":" + old_path_);
  }
  ~FakeOpener() {
    set_env("PATH", old_path_);
    std::filesystem::remove_all(dir_);
  }
  // The arguments of the first call; empty when none came within 20 s.
  std::vector<std::string> argv() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(record_) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(record_, std::ios::binary);
    std::vector<std::string> args;
    for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
    return args;
  }

 private:
  std::filesystem::path dir_, record_;
  std::string old_path_;
};

}  // namespace about_test
