#pragma once
// The update window: the running and the newest version, the change log,
// "稍后再说" and "下载并安装"; the download with its progress bar, the
// signature check and the hand-off to the installer.
//
// The dialog lives exactly as long as its window: `open` ties it to the
// window, and it is released when the window is destroyed. Download workers
// reach it only through calls posted to `win`, which are dropped once the
// window is gone.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tk/tk.h"
#include "update/update_info.h"

class UpdateDialog {
 public:
  // Builds and shows the window over `parent` and returns at once.
  static std::shared_ptr<UpdateDialog> open(const tk::Widget& parent, const UpdateInfo& info,
                                            std::string current_version = "1.0.4");

  UpdateDialog(const UpdateDialog&) = delete;
  UpdateDialog& operator=(const UpdateDialog&) = delete;

  void _set_icon();
  void _build();
  void _center();
  void _on_close();

  void _on_download();
  void _update_progress(int pct);
  void _on_download_error(const std::string& msg);
  void _on_download_done();
  static bool _verify_installer_signature(const std::string& installer_path);
  // The id of the started hand-off process; throws with the system's text.
  static std::uint32_t _spawn_installer_after_exit(const std::string& installer_path);

  // Time-out of the download's connection and of each wait for data.
  static inline std::chrono::milliseconds download_timeout{std::chrono::seconds(60)};

  // ---- fields, in the order the constructor sets them ----
  tk::Widget parent;
  UpdateInfo info;
  std::string current_version;  // the running version
  bool downloading = false;
  std::optional<std::string> temp_file;
  tk::Widget win;
  tk::Widget log_text;
  tk::IntVar progress_var;
  tk::Widget progress_bar;
  tk::Widget btn_later;
  tk::Widget btn_download;

 private:
  // An attempt of this window opened the file at temp_file: only then does
  // closing remove it.
  bool temp_file_opened_ = false;
  // The hand-off could not be started: the close box closes the window and
  // keeps the installer.
  bool handoff_failed_ = false;

  UpdateDialog(const tk::Widget& parent, const UpdateInfo& info, std::string current_version);
  // Worker of one attempt: the download, then its completion or its error.
  static void _run(UpdateDialog* dialog, tk::Poster post, std::string url);
};
