// The monitors of an X drawable, from RandR 1.5 or Xinerama (monitors.h).

#include "frontends/x11/monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstring>

#include "frontends/x11/monitors_internal.h"

// The server's monitors, at most kMostListedMonitors, in root coordinates.
// Xinerama joining several X screens leaves RandR seeing the first screen
// alone (a two-head Xephyr: RandR one 640x480 monitor, Xinerama both heads),
// so Xinerama's heads are taken where it is active and lists more of them.
static int randrMonitors(Display* display, Window root, RootRect* out) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
      major < 1 || (major == 1 && minor < 5))
    return 0;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  int n = 0;
  for (int i = 0; monitors != nullptr && i < count && n < kMostListedMonitors; ++i)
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
  for (int i = 0; heads != nullptr && i < count && n < kMostListedMonitors; ++i)
    out[n++] = {heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height};
  if (heads != nullptr) XFree(heads);
  return n;
}

// Edges and areas in 64 bits: a server's wild rectangle must not overflow
// into a plausible one.
static long long right(const RootRect& r) { return static_cast<long long>(r.x) + r.width; }
static long long bottom(const RootRect& r) { return static_cast<long long>(r.y) + r.height; }

// What of a monitor is on a width × height root: only that reaches the glass
// (a monitor set beyond the root's edge shows black there). None of it: no
// pixels.
static RootRect onRoot(const RootRect& m, int width, int height) {
  long long left = m.x > 0 ? m.x : 0, top = m.y > 0 ? m.y : 0;
  long long r = right(m) < width ? right(m) : width, b = bottom(m) < height ? bottom(m) : height;
  if (r <= left || b <= top) return {0, 0, 0, 0};
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(r - left), static_cast<int>(b - top)};
}

// The server's monitors as they are on the root, one for each place on the
// glass.
static int serverMonitors(Display* display, Window root, RootRect* out) {
  int count = randrMonitors(display, root, out);
  RootRect heads[kMostListedMonitors];
  int fromXinerama = xineramaHeads(display, heads);
  if (fromXinerama > count) {
    std::memcpy(out, heads, sizeof(RootRect) * static_cast<size_t>(fromXinerama));
    count = fromXinerama;
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, root, &attributes)) return 0;
  for (int i = 0; i < count; ++i) out[i] = onRoot(out[i], attributes.width, attributes.height);
  return onePerPlace(out, count);
}
static long long area(const RootRect& r) { return static_cast<long long>(r.width) * r.height; }

static bool same(const RootRect& a, const RootRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

static bool inside(const RootRect& inner, const RootRect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && right(inner) <= right(outer) && bottom(inner) <= bottom(outer);
}

// Sorted, each value once; returns how many.
static int sortedOnce(long long* values, int count) {
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0 && values[j - 1] > values[j]; --j) {
      long long swapped = values[j];
      values[j] = values[j - 1];
      values[j - 1] = swapped;
    }
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (kept == 0 || values[kept - 1] != values[i]) values[kept++] = values[i];
  return kept;
}

// Whether the monitors listed in inner (each inside outer) cover all of
// outer: outer cut along every edge of them, each cell lies wholly inside or
// wholly outside each of them, and must be inside one.
static bool coveredBy(const RootRect& outer, const RootRect* monitors, const int* inner, int count) {
  long long xs[2 * kMostListedMonitors + 2], ys[2 * kMostListedMonitors + 2];
  int nx = 0, ny = 0;
  xs[nx++] = outer.x;
  xs[nx++] = right(outer);
  ys[ny++] = outer.y;
  ys[ny++] = bottom(outer);
  for (int k = 0; k < count; ++k) {
    const RootRect& m = monitors[inner[k]];
    xs[nx++] = m.x;
    xs[nx++] = right(m);
    ys[ny++] = m.y;
    ys[ny++] = bottom(m);
  }
  nx = sortedOnce(xs, nx);
  ny = sortedOnce(ys, ny);
  for (int i = 0; i + 1 < nx; ++i)
    for (int j = 0; j + 1 < ny; ++j) {
      bool covered = false;
      for (int k = 0; k < count && !covered; ++k) {
        const RootRect& m = monitors[inner[k]];
        covered = m.x <= xs[i] && xs[i + 1] <= right(m) && m.y <= ys[j] && ys[j + 1] <= bottom(m);
      }
      if (!covered) return false;
    }
  return true;
}

int onePerPlace(RootRect* monitors, int count) {
  bool gone[kMostListedMonitors] = {};
  for (int i = 0; i < count; ++i) {
    gone[i] = monitors[i].width <= 0 || monitors[i].height <= 0;
    for (int j = 0; j < i && !gone[i]; ++j) gone[i] = !gone[j] && same(monitors[i], monitors[j]);
  }
  // From the largest down (of equal areas, the first listed first).
  int order[kMostListedMonitors];
  for (int i = 0; i < count; ++i) order[i] = i;
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0 && area(monitors[order[j - 1]]) < area(monitors[order[j]]); --j) {
      int swapped = order[j];
      order[j] = order[j - 1];
      order[j - 1] = swapped;
    }
  for (int o = 0; o < count; ++o) {
    int outer = order[o];
    if (gone[outer]) continue;
    int inner[kMostListedMonitors], n = 0;
    for (int j = 0; j < count; ++j)
      if (j != outer && !gone[j] && inside(monitors[j], monitors[outer])) inner[n++] = j;
    if (n == 0) continue;
    if (coveredBy(monitors[outer], monitors, inner, n)) gone[outer] = true;
    else
      for (int k = 0; k < n; ++k) gone[inner[k]] = true;
  }
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (!gone[i]) monitors[kept++] = monitors[i];
  return kept;
}


static bool samePart(const MonitorArea& a, const MonitorArea& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The drawable's part of each monitor, where it covers at least one monitor
// entirely; none where it covers none (a window within a monitor, a preview
// pane, a small window across two), which is drawn as one. Two monitors
// reaching beyond the drawable alike show the same part: it is taken once.
static void takeParts(const RootRect* monitors, int count, int originX, int originY, MonitorLayout& layout) {
  MonitorArea parts[kMostListedMonitors];
  int n = 0;
  bool coversOne = false;
  for (int i = 0; i < count; ++i) {
    const RootRect& m = monitors[i];
    long long left = m.x - static_cast<long long>(originX), top = m.y - static_cast<long long>(originY);
    long long partLeft = left > 0 ? left : 0, partTop = top > 0 ? top : 0;
    long long partRight = left + m.width < layout.width ? left + m.width : layout.width;
    long long partBottom = top + m.height < layout.height ? top + m.height : layout.height;
    if (partRight <= partLeft || partBottom <= partTop) continue;
    coversOne = coversOne || (partLeft == left && partTop == top && partRight == left + m.width &&
                              partBottom == top + m.height);
    MonitorArea part = {static_cast<int>(partLeft), static_cast<int>(partTop), static_cast<int>(partRight - partLeft),
                        static_cast<int>(partBottom - partTop), 0.0f};
    bool taken = false;
    for (int k = 0; k < n && !taken; ++k) taken = samePart(parts[k], part);
    if (!taken) parts[n++] = part;
  }
  if (!coversOne) return;
  layout.count = n < kMaxMonitors ? n : kMaxMonitors;
  std::memcpy(layout.areas, parts, sizeof(MonitorArea) * static_cast<size_t>(layout.count));
  layout.notShown = n - layout.count;
}

static bool sameLayout(const MonitorLayout& a, const MonitorLayout& b) {
  if (a.width != b.width || a.height != b.height || a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i)
    if (!samePart(a.areas[i], b.areas[i])) return false;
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
    RootRect monitors[kMostListedMonitors];
    takeParts(monitors, serverMonitors(display, attributes.root, monitors), originX, originY, read);
  }
  bool changed = !sameLayout(read, layout);
  layout = read;
  return changed;
}

void sayMonitorsNotShown(const char* program, const MonitorLayout& layout) {
  static bool said = false;
  if (said || layout.notShown <= 0) return;
  said = true;
  std::fprintf(stderr, "%s: the show is drawn on %d monitors at most; %d more are left black\n", program,
               kMaxMonitors, layout.notShown);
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
  RootRect monitors[kMostListedMonitors];
  int count = serverMonitors(display, attributes.root, monitors);
  for (int i = 0; i < count; ++i) {
    const RootRect& m = monitors[i];
    // A monitor smaller than the window cannot be the screen it is a pane of.
    bool holdsMiddle = middleX >= m.x && middleY >= m.y && middleX < right(m) && middleY < bottom(m);
    if (holdsMiddle && m.width >= attributes.width && m.height >= attributes.height) {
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
