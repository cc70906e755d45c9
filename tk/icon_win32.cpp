// Window icon on Windows: Tk reads the .ico file itself.
#ifdef _WIN32

#include "tk/tk.h"

namespace tk {

void set_window_icon(std::string_view window, const std::string& ico_path) {
  call({"wm", "iconbitmap", window, ico_path});
}

}  // namespace tk

#endif
