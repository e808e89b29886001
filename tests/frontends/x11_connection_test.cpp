// The X programs' connection (frontends/x11/connection.h) on a server that
// resets when its last client leaves (tests/support/with-xvfb's): a client
// leaves and the program connects at once, as in a session script
// (xset s off; quillora) or beside a poller that connects and leaves.
// Connected that way, one plain XOpenDisplay in four or so reached the
// server as it reset and was dropped (24 of 100 in one run).

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "frontends/x11/connection.h"

// The client that leaves: it too may land in the reset the last one made.
static Display* connectAsOtherClient() {
  Display* display = nullptr;
  for (int i = 0; i < 20 && display == nullptr; ++i) display = XOpenDisplay(nullptr);
  return display;
}

TEST(XConnection, ConnectsRightAfterTheLastClientLeft) {
  constexpr int kRounds = 100;
  int connected = 0;
  for (int round = 0; round < kRounds; ++round) {
    Display* leaving = connectAsOtherClient();
    ASSERT_NE(leaving, nullptr) << "needs an X display (run under tests/support/with-xvfb)";
    XSync(leaving, False);
    XCloseDisplay(leaving);  // the last client: the server resets
    Display* display = openXDisplay();
    if (display == nullptr) continue;
    ++connected;
    XSync(display, False);
    XCloseDisplay(display);
  }
  EXPECT_EQ(connected, kRounds);
}
