// A pointer device for the Wayland tests: sway's headless backend has none,
// so its seat has no pointer capability and `swaymsg seat - cursor ...`
// reaches no client. This adds a virtual pointer to the compositor's seat,
// prints "ready" once the compositor has it, and keeps it until the
// compositor goes or the process is ended; the test moves and clicks it with
// swaymsg.

#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* manager;

static void onGlobal(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, "wl_seat") == 0 && seat == NULL)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  if (strcmp(interface, "zwlr_virtual_pointer_manager_v1") == 0)
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}
static void onGlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener listener = {onGlobal, onGlobalRemove};

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fputs("virtual_pointer: no Wayland display\n", stderr);
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
  wl_display_roundtrip(display);
  if (manager == NULL) {
    fputs("virtual_pointer: the compositor has no zwlr_virtual_pointer_manager_v1\n", stderr);
    return 1;
  }
  zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
  wl_display_roundtrip(display);
  puts("ready");
  fflush(stdout);
  // Until the compositor goes; the connection's end removes the device.
  while (wl_display_dispatch(display) != -1) {
  }
  return 0;
}
