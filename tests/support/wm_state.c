/* wm_state WINDOW [STATE...]: sets the window's _NET_WM_STATE to the atoms
 * named (_NET_WM_STATE_HIDDEN, ...), as a window manager does, or removes
 * the property when none is named. WINDOW is hex (0x...) or decimal. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 34) {
    fputs("usage: wm_state WINDOW [STATE...]\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fputs("wm_state: cannot open the display\n", stderr);
    return 1;
  }
  Window window = strtoul(argv[1], NULL, 0);
  Atom property = XInternAtom(display, "_NET_WM_STATE", False);
  Atom states[32];
  int count = argc - 2;
  for (int i = 0; i < count; ++i) states[i] = XInternAtom(display, argv[i + 2], False);
  if (count == 0) XDeleteProperty(display, window, property);
  else XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace, (unsigned char*)states, count);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
