#include "update/ui/update_dialog.h"

#include <exception>
#include <thread>

#include "platform/fs.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/signature.h"
#include "update/download.h"

namespace {

using tk::call;
using tk::List;

const List kHeadingFont = {"Microsoft YaHei", 16, "bold"};
const List kCurrentFont = {"Microsoft YaHei", 11};
const List kNewestFont = {"Microsoft YaHei", 14, "bold"};
const List kLogHeadingFont = {"Microsoft YaHei", 10, "bold"};
const List kLogFont = {"Microsoft YaHei", 9};

constexpr const char* kOfferTitle = "Sorvella工具 - 发现新版本";
constexpr const char* kFailedTitle = "Sorvella工具 - 下载失败";
// Begins with "下载", which _update_progress tests for; a reworded title must keep that start or
// change the test too.
constexpr const char* kDoneTitle = "下载完成，正在准备安装...";

// Gives an unused child path: parent "." yields ".update1", parent ".main" yields ".main.update1".
// The root's dot is dropped because "..update1" is no valid Tk path. The counter is shared by all
// parents and has no lock, so call this on the main thread.
tk::Widget next_window_name(const tk::Widget& parent) {
  static unsigned counter = 0;
  const std::string base = parent == "." ? "" : parent;
  tk::Widget name;
  do {
    name = base + ".update" + std::to_string(++counter);
  } while (call({"winfo", "exists", name}) == "1");
  return name;
}

}  // namespace

std::shared_ptr<UpdateDialog> UpdateDialog::open(const tk::Widget& parent, const UpdateInfo& info,
                                                 std::string current_version) {
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<UpdateDialog> dialog(new UpdateDialog(parent, info, std::move(current_version)));
  // Held by the window until it is destroyed.
  (void)tk::command([dialog] {}, dialog->win);
  // A caller may drop this pointer, as the empty command above holds a second one.
  return dialog;
}

UpdateDialog::UpdateDialog(const tk::Widget& parent_, const UpdateInfo& info_, std::string current_version_)
    : parent(parent_), info(info_), current_version(std::move(current_version_)) {
  downloading = false;
  temp_file.reset();
  // The path must be chosen and the toplevel created before the steps below, which all address
  // `win`.
  win = next_window_name(parent);
  call({"toplevel", win});
  call({"wm", "title", win, kOfferTitle});
  call({"wm", "resizable", win, 0, 0});
  call({"wm", "transient", win, parent});
  tk::set_grab(win);
  _set_icon();
  _build();
  _center();
  // Replaces Tk's default of destroying the window at once, so that _on_close can refuse during a
  // download.
  call({"wm", "protocol", win, "WM_DELETE_WINDOW", tk::command([this] { _on_close(); }, win)});
}

void UpdateDialog::_set_icon() {
  const std::string icon = paths::native::join(platform::program_folder(), "logo.ico");
  // A missing icon file is no error; the window then keeps its default icon.
  if (platform::exists(icon)) tk::set_window_icon(win, icon);
}

void UpdateDialog::_build() {
  const tk::Widget title = win + ".title";
  call({"ttk::label", title, "-text", "发现新版本", "-font", kHeadingFont, "-foreground", "#2468c2"});
  call({"pack", title, "-pady", List{20, 10}});

  const tk::Widget card = win + ".card";
  call({"frame", card, "-background", "#ffffff", "-relief", "solid", "-borderwidth", 1});
  call({"pack", card, "-fill", "x", "-padx", 20, "-pady", List{0, 10}});

  const tk::Widget running = card + ".current";
  call({"ttk::label", running, "-text", "当前版本: v" + current_version, "-font", kCurrentFont});
  call({"pack", running, "-anchor", "w", "-padx", 15, "-pady", List{12, 4}});

  const tk::Widget lbl_new = card + ".lbl_new";
  call({"label", lbl_new, "-text", "最新版本: v" + info.current_version, "-font", kNewestFont, "-foreground",
        "#1ca050", "-background", "#ffffff"});
  call({"pack", lbl_new, "-anchor", "w", "-padx", 15, "-pady", List{0, 12}});

  const tk::Widget log_heading = win + ".log_heading";
  call({"ttk::label", log_heading, "-text", "更新内容:", "-font", kLogHeadingFont});
  call({"pack", log_heading, "-anchor", "w", "-padx", 20});

  const tk::Widget text_frame = win + ".text_frame";
  call({"frame", text_frame, "-background", "#f5f5f5", "-relief", "solid", "-borderwidth", 1});
  call({"pack", text_frame, "-fill", "both", "-expand", 1, "-padx", 20, "-pady", List{4, 10}});

  log_text = text_frame + ".log_text";
  call({"text", log_text, "-height", 6, "-width", 50, "-font", kLogFont, "-background", "#f5f5f5", "-relief",
        "flat", "-wrap", "word", "-state", "normal"});
  call({log_text, "insert", "1.0", info.changelog.empty() ? std::string("(暂无更新说明)") : info.changelog});
  // A disabled text widget ignores inserts from the program as well, so the change log has to go
  // in before this.
  call({log_text, "configure", "-state", "disabled"});
  const tk::Widget log_scroll = text_frame + ".log_scroll";
  call({"ttk::scrollbar", log_scroll, "-orient", "vertical", "-command", List{log_text, "yview"}});
  // Text and scrollbar name each other: dragging the bar calls `yview`, and scrolling the text
  // calls `set` to move the bar.
  call({log_text, "configure", "-yscrollcommand", List{log_scroll, "set"}});
  call({"pack", log_text, "-side", "left", "-fill", "both", "-expand", 1, "-padx", List{8, 0}, "-pady", 8});
  call({"pack", log_scroll, "-side", "right", "-fill", "y", "-pady", 8});

  progress_var = tk::IntVar(0);
  progress_bar = win + ".progress_bar";
  // Created but not packed, so it stays hidden until _on_download packs it; being packed last, it
  // then appears below the button row.
  call({"ttk::progressbar", progress_bar, "-variable", progress_var, "-mode", "determinate", "-length", 380,
        "-maximum", 100});

  const tk::Widget btn_frame = win + ".btn_frame";
  call({"ttk::frame", btn_frame});
  call({"pack", btn_frame, "-fill", "x", "-padx", 20, "-pady", List{5, 20}});

  btn_later = btn_frame + ".btn_later";
  // A raw `this` is enough here because the command is tied to `win`, whose own command keeps the
  // dialog alive.
  call({"ttk::button", btn_later, "-text", "稍后再说", "-width", 14, "-command",
        tk::command([this] { _on_close(); }, win)});
  call({"pack", btn_later, "-side", "left"});

  btn_download = btn_frame + ".btn_download";
  call({"ttk::button", btn_download, "-text", "下载并安装", "-width", 14, "-command",
        tk::command([this] { _on_download(); }, win)});
  call({"pack", btn_download, "-side", "right"});
}

void UpdateDialog::_center() { tk::center_window(win); }

void UpdateDialog::_on_close() {
  // After a failed hand-off only the close box is left: it closes the window
  // and keeps the saved installer.
  if (downloading && !handoff_failed_) return;
  if (!handoff_failed_ && temp_file_opened_ && temp_file && !temp_file->empty() && platform::exists(*temp_file))
    platform::remove_file(*temp_file);
  // Destroying the window releases this dialog: nothing may follow.
  const tk::Widget w = win;
  call({"destroy", w});
}

void UpdateDialog::_on_download() {
  const std::string url = info.update_url;
  // Checked before any state changes, so the dialog stays usable and can still be closed.
  if (url.empty()) {
    tk::show_warning("下载失败", "无效的下载链接。", win);
    return;
  }
  // Set before the worker starts; with the button disabled as well, a second attempt cannot
  // overlap this one.
  downloading = true;
  call({btn_download, "configure", "-text", "下载中...", "-state", "disabled"});
  call({btn_later, "configure", "-state", "disabled"});
  call({"pack", progress_bar, "-fill", "x", "-padx", 20, "-pady", List{0, 8}});
  // The poster and the URL are handed over by value, so the worker need not read them from the
  // dialog. Detaching lets the main thread go on serving the window.
  std::thread(_run, this, tk::poster(win), url).detach();
}

void UpdateDialog::_run(UpdateDialog* dialog, tk::Poster post, std::string url) {
  // The dialog is never touched here: only the posted calls, which run on the
  // main thread while its window exists, use it.
  try {
    update::DownloadEvents events;
    events.temp_file = [&](const std::string& path) { post([dialog, path] { dialog->temp_file = path; }); };
    events.opened = [&] { post([dialog] { dialog->temp_file_opened_ = true; }); };
    events.progress = [&](int pct) { post([dialog, pct] { dialog->_update_progress(pct); }); };
    update::download_installer(url, events, download_timeout);
    post([dialog] { dialog->_on_download_done(); });
  } catch (const std::exception& e) {
    post([dialog, msg = std::string(e.what())] { dialog->_on_download_error(msg); });
  } catch (...) {
    post([dialog] { dialog->_on_download_error("unknown error"); });
  }
}

void UpdateDialog::_update_progress(int pct) {
  progress_var.set(pct);
  const std::string title = call({"wm", "title", win});
  // Leaves a title starting with "下载", such as kDoneTitle, alone. The running title starts with
  // "正在", so going from 40 to 41 percent still replaces it, and so does a retry after
  // kFailedTitle.
  if (title.rfind("下载", 0) != 0)
    call({"wm", "title", win, "正在下载... " + std::to_string(pct) + "% - Sorvella工具"});
}

// Serves both worker errors and files rejected by _on_download_done. The window is made usable
// again before the message box opens; `temp_file` is kept, so closing can still delete the file.
void UpdateDialog::_on_download_error(const std::string& msg) {
  downloading = false;
  call({"pack", "forget", progress_bar});
  call({btn_download, "configure", "-text", "重试下载", "-state", "normal"});
  call({btn_later, "configure", "-state", "normal"});
  call({"wm", "title", win, kFailedTitle});
  tk::show_error("下载失败", "下载更新包失败：\n" + msg, win);
}

void UpdateDialog::_on_download_done() {
  if (!temp_file || temp_file->empty() || !platform::exists(*temp_file)) {
    _on_download_error("下载文件不完整");
    return;
  }
  progress_var.set(100);
  call({"wm", "title", win, kDoneTitle});
  call({"update", "idletasks"});
  if (!_verify_installer_signature(*temp_file)) {
    _on_download_error("安装包签名无效或不受信任，已停止安装");
    return;
  }
  try {
    (void)_spawn_installer_after_exit(*temp_file);
  } catch (const std::exception& e) {
    handoff_failed_ = true;
    tk::show_error("启动失败",
                   "无法启动安装程序：\n" + std::string(e.what()) + "\n\n安装包已保存到：\n" + *temp_file, win);
    return;
  }
  // Destroying the window releases this dialog: nothing of it is used after.
  const tk::Widget w = win;
  call({"destroy", w});
  tk::quit();
}

bool UpdateDialog::_verify_installer_signature(const std::string& installer_path) {
  return platform::verify_code_signature(installer_path);
}

std::uint32_t UpdateDialog::_spawn_installer_after_exit(const std::string& installer_path) {
  // Passes this process's own id along, as the installer is to start after this process has ended.
  return platform::start_installer_after_exit(installer_path, platform::current_process_id());
}
