#pragma once
// Command line of quillora-xscreensaver: which window to draw into.

#include <cstdint>

enum class WindowChoice {
  kOwn,     // no window option: a window of its own, for trying it
  kRoot,    // --root: XSCREENSAVER_WINDOW if set, else the root window
  kGiven,   // --window-id ID
};

enum class ParseResult { kRun, kHelp, kVersion, kError };

// Fills choice (and windowId for kGiven, or for kRoot when
// XSCREENSAVER_WINDOW names one; 0 means the screen's root window).
// --window-id wins over --root, and the last --window-id over earlier ones. On
// kError, message holds one line (no newline) naming the offending argument;
// on kVersion, the version's lines (no final newline).
// What else the options ask of the show: -fps (XScreenSaver passes it when
// its "Show frame rate" box is ticked) and --seed N.
struct ShowOptions {
  bool frameRate = false;
  bool seedGiven = false;
  uint32_t seed = 0;
};
ParseResult parseOptions(int argc, char** argv, const char* screensaverWindow, WindowChoice& choice,
                         unsigned long& windowId, ShowOptions& show, char* message, int messageSize);

extern const char kUsageText[];
