// The X programs' connection to their display (connection.h).

#include "frontends/x11/connection.h"

// One client leaving just as the program connects makes one reset: on an
// Xvfb, a connection made right after another client left was dropped in
// about one start of four, and the next try always went through (600 tries,
// some on a CPU shared with two busy loops). A few more cover a few clients
// leaving one after another.
constexpr int kTries = 4;

Display* openXDisplay() {
  Display* display = nullptr;
  for (int i = 0; i < kTries && display == nullptr; ++i) display = XOpenDisplay(nullptr);
  return display;
}
