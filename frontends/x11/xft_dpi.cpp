#include "frontends/x11/xft_dpi.h"

#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>

static constexpr double kDesignDpi = 96.0;

float xftDesktopScale(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) return 1.0f;
  XrmInitialize();
  XrmDatabase database = XrmGetStringDatabase(resources);
  if (database == nullptr) return 1.0f;
  float scale = 1.0f;
  char* type = nullptr;
  XrmValue value = {};
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
    char* end = nullptr;
    double dpi = std::strtod(value.addr, &end);
    // "192", "192.0", "144 " pass; "", "high", 0, negatives and inf do not.
    while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
    if (end != value.addr && end != nullptr && *end == '\0' && std::isfinite(dpi) && dpi > 0.0)
      scale = static_cast<float>(dpi / kDesignDpi);
  }
  XrmDestroyDatabase(database);
  return scale;
}
