// Nothing is allocated while the screensaver runs: every store is fixed in
// size and lives for the whole process. Counted with the replaced allocator
// of alloc_counter.cpp, after the world is built.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "show/show.h"
#include "show/show_internal.h"
#include "stores/stores.h"
#include "camera/camera.h"
#include "math/random.h"
#include "render/render.h"
#include "render/render_internal.h"
#include "tests/reliability/alloc_counter.h"
#include "tests/support/gl_window.h"
#include "tests/support/scripted_platform.h"
#include "world/world.h"

static constexpr int kSize = 96;

// Built once: the world takes a noticeable time to build under the sanitizers.
class AllocTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    resetScriptedPlatform();
    seedRandom(20240611u);
    resetCamera();
    buildWorld();
    keySlot = 4;
    stepCount = 0;
  }
};

// Keeps the optimiser from eliding an allocation it can see through.
static void escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

// Guards the counts below: a counter that never counts would pass them all.
TEST_F(AllocTest, CounterSeesAllocationsOfEveryKind) {
  AllocCounts before = allocCounts();
  std::vector<int>* v = new std::vector<int>(1000);
  escape(v);
  escape(v->data());
  delete v;
  EXPECT_EQ(allocCounts().news - before.news, 2u);
  if (countsMalloc()) {
    void* p = std::malloc(100);
    escape(p);
    std::free(p);
    EXPECT_GE(allocCounts().programMallocs - before.programMallocs, 3u);
  }
}

TEST_F(AllocTest, TenThousandSimulationStepsAllocateNothing) {
  uint32_t firstStep = stepCount;
  int turns = 0;
  AllocCounts before = allocCounts();
  for (int i = 0; i < 10000; ++i) {
    updateCamera();
    advanceKeyRing();
    if (phase == 0) ++turns;
    ++stepCount;
  }
  AllocCounts after = allocCounts();
  EXPECT_EQ(after.news - before.news, 0u);
  EXPECT_EQ(after.mallocs - before.mallocs, 0u);
  // The run must have covered what a step can do: 10,000 steps from step 0
  // start a key segment at steps 0, 1200, ..., 9600 (nine turns, nine wave sets).
  EXPECT_EQ(stepCount - firstStep, 10000u);
  EXPECT_EQ(turns, 9);
  std::printf("10,000 steps: %llu operator new, %llu malloc%s\n",
              static_cast<unsigned long long>(after.news - before.news),
              static_cast<unsigned long long>(after.mallocs - before.mallocs),
              countsMalloc() ? "" : " (not counted under the sanitizers)");
}

// Frames of the real renderer in a Mesa window. Only a resize sizes the
// picture history (onReshape); the frames after it must allocate nothing from
// our code and nothing through operator new. Mesa's own C allocations in its
// immediate-mode and texture paths (hundreds per frame) are the driver's
// business: printed, not judged.
TEST_F(AllocTest, FramesAfterAResizeAllocateNothingOfOurs) {
  openTestWindow(kSize);
  resizeShow(kSize, kSize);
  for (int i = 0; i < 3; ++i) renderFrame();  // the driver's first-use work
  smoothedFrameTime = 0.017f;
  AllocCounts before = allocCounts();
  for (int i = 0; i < 20; ++i) {
    updateCamera();
    advanceKeyRing();
    ++stepCount;
    renderFrame();
  }
  glFinish();
  AllocCounts after = allocCounts();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(after.news - before.news, 0u);
  EXPECT_EQ(after.programMallocs - before.programMallocs, 0u);
  std::printf("20 frames: %llu operator new, %llu malloc from our code, %llu from the driver%s\n",
              static_cast<unsigned long long>(after.news - before.news),
              static_cast<unsigned long long>(after.programMallocs - before.programMallocs),
              static_cast<unsigned long long>((after.mallocs - before.mallocs) -
                                              (after.programMallocs - before.programMallocs)),
              countsMalloc() ? "" : " (malloc not counted under the sanitizers)");
}
