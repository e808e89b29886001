// quillora-wayland: the show as the screensaver of a Wayland desktop, on
// every output at once. The show's stores hold one picture of one size, so
// each output gets a process of its own (output_show.cpp), a copy of this one
// started when the output appears and ended when it goes. This process only
// watches the compositor's outputs and the children: when one child ends the
// show (input on its output, the compositor's close, a lost connection),
// every other one is ended and the program exits with status 0. A child
// that dies otherwise (killed, crashed, failed) is said on stderr and its
// output's show started again, the others going on; one that keeps dying
// (kMostRestarts within kRestartWindowSeconds) is given up, and its output
// left to the desktop while the others stay covered: ending them too would
// uncover every screen for the fault of one. SIGTERM, SIGINT and SIGHUP end
// them all with status 0. The command line is quillora's (--fps, --seed N,
// --help, --version), answered before any display is looked for.

#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/glut/options.h"
#include "frontends/wayland/wayland_show.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "render/render.h"

// A show that ends otherwise than by the show's own rules is started again,
// up to kMostRestarts times within kRestartWindowSeconds; one more end
// within that span gives its output up.
inline constexpr int kMostRestarts = 5;
inline constexpr uint32_t kRestartWindowSeconds = 60;

// One announced output and the child that shows on it (0: none yet), with
// the output's name for messages (the compositor's, once it has said it)
// and the times of the show's latest failures, oldest first.
struct OutputEntry {
  uint32_t name;
  int child;
  wl_output* output;
  char label[64];
  uint32_t failedAt[kMostRestarts + 1];
  int failures;  // in failedAt, at most kMostRestarts + 1
  bool givenUp;
};

static wl_display* display = nullptr;
static wl_registry* registry = nullptr;
static OutputEntry outputs[kMostChildren];  // name 0: a free entry
static bool layerShellOffered = false;
static bool xdgShellOffered = false;
static uint32_t showSeed = 0;  // every output's show has the same seed
static bool frameRateShown = false;

static const char kDescription[] =
    "The Quillora screensaver on every output of the Wayland compositor named by\n"
    "WAYLAND_DISPLAY, over every window (the layer shell's overlay) or else full\n"
    "screen (xdg-shell), ended by any key, click or pointer movement once it has\n"
    "started, and at once by SIGTERM, SIGINT or SIGHUP. swayidle runs it with no\n"
    "arguments. Where the compositor's OpenGL is drawn on the CPU (llvmpipe,\n"
    "softpipe, swrast), or there is none, it draws with its own CPU renderer;\n"
    "QUILLORA_RENDERER=gl or software chooses either.\n";
static const char kExitStatus[] =
    "Exit status: 0 ended by input, by a signal or by the compositor, or this\n"
    "text or the version shown; 1 no Wayland display, no shell, OpenGL asked for\n"
    "and not to be had, or every output's show given up, or this text or the\n"
    "version that cannot be written; 2 bad arguments.\n";
static const ProgramText kWaylandText = {kProgramName, kDescription, kExitStatus};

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

// The output's own name (wl_output version 4), for the messages; until it
// comes, or where the compositor has no names, the label says its number.
static void onGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {}
static void onMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
static void onOutputDone(void*, wl_output*) {}
static void onScale(void*, wl_output*, int32_t) {}
static void onOutputName(void* data, wl_output*, const char* name) {
  OutputEntry& entry = *static_cast<OutputEntry*>(data);
  std::snprintf(entry.label, sizeof entry.label, "%s", name);
}
static void onOutputDescription(void*, wl_output*, const char*) {}
static const wl_output_listener outputListener = {onGeometry, onMode, onOutputDone, onScale, onOutputName,
                                                  onOutputDescription};

static void dropOutput(OutputEntry& entry) {
  if (entry.output == nullptr) return;
  if (wl_output_get_version(entry.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) wl_output_release(entry.output);
  else wl_output_destroy(entry.output);
  entry.output = nullptr;
}

static void onGlobal(void*, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) layerShellOffered = layerShellWanted();
  if (std::strcmp(interface, "xdg_wm_base") == 0) xdgShellOffered = true;
  if (std::strcmp(interface, "wl_output") != 0 || findOutput(name) != nullptr) return;
  OutputEntry* free = findOutput(0);
  if (free == nullptr) return;  // more outputs than children: the rest stay uncovered
  *free = {};
  free->name = name;
  std::snprintf(free->label, sizeof free->label, "output %u", name);
  free->output = static_cast<wl_output*>(
      wl_registry_bind(registry, name, &wl_output_interface, version < 4 ? version : 4));
  wl_output_add_listener(free->output, &outputListener, free);
}

// A show gone for good may have had the keyboard, which the compositor
// gives to no other show by itself (sway gives it to an exclusive layer
// surface only as that maps or changes): one of the shows left is asked to
// take it.
static void handKeyboardOn() {
  for (const OutputEntry& entry : outputs) {
    if (entry.name == 0 || entry.child == 0) continue;
    platformNudgeChild(entry.child);
    return;
  }
}

// An output gone: its show goes with it, and that is no end of the others.
static void onGlobalRemove(void*, wl_registry*, uint32_t name) {
  OutputEntry* entry = findOutput(name);
  if (entry == nullptr) return;
  platformEndChild(entry->child);
  dropOutput(*entry);
  *entry = {};
  handKeyboardOn();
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

// A setting no child could read is said once, here, rather than by each.
static void checkDrawerSetting() {
  if (drawerSetting(std::getenv("QUILLORA_RENDERER")) == DrawerSetting::kUnknown)
    fail("QUILLORA_RENDERER must be gl, software or empty");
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
  OutputShow show = {outputName, {}, showSeed, frameRateShown};
  if (const OutputEntry* entry = findOutput(outputName))
    std::snprintf(show.label, sizeof show.label, "%s", entry->label);
  for (OutputEntry& entry : outputs) dropOutput(entry);
  wl_registry_destroy(registry);
  registry = nullptr;
  wl_display_disconnect(display);
  display = nullptr;
  return runShowOnOutput(show);
}

static bool showMissing() {
  for (const OutputEntry& entry : outputs)
    if (entry.name != 0 && entry.child == 0 && !entry.givenUp) return true;
  return false;
}

// An output's name comes in an event of its own after it is bound: read to
// the end first, so that the child's messages name its output.
static void startMissingShows() {
  if (!showMissing()) return;
  if (wl_display_roundtrip(display) < 0) endAll(0);
  for (OutputEntry& entry : outputs) {
    if (entry.name == 0 || entry.child != 0 || entry.givenUp) continue;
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

// How a child ended, for its message.
static const char* howEnded(const ChildEnd& end) {
  static char how[96];
  if (end.signal != 0) std::snprintf(how, sizeof how, "was ended by signal %d (%s)", end.signal, platformSignalName(end.signal));
  else std::snprintf(how, sizeof how, "failed with exit status %d", end.status);
  return how;
}

// Notes one more failure of the entry's show; true when it has failed more
// than kMostRestarts times within kRestartWindowSeconds.
static bool failedTooOften(OutputEntry& entry) {
  uint32_t now = platformProcessSeconds();
  if (entry.failures == kMostRestarts + 1) {
    for (int i = 1; i <= kMostRestarts; ++i) entry.failedAt[i - 1] = entry.failedAt[i];
    --entry.failures;
  }
  entry.failedAt[entry.failures++] = now;
  return entry.failures == kMostRestarts + 1 && now - entry.failedAt[0] < kRestartWindowSeconds;
}

// A show that died: said, and started again by the next startMissingShows,
// or given up. With every output given up there is nothing left to cover.
static void restartOrGiveUp(OutputEntry& entry, const ChildEnd& end) {
  if (!failedTooOften(entry)) {
    std::fprintf(stderr, "%s: the show on %s %s; starting it again\n", kProgramName, entry.label, howEnded(end));
    return;
  }
  entry.givenUp = true;
  std::fprintf(stderr, "%s: the show on %s %s, its %dth end within %u s: given up, %s stays uncovered\n",
               kProgramName, entry.label, howEnded(end), kMostRestarts + 1, kRestartWindowSeconds, entry.label);
  handKeyboardOn();
  for (const OutputEntry& other : outputs)
    if (other.name != 0 && !other.givenUp) return;
  std::fprintf(stderr, "%s: no output has a show left\n", kProgramName);
  endAll(1);
}

// A child that left because its output went is forgotten. One that ended
// the show (or was asked to end by the host's signal) ends every output's.
// One that could not start, on its output's first start, is a program that
// cannot run here, already said by the child. Any other end is its own
// output's only. The compositor may tell the child of the removal before it
// tells this process, so the registry is read to the end first.
static void handleEndedChildren() {
  ChildEnd end = {};
  while (platformEndedChild(end)) {
    if (wl_display_roundtrip(display) < 0) endAll(0);
    OutputEntry* entry = nullptr;
    for (OutputEntry& candidate : outputs)
      if (candidate.name != 0 && candidate.child == end.child) entry = &candidate;
    if (entry == nullptr) continue;  // its output was removed meanwhile
    entry->child = 0;
    if (end.status == kOutputGone) {
      dropOutput(*entry);
      *entry = {};
      handKeyboardOn();
      continue;
    }
    if (end.status == kShowEnded || end.askedToEnd) endAll(0);
    if (end.status == kShowCannotStart && entry->failures == 0) endAll(1);
    restartOrGiveUp(*entry, end);
  }
}

int main(int argc, char** argv) {
  platformOpenStandardStreams();  // before any file or socket is opened: none may become stderr
  QuilloraOptions options;
  // --help, --version, a bad argument: answered before any display is looked for.
  if (int status = 0; answerCommandLine(kWaylandText, argc, argv, options, status)) return status;
  checkDrawerSetting();
  platformEndWithChildrenOnTerminationSignals();
  connect();
  showSeed = options.seedGiven ? options.seed : platformWallSeconds();
  frameRateShown = options.frameRate;
  for (;;) {
    startMissingShows();
    readEvents();
    handleEndedChildren();
  }
}
