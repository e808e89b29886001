// The show's frame-rate report on the virtual clock, with the CPU drawer
// (no GL at all): once a second, the frames presented in that second, who
// drew them, and the line the programs print; drawn, the rate in the corner
// of the frames from the first report on.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/render.h"
#include "render/render_internal.h"
#include "show/show.h"
#include "show/show_internal.h"
#include "stores/stores.h"
#include "tests/support/world_stores.h"

namespace {

int presented = 0;
void present() { ++presented; }

// White pixels of the picture last finished.
int whitePixels() {
  CpuPicture p = finishedCpuPicture();
  int n = 0;
  for (int row = 0; row < p.height; ++row)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* q = p.pixels + row * p.stride + x * 4;
      n += q[0] == 255 && q[1] == 255 && q[2] == 255;
    }
  return n;
}

TEST(FrameRate, AReportOnceASecondWithThatSecondsFrames) {
  useCpuDrawer(CpuDelivery::kToFrontEnd, PixelOrder::kRgba);
  setCpuThreads(2);
  resetWorldStores();  // every point dark: only the line can be white
  resizeShow(64, 48);
  virtualNowMs = 1000;
  startClock();
  showFrameRate(FrameRateShown::kDrawn);
  FrameRateReport report{};

  // Idle calls 20 ms apart: a step is due at each, so each presents a frame.
  // The first frame, at 1020 ms, starts the count (the time before it is
  // start-up, not frames); the 50 after it end the second at 2020 ms, and
  // the report comes with the 51st call.
  for (int call = 1; call <= 51; ++call) {
    ASSERT_FALSE(takeFrameRateReport(report)) << "a report before the second was up, at call " << call;
    EXPECT_EQ(whitePixels(), 0) << "the line drawn before the first report, at call " << call;
    virtualNowMs += 20;
    ASSERT_TRUE(idleShow(present));
  }
  ASSERT_TRUE(takeFrameRateReport(report));
  EXPECT_DOUBLE_EQ(report.framesPerSecond, 50.0);
  EXPECT_EQ(report.drawer, Drawer::kCpu);
  EXPECT_EQ(report.threads, 2);
  EXPECT_EQ(report.cpuMsPerFrame, 0.0);  // the virtual platform counts no CPU time
  EXPECT_FALSE(takeFrameRateReport(report)) << "the same report twice";
  char line[128];
  describeFrameRate(report, line, sizeof line);
  EXPECT_STREQ(line, "50.0 frames/s, 0.0 ms of CPU a frame, software renderer on 2 threads");

  // The next second: calls 40 ms apart and, after each, one at the same
  // moment with no step due (nothing presented, nothing counted): 25 frames.
  for (int call = 1; call <= 25; ++call) {
    virtualNowMs += 40;
    ASSERT_TRUE(idleShow(present));
    EXPECT_FALSE(idleShow(present));
    // From the first report on, "50.0 fps" over the frames.
    EXPECT_GT(whitePixels(), 0) << "no line at call " << call;
    if (call < 25) {
      ASSERT_FALSE(takeFrameRateReport(report)) << "a report at call " << call;
    }
  }
  ASSERT_TRUE(takeFrameRateReport(report));
  EXPECT_DOUBLE_EQ(report.framesPerSecond, 25.0);
  EXPECT_EQ(presented, 76);
  setOverlayText(nullptr);
}

}  // namespace
