// quillora-wayland: the show as the screensaver of a Wayland desktop, on
// every output at once. The show's stores hold one picture of one size, so
// each output gets a process of its own (output_show.cpp), a copy of this one
// started when the output appears and ended when it goes. This process only
// watches the compositor's outputs and the children: when one child ends the
// show (input on its output, the compositor's close, a lost connection),
// every other one is ended and the program exits with that child's status.
// SIGTERM ends them all with status 0.

#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/wayland/wayland_show.h"
#include "platform/platform.h"
#include "platform/processes.h"

// One announced output and the child that shows on it (0: none yet).
struct OutputEntry {
  uint32_t name;
  int child;
};

static wl_display* display = nullptr;
static wl_registry* registry = nullptr;
static OutputEntry outputs[kMostChildren];  // name 0: a free entry
static bool layerShellOffered = false;
static bool xdgShellOffered = false;
static uint32_t showSeed = 0;  // every output's show has the same seed

[[noreturn]] static void fail(const char* what) {
  std::fprintf(stderr, "%s: %s\n", kProgramName, what);
  std::exit(1);
}

// The end of the program, every child ended first.
[[noreturn]] static void endAll(int status) {
  platformEndChildren();
  std::exit(status);
}

static OutputEntry* findOutput(uint32_t name) {
  for (OutputEntry& entry : outputs)
    if (entry.name == name) return &entry;
  return nullptr;
}

static void onGlobal(void*, wl_registry*, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) layerShellOffered = layerShellWanted();
  if (std::strcmp(interface, "xdg_wm_base") == 0) xdgShellOffered = true;
  if (std::strcmp(interface, "wl_output") != 0 || findOutput(name) != nullptr) return;
  OutputEntry* free = findOutput(0);
  if (free == nullptr) return;  // more outputs than children: the rest stay uncovered
  free->name = name;
  free->child = 0;
}

// An output gone: its show goes with it, and that is no end of the others.
static void onGlobalRemove(void*, wl_registry*, uint32_t name) {
  OutputEntry* entry = findOutput(name);
  if (entry == nullptr) return;
  platformEndChild(entry->child);
  *entry = {};
}

static const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

// Said in one line of our own before libwayland would say it in its own.
static void checkDisplayNamed() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (std::getenv("WAYLAND_SOCKET") != nullptr) return;
  if (name == nullptr || *name == '\0') fail("no Wayland display: WAYLAND_DISPLAY is not set");
  if (*name != '/' && std::getenv("XDG_RUNTIME_DIR") == nullptr)
    fail("no Wayland display: XDG_RUNTIME_DIR, where its socket is, is not set");
}

static void connect() {
  checkDisplayNamed();
  display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "%s: cannot connect to the Wayland display %s\n", kProgramName, std::getenv("WAYLAND_DISPLAY"));
    std::exit(1);
  }
  registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, nullptr);
  if (wl_display_roundtrip(display) < 0) fail("lost the Wayland display while listing its globals");
  if (!layerShellOffered && !xdgShellOffered)
    fail("the compositor offers neither the layer shell (zwlr_layer_shell_v1) nor xdg-shell (xdg_wm_base)");
}

// The trampoline the child runs: it starts as a copy of this process, with
// its connection, which it never uses. Freed here (disconnecting frees no
// proxy), and nothing is sent on it.
static int runChild(uint32_t outputName) {
  wl_registry_destroy(registry);
  registry = nullptr;
  wl_display_disconnect(display);
  display = nullptr;
  return runShowOnOutput(outputName, showSeed);
}

static void startMissingShows() {
  for (OutputEntry& entry : outputs) {
    if (entry.name == 0 || entry.child != 0) continue;
    if (!platformStartChild(runChild, entry.name, entry.child)) {
      std::fprintf(stderr, "%s: cannot start the process for an output: %s\n", kProgramName, std::strerror(errno));
      endAll(1);
    }
  }
}

// A lost connection is the compositor gone: the end of the show.
static void readEvents() {
  while (wl_display_prepare_read(display) != 0)
    if (wl_display_dispatch_pending(display) < 0) endAll(0);
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    endAll(0);
  }
  if (platformWaitForInput(wl_display_get_fd(display), -1)) {
    if (wl_display_read_events(display) < 0) endAll(0);
  } else {
    wl_display_cancel_read(display);
  }
  if (wl_display_dispatch_pending(display) < 0) endAll(0);
}

// A child that left because its output went is forgotten; any other end is
// the show's, on every output. The compositor may tell the child of the
// removal before it tells this process, so the registry is read to the end
// first.
static void handleEndedChildren() {
  int child = 0, status = 0;
  while (platformEndedChild(child, status)) {
    if (wl_display_roundtrip(display) < 0) endAll(0);
    OutputEntry* entry = nullptr;
    for (OutputEntry& candidate : outputs)
      if (candidate.name != 0 && candidate.child == child) entry = &candidate;
    if (entry == nullptr) continue;  // its output was removed meanwhile
    if (status == kOutputGone) {
      *entry = {};
      continue;
    }
    // Ended by a signal of the host's (SIGTERM, SIGINT, SIGHUP) is an end
    // like any other; anything else is a failure, already said by the child.
    bool ended = status == kShowEnded || status == 128 + 15 || status == 128 + 2 || status == 128 + 1;
    endAll(ended ? 0 : 1);
  }
}

int main() {
  platformOpenStandardStreams();  // before any file or socket is opened: none may become stderr
  platformEndWithChildrenOnTerminationSignals();
  connect();
  showSeed = platformWallSeconds();
  for (;;) {
    startMissingShows();
    readEvents();
    handleEndedChildren();
  }
}
