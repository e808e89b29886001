// The frame on both homes of the picture (render.h: the kept texture, and
// in place) against two floors of the same driver, at 1280×720, 1920×1080
// and 3840×2160:
// - the bare floor: the same 400,000 points, captured once (positions
//   blended, colours as they are), drawn with the cheapest immediate-mode
//   calls (one glColor4fv and one glVertex3fv each) and swapped; no fade, no
//   picture kept;
// - the keeping floor: the bare floor plus what keeping the picture in a
//   texture costs at its cheapest: its own texture drawn back over the
//   viewport, the fade quad, the points, the copy into the texture, the swap.
// Ours is the show's frame as idleShow draws and presents it (renderFrame,
// swap), and the same followed by the show's 16 ms rest. Each iteration
// draws one of each, in turn in every order position, each ending with
// glFinish; the figures are medians of wall-clock times and of the paired
// ratios (neighbours in time share the machine's load).
// The window is freeglut's, whose configuration does not promise a copying
// swap; the in-place path is taken through the renderer's test seam after
// the same fill, swap and read that the front ends rely on has shown that
// this driver keeps the back buffer (proof_passed).
// Needs an X display of at least 3840×2160:
//   tests/support/with-xvfb 3840x2160 quillora_bench --benchmark_filter=BM_FramePaths

#include <benchmark/benchmark.h>

#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "bench_window.h"
#include "math/float3.h"
#include "render/render.h"
#include "render/render_internal.h"
#include "show/show.h"
#include "show/show_internal.h"
#include "stores/stores.h"

// The points as the floors submit them: positions blended once.
static Float3 captured[kPointCount];

static void capturePoints() {
  float w[4];
  splineWeights(w);
  for (int j = 0; j < kPointCount; ++j) {
    float r = keyRadii[keySlot][j] * w[0] + keyRadii[(keySlot + 1) % kKeySlotCount][j] * w[1] +
              keyRadii[(keySlot + 3) % kKeySlotCount][j] * w[3] + keyRadii[(keySlot + 2) % kKeySlotCount][j] * w[2];
    captured[j] = pointDirs[j] * r;
  }
}

static void drawCapturedPoints() {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  placeCamera();
  glBegin(GL_POINTS);
  for (int j = 0; j < kPointCount; ++j) {
    glColor4fv(pointColors[j]);
    glVertex3fv(&captured[j].x);
  }
  glEnd();
}

static void bareFloorFrame() {
  drawCapturedPoints();
  glutSwapBuffers();
}

// The keeping floor's own texture, exactly the viewport's size.
static GLuint floorTexture = 0;
static int floorWidth = 0, floorHeight = 0;

static void sizeFloorTexture(int width, int height) {
  if (floorTexture == 0) glGenTextures(1, &floorTexture);
  glBindTexture(GL_TEXTURE_2D, floorTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  floorWidth = width;
  floorHeight = height;
}

static void deviceQuad(bool textured) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  if (textured) glTexCoord2f(0.0f, 0.0f);
  glVertex2f(-1.0f, -1.0f);
  if (textured) glTexCoord2f(1.0f, 0.0f);
  glVertex2f(1.0f, -1.0f);
  if (textured) glTexCoord2f(1.0f, 1.0f);
  glVertex2f(1.0f, 1.0f);
  if (textured) glTexCoord2f(0.0f, 1.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

static void keepingFloorFrame() {
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, floorTexture);
  glEnable(GL_TEXTURE_2D);
  deviceQuad(true);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0.0f, 0.0f, 0.0f, 0.43f);
  deviceQuad(false);
  drawCapturedPoints();
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, floorWidth, floorHeight);
  glutSwapBuffers();
}

static void ourFrame() {
  renderFrame();
  glutSwapBuffers();
}

static void ourFrameAndRest() {
  ourFrame();
  glFinish();
  std::this_thread::sleep_for(std::chrono::milliseconds(kFrameSleepMs));
}

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

static double pairedRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r(a.size());
  for (size_t i = 0; i < a.size(); ++i) r[i] = a[i] / b[i];
  return median(r);
}

static void BM_FramePaths(benchmark::State& state) {
  int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  bool inPlace = state.range(2) != 0;
  if (!benchWindowOfSize(state, width, height)) return;
  fillBenchCloud(17, 2.6f);
  capturePoints();
  sizeFloorTexture(width, height);
  bool proved = true;
  if (inPlace) {
    proved = swapKeepsBackBuffer(glutSwapBuffers);
    setPicturePath(PicturePath::kInPlace);
  } else {
    setPicturePath(PicturePath::kKeptPicture);
  }
  resizeShow(width, height);
  void (*const frames[4])() = {ourFrame, ourFrameAndRest, bareFloorFrame, keepingFloorFrame};
  for (int i = 0; i < 2; ++i)  // every path's code generated and warm
    for (auto frame : frames) {
      frame();
      glFinish();
    }
  std::vector<double> times[4];
  int turn = 0;
  for (auto _ : state) {
    for (int k = 0; k < 4; ++k) {
      int which = (turn + k) % 4;
      auto t0 = std::chrono::steady_clock::now();
      frames[which]();
      glFinish();
      times[which].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    turn = (turn + 1) % 4;
  }
  state.counters["in_place"] = picturePath() == PicturePath::kInPlace ? 1 : 0;
  state.counters["proof_passed"] = proved ? 1 : 0;
  state.counters["ours_ms"] = median(times[0]) * 1e3;
  state.counters["ours_rest_ms"] = median(times[1]) * 1e3;
  state.counters["bare_ms"] = median(times[2]) * 1e3;
  state.counters["keeping_ms"] = median(times[3]) * 1e3;
  state.counters["vs_bare"] = pairedRatio(times[0], times[2]);
  state.counters["vs_keeping"] = pairedRatio(times[0], times[3]);
  state.counters["rest_vs_bare"] = pairedRatio(times[1], times[2]);
  state.counters["rest_vs_keeping"] = pairedRatio(times[1], times[3]);
  state.counters["lp_threads"] = rasteriserThreadCount();
  // Back to the path the other benchmarks in this executable expect.
  setPicturePath(PicturePath::kKeptPicture);
  resizeShow(width, height);
}
// Arguments: width, height, in place (0: the kept picture).
BENCHMARK(BM_FramePaths)
    ->ArgsProduct({{1280}, {720}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->ArgsProduct({{3840}, {2160}, {0, 1}})
    ->Iterations(24)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
