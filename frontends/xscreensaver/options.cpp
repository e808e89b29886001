#include "frontends/xscreensaver/options.h"

#include <cstdio>
#include <cstring>

#include "quillora_version.h"
#include "show/show.h"

const char kUsageText[] =
    "usage: quillora-xscreensaver [--root] [--window-id ID] [--fps] [--seed N]\n"
    "\n"
    "The Quillora show as an XScreenSaver display mode (OpenGL through GLX).\n"
    "\n"
    "  --root, -root        draw into the window named by the environment variable\n"
    "                       XSCREENSAVER_WINDOW (hex such as 0x1e00007, or decimal),\n"
    "                       or into the root window when it is not set\n"
    "  --window-id ID, -window-id ID\n"
    "                       draw into that window (hex or decimal), with or\n"
    "                       without --root (XScreenSaver's settings give both\n"
    "                       for the preview)\n"
    "  --fps, -fps          show the frame rate small in the bottom-left corner, and\n"
    "                       once a second on stderr: frames a second, the CPU time\n"
    "                       of a frame, the renderer and its threads (XScreenSaver\n"
    "                       passes -fps when \"Show frame rate\" is ticked)\n"
    "  --seed N, -seed N    the show of seed N (0..4294967295) rather than of the\n"
    "                       current time: the same seed shows the same shapes and\n"
    "                       flight\n"
    "  --help               show this text\n"
    "  --version            show the version\n"
    "\n"
    "Without a window option it opens a 1280x720 window of its own. It follows the\n"
    "window's size, never ends on keys, buttons or pointer motion (the host does\n"
    "that), ends at once on SIGTERM, SIGINT or SIGHUP, and ends with status 0 when\n"
    "its window is destroyed. Where the display's OpenGL is drawn on the CPU\n"
    "(llvmpipe, softpipe, swrast) it draws with its own CPU renderer;\n"
    "QUILLORA_RENDERER=gl or software chooses either.\n"
    "\n"
    "Exit status: 0 ended, 1 bad arguments, no usable window, display or OpenGL,\n"
    "or this text or the version that cannot be written.\n";

// An X resource id: hex with 0x or 0X, or decimal; not 0, at most 32 bits.
static bool parseWindowId(const char* text, unsigned long& id) {
  bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = hex ? text + 2 : text;
  if (*digits == '\0') return false;
  unsigned long long value = 0;
  for (const char* c = digits; *c != '\0'; ++c) {
    int digit = -1;
    if (*c >= '0' && *c <= '9') digit = *c - '0';
    else if (hex && *c >= 'a' && *c <= 'f') digit = *c - 'a' + 10;
    else if (hex && *c >= 'A' && *c <= 'F') digit = *c - 'A' + 10;
    if (digit < 0) return false;
    value = value * (hex ? 16u : 10u) + static_cast<unsigned>(digit);
    if (value > 0xffffffffull) return false;
  }
  if (value == 0) return false;
  id = static_cast<unsigned long>(value);
  return true;
}

static bool named(const char* arg, const char* name) {
  // Both the XScreenSaver spelling (-root) and the GNU one (--root).
  return std::strcmp(arg, name + 1) == 0 || std::strcmp(arg, name) == 0;
}

ParseResult parseOptions(int argc, char** argv, const char* screensaverWindow, WindowChoice& choice,
                         unsigned long& windowId, ShowOptions& show, char* message, int messageSize) {
  bool root = false, given = false;
  unsigned long givenId = 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-help") == 0 || std::strcmp(arg, "-h") == 0) {
      return ParseResult::kHelp;
    }
    if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-version") == 0) {
      std::snprintf(message, static_cast<size_t>(messageSize), "quillora-xscreensaver %s\n%s", kQuilloraVersion,
                    kQuilloraCopyright);
      return ParseResult::kVersion;
    }
    if (named(arg, "--root")) {
      root = true;
    } else if (named(arg, "--window-id")) {
      if (i + 1 >= argc) {
        std::snprintf(message, static_cast<size_t>(messageSize), "'%s' needs a window id", arg);
        return ParseResult::kError;
      }
      const char* id = argv[++i];
      if (!parseWindowId(id, givenId)) {
        std::snprintf(message, static_cast<size_t>(messageSize), "'%s' is not a window id (hex such as 0x1e00007, or decimal)", id);
        return ParseResult::kError;
      }
      given = true;
    } else if (named(arg, "--fps")) {
      show.frameRate = true;
    } else if (named(arg, "--seed")) {
      if (i + 1 >= argc) {
        std::snprintf(message, static_cast<size_t>(messageSize), "'%s' needs a seed", arg);
        return ParseResult::kError;
      }
      const char* seed = argv[++i];
      if (!readSeed(seed, show.seed)) {
        std::snprintf(message, static_cast<size_t>(messageSize), "'%s' is not a seed (a whole number from 0 to 4294967295)", seed);
        return ParseResult::kError;
      }
      show.seedGiven = true;
    } else {
      std::snprintf(message, static_cast<size_t>(messageSize), "unknown option '%s' (try --help)", arg);
      return ParseResult::kError;
    }
  }
  // XScreenSaver's settings run the preview as "--root --window-id ID": the
  // window id, when there is one, is the window, whatever else is given.
  choice = WindowChoice::kOwn;
  windowId = 0;
  if (given) {
    choice = WindowChoice::kGiven;
    windowId = givenId;
  } else if (root) {
    choice = WindowChoice::kRoot;
    if (screensaverWindow != nullptr && !parseWindowId(screensaverWindow, windowId)) {
      std::snprintf(message, static_cast<size_t>(messageSize),
                    "XSCREENSAVER_WINDOW='%s' is not a window id (hex such as 0x1e00007, or decimal)", screensaverWindow);
      return ParseResult::kError;
    }
  }
  return ParseResult::kRun;
}
