// What the tests do through Xlib: read a window's icon, click as a user
// does. Kept out of the shared header so that Xlib's macros (None, Bool)
// reach no other test; they come after every header that uses those names.

#include "tests/ui/ui_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace ui_test {

IconSizes window_icon_sizes(const std::string& window) {
  IconSizes sizes;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    ADD_FAILURE() << "no X display";
    return sizes;
  }
  // The icon belongs to the wrapper, the parent of the window itself.
  Window root_w, w, *kids = nullptr;
  unsigned nkids = 0;
  if (XQueryTree(d, std::stoul(tk::call({"winfo", "id", window}), nullptr, 16), &root_w, &w, &kids, &nkids)) {
    if (kids) XFree(kids);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &type,
                           &format, &n, &after, &data) == Success) {
      const auto* v = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i + 1 < n;) {
        sizes.emplace_back(v[i], v[i + 1]);
        i += 2 + v[i] * v[i + 1];
      }
    }
    if (data) XFree(data);
  }
  XCloseDisplay(d);
  return sizes;
}

namespace {
// Runs the toolkit's events for about `ms` milliseconds.
void pump_for(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A display connection with the pointer moved to the middle of `widget`;
// null (and a failure) without a display.
Display* pointer_to_middle(const std::string& widget) {
  pump();
  const int x = std::stoi(tk::call({"winfo", "rootx", widget})) + std::stoi(tk::call({"winfo", "width", widget})) / 2;
  const int y = std::stoi(tk::call({"winfo", "rooty", widget})) + std::stoi(tk::call({"winfo", "height", widget})) / 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    ADD_FAILURE() << "no X display";
    return nullptr;
  }
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
  pump_for(50);
  return d;
}
}  // namespace

void real_click(const std::string& widget) {
  Display* d = pointer_to_middle(widget);
  if (!d) return;
  // The press is handled while the button is still down.
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  pump_for(150);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  pump_for(150);
  XCloseDisplay(d);
}

void real_wheel(const std::string& widget, unsigned button, int notches) {
  Display* d = pointer_to_middle(widget);
  if (!d) return;
  for (int i = 0; i < notches; ++i) {
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    XSync(d, False);
    pump_for(50);
  }
  XCloseDisplay(d);
}

}  // namespace ui_test
