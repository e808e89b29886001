// The CPU drawer's frames, one after the other on several threads, as the
// screensaver draws them: every frame finishes. The frame's threads start
// and end it through std::atomic's wait and notify, which mingw-w64's C++
// library (GCC 12) builds from a condition variable that can miss a notify,
// so that a frame's end is never seen and the screensaver freezes; under
// wine this showed within seconds on a loaded machine.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "render/render.h"
#include "show/show.h"

TEST(CpuFrames, EveryFrameOnFourThreadsFinishes) {
  constexpr int kFrames = 300;
  useCpuDrawer(CpuDelivery::kToFrontEnd, PixelOrder::kBgra);
  startShow(20240601);
  setDrawerThreads(4);  // more threads than a two-core machine's, so that they are swapped out mid-frame
  resizeShow(32, 24);
  // A frame that never finishes would hold the test until ctest's time
  // runs out; the watchdog says which one instead.
  static std::atomic<int> finished{0};
  std::thread([] {
    int seen = -1;
    for (auto lastChange = std::chrono::steady_clock::now();; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
      int now = finished.load();
      if (now == kFrames) return;
      if (now != seen) {
        seen = now;
        lastChange = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - lastChange > std::chrono::seconds(30)) {
        std::fprintf(stderr, "frame %d has not finished in 30 s\n", now + 1);
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
  }).detach();
  for (int frame = 0; frame < kFrames; ++frame) {
    renderFrame();
    finished.store(frame + 1);
  }
  EXPECT_EQ(finishedCpuPicture().width, 32);
}
