#pragma once
// What the window manager says of a window that the X server does not: under
// a compositing manager the server reports no window as covered, and a
// window manager that keeps a minimised window mapped (for its thumbnail)
// says so only in the window's _NET_WM_STATE.

#include <X11/Xlib.h>

// The atom of _NET_WM_STATE on display, for telling its PropertyNotify.
Atom windowStateAtom(Display* display);

// Whether window's _NET_WM_STATE holds _NET_WM_STATE_HIDDEN (minimised). A
// window without the property is not. One round trip to the server.
bool windowManagerHides(Display* display, Window window);

// Whether window is a top-level window: a child of the root, or one a
// window manager has taken in (its WM_STATE set), whose parent is then the
// manager's frame. A pane in a dialog is neither.
bool isTopLevel(Display* display, Window window);
