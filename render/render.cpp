// render.h's calls: the choice of drawer, the drawable's shape, and every
// call handed to the drawer chosen. The same file in every build; the GL
// drawer behind it is OpenGL 1.1 on the desktops and WebGL in the page.

#include "render/render.h"

#include <cstdio>
#include <cstring>

#include "render/drawers.h"
#include "render/frame_math.h"
#include "render/render_internal.h"

// The renderer's state, in one block.
static struct {
  Drawer drawer = Drawer::kGl;
  CpuDelivery delivery = CpuDelivery::kThroughGl;
  FrameShape shape;
} renderer;

// What the drawer needs of GL: the GL drawer all of it, the CPU drawer only
// where it delivers through GL.
static bool usesGl() { return renderer.drawer == Drawer::kGl || renderer.delivery == CpuDelivery::kThroughGl; }
static bool drawsOnCpu() { return renderer.drawer == Drawer::kCpu; }

DrawerSetting drawerSetting(const char* value) {
  if (value == nullptr || *value == '\0') return DrawerSetting::kAutomatic;
  if (std::strcmp(value, "gl") == 0) return DrawerSetting::kGl;
  if (std::strcmp(value, "software") == 0) return DrawerSetting::kSoftware;
  return DrawerSetting::kUnknown;
}

// Mesa's software drivers name themselves in GL_RENDERER ("llvmpipe (LLVM
// 15.0.6, 256 bits)", "softpipe", "Software Rasterizer" for swrast), Windows'
// own GL 1.1 is "GDI Generic", Windows' GL on Direct3D 12 (the OpenGL
// compatibility pack) on its software adapter, WARP, is "D3D12 (Microsoft
// Basic Render Driver)", and Chrome's WebGL on SwiftShader says
// "SwiftShader" in its unmasked renderer ("ANGLE (Google, Vulkan 1.3.0
// (SwiftShader Device (Subzero) ...))").
bool rendererIsSoftware(const char* glRenderer) {
  if (glRenderer == nullptr) return false;
  static const char* const kSoftware[] = {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "GDI Generic",
                                          "Microsoft Basic Render Driver", "SwiftShader"};
  for (const char* name : kSoftware)
    if (std::strstr(glRenderer, name) != nullptr) return true;
  return false;
}

Drawer chooseDrawer(DrawerSetting setting, const char* glRenderer) {
  if (glRenderer == nullptr || setting == DrawerSetting::kSoftware) return Drawer::kCpu;
  if (setting == DrawerSetting::kGl) return Drawer::kGl;
  return rendererIsSoftware(glRenderer) ? Drawer::kCpu : Drawer::kGl;
}

void useCpuDrawer(CpuDelivery delivery, PixelOrder order) {
  renderer.drawer = Drawer::kCpu;
  renderer.delivery = delivery;
  // A picture through GL is uploaded as GL_BGRA, whatever the front end asked.
  cpuSetPixelOrder(delivery == CpuDelivery::kThroughGl ? glPixelOrder() : order);
}

bool settleDrawer(const char* setting, const char* glRenderer, CpuDelivery delivery, PixelOrder order) {
  DrawerSetting chosen = drawerSetting(setting);
  if (chosen == DrawerSetting::kUnknown) return false;
  if (chooseDrawer(chosen, glRenderer) == Drawer::kCpu) useCpuDrawer(delivery, order);
  return true;
}

Drawer currentDrawer() { return renderer.drawer; }
CpuPicture finishedCpuPicture() { return cpuPicture(); }
int drawerThreadCount() { return drawsOnCpu() ? cpuThreadCount() : 0; }
void setDrawerThreads(int processors) { setCpuThreads(processors); }

void setFixedGlState() {
  if (usesGl()) glSetFixedState(renderer.shape);
}

void setPointScale(float scale) {
  renderer.shape.pointScale = scale > 0.0f ? scale : 1.0f;  // a scale of 0 or less (a bad report) keeps the design's size
  if (!drawsOnCpu()) glSetPointScale(renderer.shape);
}

void setPictureStandsFor(int screenWidth, int screenHeight) {
  bool screen = screenWidth > 0 && screenHeight > 0;
  renderer.shape.standsForWidth = screen ? screenWidth : 0;
  renderer.shape.standsForHeight = screen ? screenHeight : 0;
  if (!drawsOnCpu()) glSetPictureStandsFor(renderer.shape);
}

void setViewportLayout(int width, int height, const MonitorArea* monitors, int count) {
  FrameShape& shape = renderer.shape;
  shape.width = width;
  shape.height = height;
  shape.monitorCount = clipMonitors(width, height, monitors, count, shape.monitors);
  if (drawsOnCpu()) cpuSetViewportLayout(shape);
  else glSetViewportLayout(shape);
}

void setViewport(int width, int height) { setViewportLayout(width, height, nullptr, 0); }

void setPictureLevel(uint8_t level) {
  if (drawsOnCpu()) cpuSetPictureLevel(level);
  else glSetPictureLevel(level);
}

void setGatheredPixelLimit(int pixels) {
  renderer.shape.gatheredPixelLimit = pixels < 0 ? 0 : pixels > kMaxGatheredPixels ? kMaxGatheredPixels : pixels;
}

const FrameShape& frameShape() { return renderer.shape; }

void setOverlayText(const char* text) {
  std::snprintf(renderer.shape.overlay, sizeof renderer.shape.overlay, "%s", text != nullptr ? text : "");
}

// The CPU drawer's frame, finished, on its way to the screen.
static void deliverCpuFrame() {
  cpuFinishFrame();
  if (renderer.delivery == CpuDelivery::kThroughGl) glShowCpuPicture(cpuPicture());
}

void renderFrame() {
  if (!drawsOnCpu()) {
    glRenderFrame(renderer.shape);
    return;
  }
  cpuStartFrame(renderer.shape);
  deliverCpuFrame();
}

bool framesDrawDuringRest() { return drawsOnCpu(); }

void renderFrameToPresent() {
  if (drawsOnCpu()) cpuStartFrame(renderer.shape);
  else glRenderFrameToPresent(renderer.shape);
}

void finishFrameToPresent() {
  if (drawsOnCpu()) deliverCpuFrame();
}

void keepPresentedPicture() {
  if (!drawsOnCpu()) glKeepPresentedPicture(renderer.shape);
}
