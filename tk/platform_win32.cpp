// What the toolkit does differently on Windows: the window icon, the wheel
// and the fonts.
#ifdef _WIN32

#include "tk/tk.h"

namespace tk {

// Tk reads the .ico file itself.
void set_window_icon(std::string_view window, const std::string& ico_path) {
  call({"wm", "iconbitmap", window, ico_path});
}

void bind_wheel(std::string_view widget, const Command& cmd) {
  bind(widget, "<MouseWheel>", cmd, {"%D"});
}

// The toolkit's fonts are the system's; "Microsoft YaHei" is installed.
void use_platform_fonts() {}

}  // namespace tk

#endif
