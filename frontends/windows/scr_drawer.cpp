#include "frontends/windows/scr_drawer.h"

#include "render/render.h"

bool scrAsksGl(const char* setting) {
  DrawerSetting wanted = drawerSetting(setting);
  return wanted == DrawerSetting::kAutomatic || wanted == DrawerSetting::kGl;
}

ScrDrawer chooseScrDrawer(const char* setting, const char* glRenderer) {
  DrawerSetting wanted = drawerSetting(setting);
  if (wanted == DrawerSetting::kUnknown) return ScrDrawer::kBadSetting;
  if (wanted == DrawerSetting::kGl && glRenderer == nullptr) return ScrDrawer::kNoGl;
  return chooseDrawer(wanted, glRenderer) == Drawer::kGl ? ScrDrawer::kGl : ScrDrawer::kCpuToWindow;
}
