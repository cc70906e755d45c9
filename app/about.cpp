// The About window, the licence-agreement window and the home-page setting.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/sorvella.h"
#include "license_text.h"
#include "platform/fs.h"
#include "platform/open_url.h"
#include "update/settings.h"

// Builds two windows that take the input grab, and supplies the home-page address. The About
// window is filled row by row through grid_row, drops its link row when _home_url is empty, and
// opens the licence window as its own child. Neither function waits for its window to close: later
// actions run from the attached commands and bindings, so these hold their own copies of names and
// addresses.
constinit const std::string_view Sorvella::LICENSE_AGREEMENT = kLicenseAgreementText;

namespace {

using tk::call;
using tk::List;

const List kVersionFont{"Microsoft YaHei", 12, "bold"};
const List kLinkFont{"Microsoft YaHei", 9, "normal", "underline"};
const List kLicenseTextFont{"Microsoft YaHei", 10, "normal"};

constexpr std::string_view kCopyright = Sorvella::COPYRIGHT_NOTICE;
constexpr std::string_view kDisclaimer = "本软件按\"现状\"提供，不提供任何明示或暗示的保证。";

// Removes the non-overlapping occurrences of `needle` found in one left-to-right
// scan; occurrences formed by the removal itself stay.
std::string remove_all(std::string_view text, std::string_view needle) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(needle, pos)) != std::string_view::npos;
       pos = hit + needle.size())
    out.append(text.substr(pos, hit - pos));
  out.append(text.substr(pos));
  return out;
}

// Shortens the address for display only; the click handler opens the full one. Either scheme is
// removed wherever it stands, not just at the front.
std::string link_text(std::string_view site) {
  return remove_all(remove_all(site, "https://"), "http://");
}

// All prefixes share one counter, so a new window never collides with one still open. The first
// two names could be .about1 and .about1.license2, where the number also keeps the licence window
// apart from the label .about1.license.
std::string next_name(std::string_view prefix) {
  static unsigned long long counter = 0;
  return std::string(prefix) + std::to_string(++counter);
}

// Appends the option and value pairs in extra after the fixed words. Callers can use fixed row
// numbers because Tk gives an empty grid row no height: a missing logo or link leaves no gap.
void grid_row(const tk::Widget& w, int row, std::initializer_list<tk::Arg> extra = {}) {
  std::vector<tk::Arg> words{"grid", w, "-row", row, "-column", 0, "-columnspan", 3};
  words.insert(words.end(), extra);
  call(words);
}

}  // namespace

std::string Sorvella::_home_url() { return update::home_url(); }

void Sorvella::_show_about() {
  const tk::Widget about = next_name(".about");
  call({"toplevel", about});
  call({"wm", "title", about, "关于 " + std::string(DISPLAY_NAME)});
  call({"wm", "resizable", about, 0, 0});
  call({"wm", "transient", about, root});
  tk::set_grab(about);
  const std::string icon = _icon_path();
  if (platform::exists(icon)) tk::set_window_icon(about, icon);

  if (logo_image) {
    const tk::Widget logo_lbl = about + ".logo";
    call({"ttk::label", logo_lbl, "-image", logo_image->name()});
    grid_row(logo_lbl, 0, {"-padx", 20, "-pady", List{20, 10}});
  }

  const tk::Widget version = about + ".version";
  call({"ttk::label", version, "-text", "Sorvella软件 v" + std::string(VERSION), "-font",
        kVersionFont});
  grid_row(version, 1, {"-pady", List{0, 5}});

  const tk::Widget purpose = about + ".purpose";
  call({"ttk::label", purpose, "-text", "批量整理和重命名QVX音乐文件"});
  grid_row(purpose, 2);

  const tk::Widget copyright = about + ".copyright";
  call({"ttk::label", copyright, "-text", kCopyright});
  grid_row(copyright, 3, {"-pady", List{10, 0}});

  const std::string site = _home_url();
  if (!site.empty()) {
    const tk::Widget link_lbl = about + ".link";
    call({"label", link_lbl, "-text", link_text(site), "-font", kLinkFont, "-foreground", "blue",
          "-cursor", "hand2"});
    grid_row(link_lbl, 4);
    // Captures site by value because the click comes after this function's locals are gone.
    const auto _open_home = [site] { platform::open_url(site); };
    tk::bind(link_lbl, "<Button-1>", tk::command(_open_home, link_lbl));
  }

  const tk::Widget disclaimer = about + ".disclaimer";
  call({"ttk::label", disclaimer, "-text", kDisclaimer});
  grid_row(disclaimer, 5, {"-pady", List{10, 0}});

  const tk::Widget license_btn = about + ".license";
  call({"label", license_btn, "-text", "查看许可协议", "-font", kLinkFont, "-foreground", "#1890ff",
        "-cursor", "hand2"});
  grid_row(license_btn, 6, {"-pady", List{10, 5}});
  // Tk labels have no -command option, so the click is bound directly. Passing about puts the
  // licence window below it in the widget tree, and Tk destroys both together.
  tk::bind(license_btn, "<Button-1>",
           tk::command([this, about] { _show_license_dialog(about); }, license_btn));

  const tk::Widget btn_frame = about + ".buttons";
  call({"ttk::frame", btn_frame});
  grid_row(btn_frame, 7, {"-pady", List{5, 15}, "-sticky", "ew"});

  // Column 0 takes the window's spare width; the button row, stretched by -sticky ew, splits its
  // own evenly between two columns.
  call({"grid", "columnconfigure", about, 0, "-weight", 1});
  call({"grid", "columnconfigure", btn_frame, 0, "-weight", 1});
  call({"grid", "columnconfigure", btn_frame, 1, "-weight", 1});
  const tk::Widget check = btn_frame + ".check";
  call({"ttk::button", check, "-text", "检查更新", "-command",
        tk::command([this] { _manual_check_update(); }, about)});
  call({"grid", check, "-row", 0, "-column", 0, "-padx", 4, "-sticky", "ew"});
  const tk::Widget ok = btn_frame + ".ok";
  call({"ttk::button", ok, "-text", "确定", "-command", List{"destroy", about}});
  call({"grid", ok, "-row", 0, "-column", 1, "-padx", 4, "-sticky", "ew"});

  tk::center_window(about);
}

void Sorvella::_show_license_dialog(const tk::Widget& parent) {
  const tk::Widget win = next_name(parent + ".license");
  call({"toplevel", win});
  call({"wm", "title", win, "许可协议 — " + std::string(DISPLAY_NAME)});
  call({"wm", "resizable", win, 1, 1});
  call({"wm", "transient", win, parent});
  tk::set_grab(win);
  const std::string icon = _icon_path();
  if (platform::exists(icon)) tk::set_window_icon(win, icon);
  call({"wm", "geometry", win, "560x520"});

  const tk::Widget text_frame = win + ".text_frame";
  call({"ttk::frame", text_frame});
  call({"pack", text_frame, "-fill", "both", "-expand", 1, "-padx", 10, "-pady", List{10, 5}});
  const tk::Widget text_widget = text_frame + ".text";
  const tk::Widget scrollbar = text_frame + ".scroll";
  call({"text", text_widget, "-wrap", "word", "-font", kLicenseTextFont, "-relief", "flat",
        "-borderwidth", 0, "-padx", 10, "-pady", 10});
  call({"ttk::scrollbar", scrollbar, "-orient", "vertical", "-command",
        List{text_widget, "yview"}});
  // Set only now because the text widget calls this command to report its visible range, so the
  // scrollbar must already exist. In the other direction, the scrollbar moves the text through
  // yview.
  call({text_widget, "configure", "-yscrollcommand", List{scrollbar, "set"}});
  // Packed before the text because pack hands out space in order: when the window narrows, the
  // text gives way first.
  call({"pack", scrollbar, "-side", "right", "-fill", "y"});
  call({"pack", text_widget, "-side", "left", "-fill", "both", "-expand", 1});
  // Must precede the switch to disabled, since a disabled Tk text widget ignores insert as well as
  // typing.
  call({text_widget, "insert", "1.0", LICENSE_AGREEMENT});
  call({text_widget, "configure", "-state", "disabled"});

  const tk::Widget close = win + ".close";
  call({"ttk::button", close, "-text", "关闭", "-width", 10, "-command", List{"destroy", win}});
  call({"pack", close, "-pady", List{5, 12}});

  tk::center_window(win);
}
