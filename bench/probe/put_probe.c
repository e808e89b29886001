/* Preloaded (LD_PRELOAD) into a program under wine, or any X client, to count
 * the pictures it puts on the X server: every XPutImage and XShmPutImage of
 * at least QUILLORA_PUT_PROBE_PIXELS pixels (default 1: all of them), the
 * calls through which wine's window surfaces (GDI) reach the screen, and
 * every xcb_put_image and xcb_shm_put_image, through which Mesa's software
 * GL swaps do. After each one counted it writes
 *   <puts so far> <CLOCK_MONOTONIC ms>
 * at the start of the file QUILLORA_PUT_PROBE_OUT.<pid> (one file per
 * process: wine starts several), so that whoever reads it twice knows how
 * many pictures reached the server in between: the frames a second a viewer
 * sees, whatever the program says it presented. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <stdint.h>

/* xcb's own declarations (xcb/xcb.h, xcb/shm.h), which the calls need no
 * more of than this. */
typedef struct xcb_connection_t xcb_connection_t;
typedef struct {
  unsigned int sequence;
} xcb_void_cookie_t;

static long puts_counted;
static long least_pixels = 1;
static int out = -2; /* -2: not opened yet; -1: no file */

__attribute__((constructor)) static void read_settings(void) {
  const char* pixels = getenv("QUILLORA_PUT_PROBE_PIXELS");
  if (pixels != NULL && atol(pixels) > 0) least_pixels = atol(pixels);
}

static void count_put(unsigned int width, unsigned int height) {
  if ((long)width * (long)height < least_pixels) return;
  ++puts_counted;
  if (out == -2) {
    const char* name = getenv("QUILLORA_PUT_PROBE_OUT");
    char path[4096];
    out = -1;
    if (name != NULL && snprintf(path, sizeof path, "%s.%ld", name, (long)getpid()) < (int)sizeof path)
      out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (out < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long ms = (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
  char line[64];
  /* Fixed width, so that each line overwrites the one before whole. */
  int n = snprintf(line, sizeof line, "%12ld %14lld\n", puts_counted, ms);
  if (pwrite(out, line, (size_t)n, 0) != n) out = -1;
}

int XPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dest_x, int dest_y,
              unsigned int width, unsigned int height) {
  static int (*real)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "XPutImage");
  count_put(width, height);
  return real(display, d, gc, image, src_x, src_y, dest_x, dest_y, width, height);
}

Bool XShmPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dest_x, int dest_y,
                  unsigned int width, unsigned int height, Bool send_event) {
  static Bool (*real)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int, Bool);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "XShmPutImage");
  count_put(width, height);
  return real(display, d, gc, image, src_x, src_y, dest_x, dest_y, width, height, send_event);
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, uint8_t format, uint32_t drawable, uint32_t gc, uint16_t width,
                                uint16_t height, int16_t dst_x, int16_t dst_y, uint8_t left_pad, uint8_t depth,
                                uint32_t data_len, const uint8_t* data) {
  static xcb_void_cookie_t (*real)(xcb_connection_t*, uint8_t, uint32_t, uint32_t, uint16_t, uint16_t, int16_t, int16_t,
                                   uint8_t, uint8_t, uint32_t, const uint8_t*);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "xcb_put_image");
  count_put(width, height);
  return real(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
}

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, uint32_t drawable, uint32_t gc, uint16_t total_width,
                                    uint16_t total_height, uint16_t src_x, uint16_t src_y, uint16_t src_width,
                                    uint16_t src_height, int16_t dst_x, int16_t dst_y, uint8_t depth, uint8_t format,
                                    uint8_t send_event, uint32_t shmseg, uint32_t offset) {
  static xcb_void_cookie_t (*real)(xcb_connection_t*, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                                   uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t, uint32_t, uint32_t);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "xcb_shm_put_image");
  count_put(src_width, src_height);
  return real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x, dst_y, depth, format,
              send_event, shmseg, offset);
}
