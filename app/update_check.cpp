// The update check of the main object: automatic and manual, each on a
// worker thread of its own that hands its result to the main thread.

#include <thread>

#include "app/sorvella.h"
#include "update/check.h"
#include "update/settings.h"
#include "update/ui/update_dialog.h"

std::string Sorvella::_api_base() { return update::api_base_url(); }

std::optional<UpdateInfo> Sorvella::_do_check_update() {
  // Runs on a worker: reads nothing of the object.
  return update::check_for_update({_api_base(), std::string(UPDATE_PATH), std::string(VERSION),
                                   std::string(APP_NAME), std::chrono::seconds(15)});
}

void Sorvella::_auto_check_update() {
  tk::Poster post = tk::poster(root.path());
  std::thread([this, post] {
    std::optional<UpdateInfo> info = _do_check_update();
    if (info && info->has_update) post([this, found = *info] { _show_update_dialog(found); });
  }).detach();
}

void Sorvella::_manual_check_update() {
  if (_update_check_in_progress) return;
  _update_check_in_progress = true;
  tk::call({status_label, "configure", "-text", "正在检查更新..."});
  tk::Poster post = tk::poster(root.path());
  std::thread([this, post] {
    std::optional<UpdateInfo> info = _do_check_update();
    post([this, info] { _on_check_finished(info); });
  }).detach();
}

void Sorvella::_on_check_finished(std::optional<UpdateInfo> info) {
  _update_check_in_progress = false;
  if (!info) {
    tk::call({status_label, "configure", "-text", "检查更新失败：无法连接服务器"});
    tk::show_warning("检查更新", "无法连接到更新服务器，请稍后重试。");
    return;
  }
  if (info->has_update) {
    tk::call({status_label, "configure", "-text", "发现新版本 v" + info->current_version});
    _show_update_dialog(*info);
    return;
  }
  tk::call({status_label, "configure", "-text", "已是最新版本"});
  tk::show_info("检查更新", "当前版本 v" + std::string(VERSION) + " 已是最新版本。");
}

void Sorvella::_show_update_dialog(const UpdateInfo& info) {
  (void)UpdateDialog::open(root.path(), info, std::string(VERSION));
}
