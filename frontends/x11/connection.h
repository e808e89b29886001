#pragma once
// The X programs' connection to the display DISPLAY names.

#include <X11/Xlib.h>

// XOpenDisplay(nullptr), tried again where the server dropped the
// connection: a server that resets when its last client leaves (one started
// without -noreset) drops a connection made as it resets, and one made after
// the drop reaches the server as it is again. A few tries, none waited for:
// the drop itself comes once the reset is under way, within milliseconds.
// nullptr where there is no display to reach.
Display* openXDisplay();
