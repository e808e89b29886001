// Who draws quillora.scr's frames: the CPU drawer where the display's
// OpenGL is drawn on the CPU or missing, GL on a GPU's driver, and
// QUILLORA_RENDERER forcing either; the GL_RENDERER names are those
// Windows' drivers report.

#include <gtest/gtest.h>

#include "frontends/windows/scr_drawer.h"

TEST(ScrDrawer, ChosenByTheDisplaysOpenGlUnlessForced) {
  struct Case {
    const char* setting;
    const char* renderer;  // null: no context could be made
    ScrDrawer drawer;
  };
  const char* const gdi = "GDI Generic";  // Windows' own GL 1.1, with no display driver installed
  const char* const wine = "llvmpipe (LLVM 15.0.6, 256 bits)";  // wine on a host without a GPU driver
  const char* const warp = "D3D12 (Microsoft Basic Render Driver)";  // GL on D3D12 on its software adapter
  const char* const nvidia = "NVIDIA GeForce RTX 3060/PCIe/SSE2";
  const Case cases[] = {
      {nullptr, gdi, ScrDrawer::kCpuToWindow},
      {"", gdi, ScrDrawer::kCpuToWindow},
      {nullptr, wine, ScrDrawer::kCpuToWindow},
      {nullptr, warp, ScrDrawer::kCpuToWindow},
      {nullptr, nullptr, ScrDrawer::kCpuToWindow},  // no OpenGL at all: the CPU drawer needs none
      {nullptr, nvidia, ScrDrawer::kGl},
      {nullptr, "AMD Radeon RX 6600 XT", ScrDrawer::kGl},
      {nullptr, "Intel(R) UHD Graphics 620", ScrDrawer::kGl},
      {nullptr, "D3D12 (NVIDIA GeForce RTX 3060)", ScrDrawer::kGl},
      {"gl", gdi, ScrDrawer::kGl},
      {"gl", wine, ScrDrawer::kGl},
      {"gl", nullptr, ScrDrawer::kNoGl},
      {"software", nvidia, ScrDrawer::kCpuToWindow},
      {"software", nullptr, ScrDrawer::kCpuToWindow},
      {"GL", nvidia, ScrDrawer::kBadSetting},
      {"cpu", gdi, ScrDrawer::kBadSetting},
      {" software", nullptr, ScrDrawer::kBadSetting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting != nullptr ? c.setting : "(unset)") + ", " + (c.renderer != nullptr ? c.renderer : "(no GL)"));
    EXPECT_EQ(chooseScrDrawer(c.setting, c.renderer), c.drawer);
  }
}

TEST(ScrDrawer, TheDisplaysOpenGlIsNotAskedWhereSoftwareIsForced) {
  EXPECT_TRUE(scrAsksGl(nullptr));
  EXPECT_TRUE(scrAsksGl(""));
  EXPECT_TRUE(scrAsksGl("gl"));
  EXPECT_FALSE(scrAsksGl("software"));
  EXPECT_FALSE(scrAsksGl("bogus"));  // refused before anything is asked
}
