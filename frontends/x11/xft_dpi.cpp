#include "frontends/x11/xft_dpi.h"

#include <X11/Xresource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

static constexpr double kDesignDpi = 96.0;
// Desktops scale from half (48 dpi) to four times (384 dpi) the design's
// size. Beyond is a slip (10000 for 100, dots per centimetre, a value meant
// for a printer), and taken as it is it would make points of hundreds of
// pixels: at 10000 dpi, 625 across, each frame taking seconds on both CPUs.
static constexpr double kLeastDpi = 48.0, kMostDpi = 384.0;

// The value as a number of dots per inch: "192", "192.0" and "144 " are;
// "", "high", "inf" and "nan" are not (0 then).
static double dpiOf(const char* text) {
  char* end = nullptr;
  double dpi = std::strtod(text, &end);
  while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
  return end != text && end != nullptr && *end == '\0' && std::isfinite(dpi) ? dpi : 0.0;
}

float xftDesktopScale(Display* display, const char* program) {
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) return 1.0f;
  XrmInitialize();
  XrmDatabase database = XrmGetStringDatabase(resources);
  if (database == nullptr) return 1.0f;
  float scale = 1.0f;
  char* type = nullptr;
  XrmValue value = {};
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
    double dpi = dpiOf(value.addr);
    if (dpi >= kLeastDpi && dpi <= kMostDpi)
      scale = static_cast<float>(dpi / kDesignDpi);
    else
      std::fprintf(stderr, "%s: Xft.dpi '%.40s' is outside what desktops use (%g to %g dpi): points are drawn at 96 dpi\n",
                   program, value.addr, kLeastDpi, kMostDpi);
  }
  XrmDestroyDatabase(database);
  return scale;
}
