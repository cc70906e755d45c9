// Window icon on X11: `wm iconbitmap` wants XBM, so every frame of the .ico
// file is decoded and handed to `wm iconphoto`.
#ifndef _WIN32

#include <algorithm>
#include <list>

#include "tk/detail.h"
#include "tk/image_decode.h"
#include "tk/tk.h"

namespace tk {

void set_window_icon(std::string_view window, const std::string& ico_path) {
  detail::init_magick();
  std::list<Magick::Image> frames;
  try {
    Magick::readImages(&frames, ico_path);
  } catch (const Magick::Warning&) {
    // a warning leaves the decoded frames in place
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

}  // namespace tk

#endif
