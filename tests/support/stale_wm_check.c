/* What a window manager that was killed leaves behind: the root window's
 * _NET_SUPPORTING_WM_CHECK names its check window, which went with its
 * connection. Creates such a window, names it there (and on itself, as a
 * window manager does), prints its id and exits, which destroys it. With
 * the argument "live" it stays (and the window with it) until it is killed,
 * as a running window manager's does. With "flap" it is a window manager
 * that quits and starts again without end: a check window made, named and
 * destroyed, over and over, so that one that is named is often gone by the
 * time a client reads it; it prints nothing, and runs until it is killed. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static Window nameCheckWindow(Display* display, Window root, Atom name) {
  Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XChangeProperty(display, check, name, XA_WINDOW, 32, PropModeReplace, (unsigned char*)&check, 1);
  XChangeProperty(display, root, name, XA_WINDOW, 32, PropModeReplace, (unsigned char*)&check, 1);
  return check;
}

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fputs("stale_wm_check: cannot open the display\n", stderr);
    return 1;
  }
  Window root = DefaultRootWindow(display);
  Atom name = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  if (argc > 1 && strcmp(argv[1], "flap") == 0) {
    for (;;) {
      XDestroyWindow(display, nameCheckWindow(display, root, name));
      XSync(display, False);
    }
  }
  Window check = nameCheckWindow(display, root, name);
  printf("0x%lx\n", check);
  fflush(stdout);
  XSync(display, False);
  if (argc > 1 && strcmp(argv[1], "live") == 0)
    for (;;) pause();
  XCloseDisplay(display);
  return 0;
}
