/* cursor_probe: prints the cursor the X server shows now, as
 * "WIDTHxHEIGHT OPAQUE" where OPAQUE counts its pixels that are not fully
 * transparent (0 for a hidden cursor). Read through XFixes, which reports
 * the cursor image whatever window it belongs to. Exit status 1 without a
 * display or the extension. */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void) {
  Display *display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "cursor_probe: cannot open the display\n");
    return 1;
  }
  int eventBase = 0, errorBase = 0;
  if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
    fprintf(stderr, "cursor_probe: the display has no XFixes\n");
    return 1;
  }
  XFixesCursorImage *image = XFixesGetCursorImage(display);
  if (image == NULL) {
    fprintf(stderr, "cursor_probe: no cursor image\n");
    return 1;
  }
  unsigned long opaque = 0;
  for (unsigned long i = 0; i < (unsigned long)image->width * image->height; ++i)
    opaque += (image->pixels[i] >> 24) != 0; /* ARGB: alpha in the top byte */
  printf("%ux%u %lu\n", image->width, image->height, opaque);
  XFree(image);
  XCloseDisplay(display);
  return 0;
}
