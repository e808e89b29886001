#pragma once
// What an X error is about, for both X programs' error handlers: whether it
// says a window does not exist, and whether a resource is one of their own.

#include <X11/Xlib.h>

// Whether the error says a window or drawable does not exist: BadWindow,
// BadDrawable, or GLX's GLXBadDrawable or GLXBadWindow (counted from
// glxErrorBase; 0 while GLX's error codes are not known).
bool saysNoSuchWindow(const XErrorEvent& error, int glxErrorBase);

// Whether id was made on display's connection: the server gives each client
// a range of ids of its own, and a window a toolkit is making is in it before
// the toolkit says which window it is. Another client's window never is.
bool madeOnConnection(Display* display, XID id);
