#pragma once
// The monitors an X drawable covers, for the X programs (quillora,
// quillora-xscreensaver): a window or root that spans several monitors gives
// each its own show (render.h's MonitorArea). The server's own word on its
// monitors: RandR 1.5's monitors, or Xinerama's heads where Xinerama joins
// several X screens (whose RandR knows only the first) or RandR is older.

#include <X11/Xlib.h>

#include "render/render.h"

// A drawable's size and the monitors it covers entirely, in its own pixels
// (top-left origin). No monitors: it covers none (a window inside one
// monitor, a preview), and is drawn as one.
struct MonitorLayout {
  int width = 0, height = 0;
  int count = 0;
  MonitorArea areas[kMaxMonitors] = {};
};

// Reads the drawable's size, as the server has it now, and the monitors it
// covers into layout; true when the layout differs from what it held. Each
// monitor's point scale is 0, the drawable's own: X has one DPI for the
// screen. (The size is asked rather than taken from events: a Xinerama
// server tells of its root's changes with the first screen's size, 640x480
// for a root of 1440x600, while GL draws on the whole root.) A drawable that
// cannot be asked about keeps the layout it had, and this is false.
bool readMonitorLayout(Display* display, Window drawable, MonitorLayout& layout);

// Asks the server to tell this connection when the monitors of window's
// screen may have changed: RandR's screen changes, and the root's own
// ConfigureNotify (added to whatever the root's mask for this connection
// already is).
void watchMonitorChanges(Display* display, Window window);

// Whether an event from watchMonitorChanges says the monitors may have
// changed; RandR's are passed on to Xlib's idea of the screen's size.
bool saysMonitorsChanged(Display* display, XEvent& event);

// The size of the monitor that holds the middle of window (the one a
// settings dialog's preview pane is on), from the same monitors; the X
// screen's size where the server lists none, or none holds it.
void monitorHolding(Display* display, Window window, int& width, int& height);
