// The monitors of an X drawable, from RandR 1.5 or Xinerama (monitors.h).

#include "frontends/x11/monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>

// A monitor in root coordinates.
struct RootRect {
  int x, y, width, height;
};

// The server's monitors, at most kMaxMonitors, in root coordinates. Xinerama
// joining several X screens leaves RandR seeing the first screen alone (a
// two-head Xephyr: RandR one 640x480 monitor, Xinerama both heads), so
// Xinerama's heads are taken where it is active and lists more of them.
static int randrMonitors(Display* display, Window root, RootRect* out) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
      major < 1 || (major == 1 && minor < 5))
    return 0;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  int n = 0;
  for (int i = 0; monitors != nullptr && i < count && n < kMaxMonitors; ++i)
    out[n++] = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  return n;
}

static int xineramaHeads(Display* display, RootRect* out) {
  int eventBase = 0, errorBase = 0;
  if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) return 0;
  int count = 0;
  XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
  int n = 0;
  for (int i = 0; heads != nullptr && i < count && n < kMaxMonitors; ++i)
    out[n++] = {heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height};
  if (heads != nullptr) XFree(heads);
  return n;
}

static int serverMonitors(Display* display, Window root, RootRect* out) {
  int fromRandr = randrMonitors(display, root, out);
  RootRect heads[kMaxMonitors];
  int fromXinerama = xineramaHeads(display, heads);
  if (fromXinerama <= fromRandr) return fromRandr;
  std::memcpy(out, heads, sizeof(RootRect) * static_cast<size_t>(fromXinerama));
  return fromXinerama;
}

// Whether the layout already holds this rectangle: cloned outputs are
// listed once per output by Xinerama, and are one monitor.
static bool holds(const MonitorLayout& layout, const MonitorArea& area) {
  for (int i = 0; i < layout.count; ++i) {
    const MonitorArea& a = layout.areas[i];
    if (a.x == area.x && a.y == area.y && a.width == area.width && a.height == area.height) return true;
  }
  return false;
}

static bool sameLayout(const MonitorLayout& a, const MonitorLayout& b) {
  if (a.width != b.width || a.height != b.height || a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i)
    if (a.areas[i].x != b.areas[i].x || a.areas[i].y != b.areas[i].y || a.areas[i].width != b.areas[i].width ||
        a.areas[i].height != b.areas[i].height)
      return false;
  return true;
}

bool readMonitorLayout(Display* display, Window drawable, MonitorLayout& layout) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, drawable, &attributes)) return false;
  MonitorLayout read;
  read.width = attributes.width;
  read.height = attributes.height;
  // The drawable's top-left corner in root coordinates; for the root, 0, 0.
  int originX = 0, originY = 0;
  Window child = 0;
  if (XTranslateCoordinates(display, drawable, attributes.root, 0, 0, &originX, &originY, &child)) {
    RootRect monitors[kMaxMonitors];
    int count = serverMonitors(display, attributes.root, monitors);
    for (int i = 0; i < count; ++i) {
      MonitorArea area = {monitors[i].x - originX, monitors[i].y - originY, monitors[i].width, monitors[i].height, 0.0f};
      bool covered = area.width > 0 && area.height > 0 && area.x >= 0 && area.y >= 0 &&
                     static_cast<long long>(area.x) + area.width <= read.width &&
                     static_cast<long long>(area.y) + area.height <= read.height;
      if (covered && !holds(read, area)) read.areas[read.count++] = area;
    }
  }
  bool changed = !sameLayout(read, layout);
  layout = read;
  return changed;
}

void monitorHolding(Display* display, Window window, int& width, int& height) {
  width = height = 0;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return;
  width = WidthOfScreen(attributes.screen);
  height = HeightOfScreen(attributes.screen);
  int middleX = 0, middleY = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display, window, attributes.root, attributes.width / 2, attributes.height / 2, &middleX,
                             &middleY, &child))
    return;
  RootRect monitors[kMaxMonitors];
  int count = serverMonitors(display, attributes.root, monitors);
  for (int i = 0; i < count; ++i) {
    const RootRect& m = monitors[i];
    if (middleX >= m.x && middleY >= m.y && middleX < m.x + m.width && middleY < m.y + m.height) {
      width = m.width;
      height = m.height;
      return;
    }
  }
}

void watchMonitorChanges(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return;
  Window root = attributes.root;
  XWindowAttributes rootAttributes;
  long mask = XGetWindowAttributes(display, root, &rootAttributes) ? rootAttributes.your_event_mask : 0;
  XSelectInput(display, root, mask | StructureNotifyMask);
  int eventBase = 0, errorBase = 0;
  if (XRRQueryExtension(display, &eventBase, &errorBase)) XRRSelectInput(display, root, RRScreenChangeNotifyMask);
}

bool saysMonitorsChanged(Display* display, XEvent& event) {
  int eventBase = 0, errorBase = 0;
  if (XRRQueryExtension(display, &eventBase, &errorBase) && event.type == eventBase + RRScreenChangeNotify) {
    XRRUpdateConfiguration(&event);
    return true;
  }
  if (event.type != ConfigureNotify) return false;
  for (int screen = 0; screen < ScreenCount(display); ++screen)
    if (event.xconfigure.window == RootWindow(display, screen)) return true;
  return false;
}
