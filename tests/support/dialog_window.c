/* A stand-in for a settings dialog with a preview pane: a 640x480 top-level
 * window holding a child window of the given size at (20, 20), both mapped.
 * Prints the child's id (0x...) on stdout once both are mapped, then waits
 * until it is killed. With --alone, a top-level window of that size and no
 * dialog, at (0, 0); with --managed, that window as a window manager holds
 * it: inside a frame of its own (at (0, 0), the window at (4, 20) in it),
 * its WM_STATE set.
 * usage: quillora_dialog_window WIDTHxHEIGHT [--alone|--managed] */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  unsigned width = 0, height = 0;
  int alone = argc == 3 && strcmp(argv[2], "--alone") == 0;
  int managed = argc == 3 && strcmp(argv[2], "--managed") == 0;
  if ((argc != 2 && !alone && !managed) || sscanf(argv[1], "%ux%u", &width, &height) != 2 || width == 0 || height == 0) {
    fputs("usage: quillora_dialog_window WIDTHxHEIGHT [--alone|--managed]\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fputs("quillora_dialog_window: cannot open the display\n", stderr);
    return 1;
  }
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  Window dialog = root;
  int at = 0;
  if (managed) {
    dialog = XCreateSimpleWindow(display, root, 0, 0, width + 8, height + 24, 0, 0, WhitePixel(display, screen));
    XStoreName(display, dialog, "Frame");
  } else if (!alone) {
    dialog = XCreateSimpleWindow(display, root, 0, 0, 640, 480, 0, 0, WhitePixel(display, screen));
    XStoreName(display, dialog, "Preview dialog");
    at = 20;
  }
  Window pane = XCreateSimpleWindow(display, dialog, managed ? 4 : at, managed ? 20 : at, width, height, 0, 0,
                                    BlackPixel(display, screen));
  if (managed) {
    long state[2] = {1, 0};  /* NormalState, no icon window */
    Atom wmState = XInternAtom(display, "WM_STATE", False);
    XChangeProperty(display, pane, wmState, wmState, 32, PropModeReplace, (unsigned char*)state, 2);
  }
  XSelectInput(display, pane, StructureNotifyMask);
  XMapWindow(display, pane);
  if (dialog != root) XMapWindow(display, dialog);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  printf("0x%lx\n", pane);
  fflush(stdout);
  for (;;) pause();
}
