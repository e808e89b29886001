// The window manager's word on a window (window_state.h).

#include "frontends/x11/window_state.h"

#include <X11/Xatom.h>

// Interned once: both X programs talk to one display.
Atom windowStateAtom(Display* display) {
  static Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  return state;
}

bool windowManagerHides(Display* display, Window window) {
  static Atom hiddenState = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool hidden = false;
  if (XGetWindowProperty(display, window, windowStateAtom(display), 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_ATOM && format == 32) {
    const unsigned long* atoms = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) hidden = hidden || atoms[i] == hiddenState;
  }
  if (data != nullptr) XFree(data);
  return hidden;
}

bool isTopLevel(Display* display, Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return true;
  if (children != nullptr) XFree(children);
  if (parent == 0 || parent == root) return true;
  static Atom wmState = XInternAtom(display, "WM_STATE", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool managed = XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items,
                                    &after, &data) == Success &&
                 type != None;
  if (data != nullptr) XFree(data);
  return managed;
}
