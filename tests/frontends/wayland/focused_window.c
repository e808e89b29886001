// Another client's window for the Wayland tests: an ordinary xdg-shell
// window of one grey, which the compositor focuses as it maps it. It prints
// "focused" when it gets the keyboard, "key" for every key that reaches it
// and "left" when the keyboard leaves it, so that a test can tell whether a
// key meant for the show went here instead. It runs until the compositor
// goes or the process is ended.

#define _GNU_SOURCE
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

enum { kWidth = 320, kHeight = 240 };

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wmBase;
static struct wl_seat* seat;

static void say(const char* what) {
  puts(what);
  fflush(stdout);
}

static void onKeymap(void* d, struct wl_keyboard* k, uint32_t format, int32_t fd, uint32_t size) {
  (void)d, (void)k, (void)format, (void)size;
  close(fd);
}
static void onEnter(void* d, struct wl_keyboard* k, uint32_t serial, struct wl_surface* s, struct wl_array* keys) {
  (void)d, (void)k, (void)serial, (void)s, (void)keys;
  say("focused");
}
static void onLeave(void* d, struct wl_keyboard* k, uint32_t serial, struct wl_surface* s) {
  (void)d, (void)k, (void)serial, (void)s;
  say("left");
}
static void onKey(void* d, struct wl_keyboard* k, uint32_t serial, uint32_t time, uint32_t key, uint32_t state) {
  (void)d, (void)k, (void)serial, (void)time, (void)key, (void)state;
  say("key");
}
static void onModifiers(void* d, struct wl_keyboard* k, uint32_t serial, uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
  (void)d, (void)k, (void)serial, (void)a, (void)b, (void)c, (void)e;
}
static void onRepeat(void* d, struct wl_keyboard* k, int32_t rate, int32_t delay) { (void)d, (void)k, (void)rate, (void)delay; }
static const struct wl_keyboard_listener keyboardListener = {onKeymap, onEnter, onLeave, onKey, onModifiers, onRepeat};

static void onGlobal(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  (void)data, (void)version;
  if (strcmp(interface, "wl_compositor") == 0) compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
  if (strcmp(interface, "wl_shm") == 0) shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  if (strcmp(interface, "xdg_wm_base") == 0) wmBase = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  if (strcmp(interface, "wl_seat") == 0 && seat == NULL) seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}
static void onGlobalRemove(void* data, struct wl_registry* registry, uint32_t name) { (void)data, (void)registry, (void)name; }
static const struct wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

static void onPing(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wmBaseListener = {onPing};

static struct wl_surface* surface;
static struct wl_buffer* buffer;
// Each configure is acked and answered with the same buffer: sway tiles
// the window to its own size and scales nothing, which is all a test needs.
static void onConfigure(void* data, struct xdg_surface* xdg, uint32_t serial) {
  (void)data;
  xdg_surface_ack_configure(xdg, serial);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage(surface, 0, 0, kWidth, kHeight);
  wl_surface_commit(surface);
}
static const struct xdg_surface_listener xdgSurfaceListener = {onConfigure};

static struct wl_buffer* greyBuffer(void) {
  int size = kWidth * kHeight * 4;
  int fd = memfd_create("focused-window", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return NULL;
  void* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return NULL;
  memset(pixels, 0x80, size);
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  struct wl_buffer* made = wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, kWidth * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return made;
}

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fputs("focused_window: no Wayland display\n", stderr);
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &registryListener, NULL);
  wl_display_roundtrip(display);
  if (compositor == NULL || shm == NULL || wmBase == NULL || seat == NULL) {
    fputs("focused_window: the compositor lacks wl_compositor, wl_shm, xdg_wm_base or wl_seat\n", stderr);
    return 1;
  }
  xdg_wm_base_add_listener(wmBase, &wmBaseListener, NULL);
  wl_keyboard_add_listener(wl_seat_get_keyboard(seat), &keyboardListener, NULL);
  buffer = greyBuffer();
  if (buffer == NULL) {
    fputs("focused_window: no shared memory for the buffer\n", stderr);
    return 1;
  }
  surface = wl_compositor_create_surface(compositor);
  struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wmBase, surface);
  xdg_surface_add_listener(xdg, &xdgSurfaceListener, NULL);
  struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
  xdg_toplevel_set_app_id(toplevel, "quillora-test-window");
  wl_surface_commit(surface);
  while (wl_display_dispatch(display) != -1) {
  }
  return 0;
}
