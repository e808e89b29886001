/* A stand-in for a settings dialog with a preview pane: a 640x480 top-level
 * window holding a child window of the given size at (20, 20), both mapped.
 * Prints the child's id (0x...) on stdout once both are mapped, then waits
 * until it is killed.
 * usage: quillora_dialog_window WIDTHxHEIGHT */
#include <X11/Xlib.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  unsigned width = 0, height = 0;
  if (argc != 2 || sscanf(argv[1], "%ux%u", &width, &height) != 2 || width == 0 || height == 0) {
    fputs("usage: quillora_dialog_window WIDTHxHEIGHT\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fputs("quillora_dialog_window: cannot open the display\n", stderr);
    return 1;
  }
  int screen = DefaultScreen(display);
  Window dialog = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 640, 480, 0, 0, WhitePixel(display, screen));
  Window pane = XCreateSimpleWindow(display, dialog, 20, 20, width, height, 0, 0, BlackPixel(display, screen));
  XStoreName(display, dialog, "Preview dialog");
  XSelectInput(display, pane, StructureNotifyMask);
  XMapWindow(display, pane);
  XMapWindow(display, dialog);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  printf("0x%lx\n", pane);
  fflush(stdout);
  for (;;) pause();
}
