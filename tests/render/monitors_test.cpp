// A drawable over two monitors of different sizes, as one window over a
// desktop of a 640x480 screen beside an 800x600 one: each monitor's part of
// the picture must be the show drawn on a drawable of that monitor's size
// alone, frame after frame, and the part of the drawable that no monitor
// shows must stay black.

#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "render/render.h"
#include "render/render_internal.h"
#include "show/show.h"
#include "stores/stores.h"
#include "tests/support/gl_window.h"
#include "tests/support/lit_scene.h"

using Picture = std::vector<uint8_t>;  // R, G, B bytes, bottom row first

static constexpr int kWidth = 1440, kHeight = 600;  // the desktop: both monitors side by side, tops aligned
static constexpr int kFrames = 8;

struct Head {
  MonitorArea area;  // in the drawable, counted from its top-left corner
  // Where its pixels are in the picture read back: GL's rows count from the bottom.
  int glBottom() const { return kHeight - area.y - area.height; }
};

// Reads a width × height rectangle of the back buffer at (x, y), GL's origin.
static Picture readRect(int x, int y, int width, int height) {
  Picture p(static_cast<size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, p.data());
  return p;
}

static void waitForWindowSize(int width, int height) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the window never became " << width << "x" << height;
    glutMainLoopEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  presentTestWindow();  // Mesa's first swap after a resize hands back a new buffer: before any frame
}

// Bytes that differ, and how far the worst of them is off.
struct Difference {
  size_t bytes = 0;
  int worst = 0;
};

static Difference compare(const Picture& a, const Picture& b) {
  Difference d;
  for (size_t i = 0; i < a.size(); ++i) {
    int off = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    if (off == 0) continue;
    ++d.bytes;
    if (off > d.worst) d.worst = off;
  }
  return d;
}

static size_t litBytes(const Picture& p) {
  size_t n = 0;
  for (uint8_t b : p) n += b != 0;
  return n;
}

class MonitorsTest : public ::testing::TestWithParam<PicturePath> {
 protected:
  static void SetUpTestSuite() {
    openTestWindow(200);
    glutReshapeWindow(kWidth, kHeight);
    waitForWindowSize(kWidth, kHeight);
    lightScene();
    // A glClear before the process's first frames on the kept path leaves
    // those frames one level brighter in about 2,000 bytes of faint trails
    // than every later run of the same frames (llvmpipe, Mesa 22.3; so with
    // the renderer of before monitors, too; not so in place): the comparisons
    // start from a context that has drawn them once.
    setPicturePath(PicturePath::kKeptPicture);
    resizeShow(kWidth, kHeight);
    runFrames();
  }

  void SetUp() override {
    lightScene();
    setPicturePath(GetParam());
    setPointScale(1.0f);
  }

  // The frames 0..kFrames−1 from black on the viewport set; returns the last.
  static void runFrames() {
    for (int k = 0; k < kFrames; ++k) {
      poseFrame(k);
      renderFrame();
    }
  }

  // The same frames on a drawable of the head's size alone, at the head's
  // point scale, in the bottom-left corner of the window.
  static Picture alone(const Head& head) {
    setPointScale(head.area.pointScale > 0.0f ? head.area.pointScale : 1.0f);
    resizeShow(head.area.width, head.area.height);
    runFrames();
    setPointScale(1.0f);
    return readRect(0, 0, head.area.width, head.area.height);
  }
};

// Each head's part of the desktop is the show on that head alone, pixel for
// pixel: one camera, one world, the head's own viewport, aspect and point
// size. The viewport's offset is a whole number of pixels, which moves every
// point by exactly that much (window coordinates below 2^13 keep all of
// llvmpipe's subpixel bits), so no bound is needed.
TEST_P(MonitorsTest, EachHeadShowsTheShowAtItsOwnSizeAndTheRestStaysBlack) {
  const Head heads[2] = {{{0, 0, 640, 480, 0.0f}}, {{640, 0, 800, 600, 2.0f}}};
  MonitorArea areas[2] = {heads[0].area, heads[1].area};
  clearBackBuffer(90);  // whatever the buffer held: the layout's picture starts from black
  resizeShowOnMonitors(kWidth, kHeight, areas, 2);
  runFrames();
  Picture strip = readRect(0, 0, 640, kHeight - 480);  // below the left head, on no monitor
  Picture parts[2];
  for (int i = 0; i < 2; ++i)
    parts[i] = readRect(heads[i].area.x, heads[i].glBottom(), heads[i].area.width, heads[i].area.height);

  EXPECT_EQ(litBytes(strip), 0u) << "light outside every monitor";
  for (int i = 0; i < 2; ++i) {
    Picture expected = alone(heads[i]);
    ASSERT_GT(litBytes(expected), expected.size() / 20) << "the scene lights a good part of head " << i;
    Difference d = compare(parts[i], expected);
    EXPECT_EQ(d.bytes, 0u) << "head " << i << ": " << d.bytes << " bytes differ, by up to " << d.worst;
  }
}

// A monitor reaching beyond the drawable is drawn on only where the drawable
// has it; one wholly outside is dropped, and with none left the whole
// drawable is one monitor, exactly as with no layout at all.
TEST_P(MonitorsTest, MonitorsOutsideTheDrawableAreClippedOrDropped) {
  MonitorArea outside[2] = {{kWidth, 0, 300, 300, 0.0f}, {-50, -50, 40, 40, 0.0f}};
  clearBackBuffer(0);
  resizeShowOnMonitors(kWidth, kHeight, outside, 2);
  runFrames();
  Picture none = readRect(0, 0, kWidth, kHeight);
  clearBackBuffer(0);
  resizeShow(kWidth, kHeight);
  runFrames();
  Picture whole = readRect(0, 0, kWidth, kHeight);
  EXPECT_EQ(compare(none, whole).bytes, 0u);

  // The left head, reaching 100 pixels past the drawable's left edge, is the
  // 540 × 480 that remains: the show centred on what can be seen of it.
  MonitorArea clipped[1] = {{-100, 0, 640, 480, 0.0f}};
  clearBackBuffer(0);
  resizeShowOnMonitors(kWidth, kHeight, clipped, 1);
  runFrames();
  Picture part = readRect(0, kHeight - 480, 540, 480);
  Picture rest = readRect(540, 0, kWidth - 540, kHeight);
  EXPECT_EQ(litBytes(rest), 0u);
  Picture expected = alone({{0, 0, 540, 480, 0.0f}});
  EXPECT_EQ(compare(part, expected).bytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, MonitorsTest, ::testing::Values(PicturePath::kKeptPicture, PicturePath::kInPlace),
                         [](const ::testing::TestParamInfo<PicturePath>& info) {
                           return std::string(info.param == PicturePath::kKeptPicture ? "Kept" : "InPlace");
                         });
