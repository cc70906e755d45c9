// What the toolkit does differently on X11: the window icon, the wheel and
// the fonts.
#ifndef _WIN32

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

#include "tk/detail.h"
#include "tk/image_decode.h"
#include "tk/tk.h"

namespace tk {

namespace {

// The CJK UI faces of fonts-noto-cjk, at the pixel size of Windows' default
// UI font (9 pt at 96 dpi).
constexpr const char* kUiFamily = "Noto Sans CJK SC";
constexpr const char* kFixedFamily = "Noto Sans Mono CJK SC";
constexpr int kUiPixels = 12;

// Fontconfig resolves "Microsoft YaHei", which Debian does not ship, to the
// UI family, for every font of this process opened from now on.
void alias_windows_family() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string rules = std::string(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>Microsoft YaHei</family>
    <prefer><family>)") + kUiFamily + R"(</family></prefer>
  </alias>
</fontconfig>
)";
    if (!FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                        reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue))
      throw Error("cannot add the font alias of Microsoft YaHei");
  });
}

}  // namespace

// `wm iconbitmap` wants XBM, so every frame of the .ico file is decoded and
// handed to `wm iconphoto`.
void set_window_icon(std::string_view window, const std::string& ico_path) {
  detail::init_magick();
  std::list<Magick::Image> frames;
  try {
    Magick::readImages(&frames, ico_path);
  } catch (const Magick::Warning&) {
    // a warning leaves the decoded frames in place
  } catch (const Magick::Exception& e) {
    detail::throw_decoder_error(e);
  }
  frames.remove_if([](const Magick::Image& f) { return f.columns() == 0 || f.rows() == 0; });
  if (frames.empty()) throw Error("no icon image in " + ico_path);
  // Largest first: Tk takes the first image as the main icon.
  frames.sort([](const Magick::Image& a, const Magick::Image& b) {
    return a.columns() * a.rows() > b.columns() * b.rows();
  });
  std::vector<Photo> photos;
  for (Magick::Image& frame : frames) {
    std::vector<unsigned char> pixels = detail::rgba_pixels(frame);
    photos.push_back(Photo::from_rgba(static_cast<int>(frame.columns()),
                                      static_cast<int>(frame.rows()), pixels));
  }
  std::vector<Arg> words{"wm", "iconphoto", window};
  for (const Photo& p : photos) words.emplace_back(p.name());
  call(words);  // Tk copies the pixels: the photos may go
}

void bind_wheel(std::string_view widget, const Command& cmd) {
  bind(widget, "<MouseWheel>", cmd, {"%D"});
  call({"bind", widget, "<Button-4>", List{cmd.name(), 120}});
  call({"bind", widget, "<Button-5>", List{cmd.name(), -120}});
}

void use_platform_fonts() {
  alias_windows_family();
  // Tk's sizes of the named fonts, relative to TkDefaultFont, stay; weights
  // and slants are left as they are.
  const double pixels_per_point = std::stod(call({"tk", "scaling"}));
  const auto points = [&](const char* font) {
    const double size = std::stod(call({"font", "configure", font, "-size"}));
    return size > 0 ? size : -size / pixels_per_point;
  };
  const double base = points("TkDefaultFont");
  for (const char* font : {"TkDefaultFont", "TkTextFont", "TkMenuFont", "TkHeadingFont",
                           "TkCaptionFont", "TkSmallCaptionFont", "TkIconFont", "TkTooltipFont",
                           "TkFixedFont"}) {
    const long pixels = std::lround(kUiPixels * points(font) / base);
    const bool fixed = std::string_view(font) == "TkFixedFont";
    call({"font", "configure", font, "-family", fixed ? kFixedFamily : kUiFamily, "-size",
          -pixels});
  }
}

}  // namespace tk

#endif
