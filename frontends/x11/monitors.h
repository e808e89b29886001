#pragma once
// The monitors an X drawable shows, for the X programs (quillora,
// quillora-xscreensaver): a window or root that spans several monitors gives
// each its own show (render.h's MonitorArea). The server's own word on its
// monitors: RandR 1.5's monitors, or Xinerama's heads where Xinerama joins
// several X screens (whose RandR knows only the first) or RandR is older.

#include <X11/Xlib.h>

#include "render/render.h"

// A drawable's size and the monitors it shows, in its own pixels (top-left
// origin): one for each place on the glass (monitors_internal.h's
// onePerPlace says which of monitors that overlap), each as much of it as
// the drawable shows (a monitor reaching beyond the root is the part on the
// root), where the drawable covers at least one entirely (the root, a
// full-screen window, a window as large as a monitor). No monitors: it
// covers none entirely (a window within a monitor, a preview, a small
// window across two), and is drawn as one. At most kMaxMonitors; notShown
// says how many more it shows, which stay black.
struct MonitorLayout {
  int width = 0, height = 0;
  int count = 0;
  MonitorArea areas[kMaxMonitors] = {};
  int notShown = 0;
};

// Reads the drawable's size, as the server has it now, and its monitors
// into layout; true when the layout differs from what it held. Each
// monitor's point scale is 0, the drawable's own: X has one DPI for the
// screen. (The size is asked rather than taken from events: a Xinerama
// server tells of its root's changes with the first screen's size, 640x480
// for a root of 1440x600, while GL draws on the whole root.) A drawable that
// cannot be asked about keeps the layout it had, and this is false.
bool readMonitorLayout(Display* display, Window drawable, MonitorLayout& layout);

// Says on stderr, once in the program's life, that the layout has monitors
// beyond kMaxMonitors, left black ("PROGRAM: the show is drawn on 16
// monitors at most; 2 more are left black"); nothing for a layout without.
void sayMonitorsNotShown(const char* program, const MonitorLayout& layout);

// Asks the server to tell this connection when the monitors of window's
// screen may have changed: RandR's screen changes, and the root's own
// ConfigureNotify (added to whatever the root's mask for this connection
// already is).
void watchMonitorChanges(Display* display, Window window);

// Whether an event from watchMonitorChanges says the monitors may have
// changed; RandR's are passed on to Xlib's idea of the screen's size.
bool saysMonitorsChanged(Display* display, XEvent& event);

// The size of the monitor that holds the middle of window (the one a
// settings dialog's preview pane is on), from the same monitors, one for
// each place on the glass; the X screen's size where the server lists none,
// or none that holds it is as large as the window (a 1x1 monitor is no
// screen a pane could be shown on).
void monitorHolding(Display* display, Window window, int& width, int& height);
