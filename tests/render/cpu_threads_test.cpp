// The CPU drawer's threads changed between frames (setCpuThreads), in a
// process of its own so that the drawer's first threads are made here:
// one thread, then eight (seven new ones made after frames have been
// drawn), then counts up and down. Every frame must be drawn once by the
// frame's own threads: a thread that took part in a frame it was not one of,
// or in one frame twice, draws its bands twice (4 levels where 2 belong),
// leaves them undrawn, or leaves the others waiting for ever at a stage's
// barrier (the test's time limit then ends it).

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "render/render.h"
#include "render/render_internal.h"
#include "stores/stores.h"
#include "tests/support/window_point.h"
#include "tests/support/world_stores.h"

namespace {

constexpr int kWidth = 16, kHeight = 256;  // eight bands of 32 rows

TEST(CpuThreads, ChangingTheThreadCountBetweenFramesDrawsEachFrameOnce) {
  useCpuDrawer(CpuDelivery::kToFrontEnd, PixelOrder::kRgba);
  resetWorldStores();  // every point at the centre, adding nothing
  lookFromThreeUnits();
  setPointScale(1.0f / 6.0f);  // points a pixel wide
  // Point 50,000 · b lights column 8 of band b's row 32 b + 15 with 2 levels
  // (white at alpha 0.008: 2.04), from GL's window y = 256 − (32 b + 15) − 0.5.
  const MonitorArea whole = {0, 0, kWidth, kHeight, 0.0f};
  for (int b = 0; b < 8; ++b) placePoint(50000 * b, 8.5, kHeight - (32 * b + 15) - 0.5, whole, kHeight, 1.0f, 0.008f);
  const int counts[] = {1, 1, 2, 3, 5, 8, 2, 8, 3, 5, 1, 8, 4, 2, 7, 6, 8};
  for (int frame = 0; frame < 150; ++frame) {
    int threads = counts[frame % (sizeof counts / sizeof counts[0])];
    setCpuThreads(threads);
    // The show rests between frames; so does the test, and new threads start
    // in that time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    setViewport(kWidth, kHeight);  // from black
    renderFrame();
    CpuPicture p = finishedCpuPicture();
    ASSERT_EQ(p.width, kWidth);
    int wrong = 0;
    for (int row = 0; row < kHeight; ++row)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* px = p.pixels + row * p.stride + x * 4;
        uint8_t want = x == 8 && row % 32 == 15 ? 2 : 0;
        bool ok = px[0] == want && px[1] == want && px[2] == want && px[3] == 255;
        if (!ok && ++wrong <= 3)
          ADD_FAILURE() << "frame " << frame << " on " << threads << " threads: pixel (" << x << ", row " << row << ") is "
                        << int(px[0]) << ", wanted " << int(want);
      }
    ASSERT_EQ(wrong, 0) << "frame " << frame << " on " << threads << " threads";
  }
}

}  // namespace
