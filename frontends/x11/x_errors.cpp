// What an X error is about (x_errors.h).

#include "frontends/x11/x_errors.h"

// The client's range of ids is in the connection's setup, kept only in Xlib's
// own view of the display; included here alone, as its macros are many.
#include <X11/Xlibint.h>

// The protocol's GLXBadDrawable and GLXBadWindow, from GLX's error base.
constexpr int kGlxBadDrawable = 2, kGlxBadWindow = 12;

bool saysNoSuchWindow(const XErrorEvent& error, int glxErrorBase) {
  int code = error.error_code;
  return code == BadWindow || code == BadDrawable ||
         (glxErrorBase != 0 && (code == glxErrorBase + kGlxBadDrawable || code == glxErrorBase + kGlxBadWindow));
}

bool madeOnConnection(Display* display, XID id) {
  return display != nullptr && id != 0 && (id & ~display->resource_mask) == display->resource_base;
}
