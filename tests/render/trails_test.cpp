// The picture history in a real Mesa window: frames start from the previous
// frame whatever the back buffer holds after the swap, a resize starts the
// picture from black, and the fade is the same for every window size on
// both texture paths.

#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "show/show.h"
#include "show/show_internal.h"
#include "stores/stores.h"
#include "tests/support/lit_scene.h"
#include "render/render.h"
#include "render/render_internal.h"
#include "tests/support/gl_window.h"

using Picture = std::vector<uint8_t>;

// Which texture the history uses: the one the driver allows (what onReshape
// picks), or the GL 1.1 one with power-of-two sides.
enum class TexturePath { kDriver, kPowerOfTwo };

static const char* pathName(TexturePath path) { return path == TexturePath::kDriver ? "driver" : "power-of-two"; }

static int reshapeCalls = 0;
static void countingReshape(int width, int height) {
  ++reshapeCalls;
  resizeShow(width, height);
}

// Waits until the toolkit has delivered a reshape to width × height, so the
// window, the viewport and the history all have that size. Mesa hands back a
// fresh, zeroed back buffer at the first swap after a resize, which would
// also wipe the first frame's picture before the test could read it after
// the swap; one swap here lets that happen first.
static void waitForSize(int width, int height) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    glutMainLoopEvent();
    if (reshapeCalls > 0 && glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height) {
      presentTestWindow();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  FAIL() << "window never became " << width << "x" << height;
}

static void resizeWindow(int width, int height, TexturePath path) {
  reshapeCalls = 0;
  if (glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height) {
    countingReshape(width, height);  // already that size: the toolkit would report nothing
  } else {
    glutReshapeWindow(width, height);
    waitForSize(width, height);
  }
  if (path == TexturePath::kPowerOfTwo) resetTrails(width, height, false);
}

// Noise stands in for what an exchanging driver hands back.
static void drawNoise(int width, int height, std::mt19937& rng) {
  static std::vector<uint8_t> noise;
  noise.resize(static_cast<size_t>(width) * height * 4);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  drawIntoBackBuffer(width, height, noise.data());
}

static size_t differingBytes(const Picture& a, const Picture& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

static bool allBlack(const Picture& p) {
  for (uint8_t b : p)
    if (b != 0) return false;
  return true;
}

class TrailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    openTestWindow(200);
    glutReshapeFunc(countingReshape);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
};

class NoiseTest : public TrailsTest, public ::testing::WithParamInterface<TexturePath> {
 protected:
  static constexpr int kWidth = 333, kHeight = 217;
  static constexpr int kFrames = 20;

  // Runs the frame sequence from a black picture. With history off the
  // frames trust the back buffer (a history of no size); with noise the back
  // buffer is overwritten after every swap. Returns each frame's picture,
  // read from the back buffer before the noise goes in.
  std::vector<Picture> run(bool history, bool noise) {
    resizeWindow(kWidth, kHeight, GetParam());
    if (!history) resetTrails(0, 0, true);
    clearBackBuffer(0);
    std::mt19937 rng(99);
    if (noise) drawNoise(kWidth, kHeight, rng);
    std::vector<Picture> pictures;
    for (int k = 0; k < kFrames; ++k) {
      poseFrame(k);
      renderFrame();
      pictures.push_back(readBackBuffer(kWidth, kHeight));
      if (noise) drawNoise(kWidth, kHeight, rng);
    }
    return pictures;
  }
};

TEST_P(NoiseTest, FramesStartFromThePreviousPictureWhateverTheBackBufferHolds) {
  lightScene();
  std::vector<Picture> reference = run(true, false);
  // The scene is not trivial: trails build up and change from frame to frame.
  ASSERT_FALSE(allBlack(reference.back()));
  ASSERT_GT(differingBytes(reference[kFrames - 2], reference[kFrames - 1]), reference.back().size() / 50);

  std::vector<Picture> trusting = run(false, false);
  std::vector<Picture> noisy = run(true, true);
  std::vector<Picture> trustingNoisy = run(false, true);
  for (int k = 0; k < kFrames; ++k) {
    // The measure leaves the picture as it was when the kept buffer was trusted...
    EXPECT_EQ(differingBytes(trusting[k], reference[k]), 0u) << "frame " << k;
    // ...and noise in the back buffer no longer reaches it.
    EXPECT_EQ(differingBytes(noisy[k], reference[k]), 0u) << "frame " << k;
  }
  // Trusting the back buffer, the same noise shows in nearly every pixel.
  for (int k = 1; k < kFrames; ++k)
    EXPECT_GT(differingBytes(trustingNoisy[k], reference[k]), reference[k].size() / 2) << "frame " << k;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The first frame after a reset is kept only once it has been presented (a
// swap, then a copy from the front buffer): the frames that follow must be
// the very frames of the plain path, though the back buffer holds noise after
// every swap.
TEST_P(NoiseTest, FramesKeptAfterTheSwapAreTheFramesKeptBeforeIt) {
  lightScene();
  std::vector<Picture> reference = run(true, false);
  resizeWindow(kWidth, kHeight, GetParam());
  std::mt19937 rng(99);
  drawNoise(kWidth, kHeight, rng);
  for (int k = 0; k < kFrames; ++k) {
    poseFrame(k);
    renderFrameToPresent();
    EXPECT_EQ(keptPicture().black, k == 0) << "frame " << k;
    EXPECT_EQ(differingBytes(readBackBuffer(kWidth, kHeight), reference[k]), 0u) << "frame " << k;
    presentTestWindow();
    keepPresentedPicture();
    drawNoise(kWidth, kHeight, rng);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Paths, NoiseTest, ::testing::Values(TexturePath::kDriver, TexturePath::kPowerOfTwo),
                         [](const auto& info) { return info.param == TexturePath::kDriver ? "Driver" : "PowerOfTwo"; });

// Lit frames fill the history; then the window changes size, the back buffer
// is filled with noise, and one frame with every point dark is drawn. Only
// black may come out: neither the old picture nor the noise.
TEST_F(TrailsTest, AfterAResizeThePictureStartsFromBlack) {
  struct Resize {
    const char* what;
    int width, height;  // 0: the full-screen switch, to the 640×480 screen
  } resizes[] = {{"grow", 410, 300}, {"shrink", 160, 120}, {"full screen", 0, 0}};
  std::mt19937 rng(5);
  resizeWindow(333, 217, TexturePath::kDriver);
  for (const Resize& r : resizes) {
    lightScene();
    for (int k = 0; k < 5; ++k) {
      poseFrame(k);
      renderFrame();
    }
    int oldWidth = glutGet(GLUT_WINDOW_WIDTH), oldHeight = glutGet(GLUT_WINDOW_HEIGHT);
    ASSERT_FALSE(allBlack(readBackBuffer(oldWidth, oldHeight))) << r.what;

    int width = r.width, height = r.height;
    reshapeCalls = 0;
    if (width == 0) {
      glutFullScreen();
      width = 640, height = 480;
    } else {
      glutReshapeWindow(width, height);
    }
    waitForSize(width, height);
    drawNoise(width, height, rng);
    std::memset(pointColors, 0, sizeof pointColors);
    poseFrame(5);
    renderFrame();
    EXPECT_TRUE(allBlack(readBackBuffer(width, height))) << r.what;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << r.what;
  }
  reshapeCalls = 0;
  glutLeaveFullScreen();  // back to the size before the switch
  waitForSize(160, 120);
}

// A picture where every pixel differs from its neighbours in every channel,
// so a history drawn back one texel off, or scaled, cannot pass for it.
static Picture hashedPicture(int width, int height) {
  Picture rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 73 + y * 151);
      p[1] = static_cast<uint8_t>(x * 29 + y * 7 + 85);
      p[2] = static_cast<uint8_t>(x * 11 + y * 197 + 170);
      p[3] = 255;
    }
  return rgba;
}

struct FadeCase {
  int width, height;
  TexturePath path;
  int texWidth, texHeight;  // the history texture it needs
};

class FadeTest : public TrailsTest, public ::testing::WithParamInterface<FadeCase> {};

// The history holds a known picture; one frame with dark points must keep
// exp(−f/0.03) of every pixel, to the nearest level (the fade's alpha is
// quantised to 8 bits, hence ±1), and f = 0 must give the picture back
// unchanged, pixel for pixel.
TEST_P(FadeTest, FadeKeepsExpOfMinusFOverThirtyMsOfEveryPixel) {
  const FadeCase& c = GetParam();
  resizeWindow(c.width, c.height, c.path);

  glBindTexture(GL_TEXTURE_2D, keptPicture().texture);
  GLint texWidth = 0, texHeight = 0, format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texWidth);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texHeight);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(texWidth, c.texWidth);
  EXPECT_EQ(texHeight, c.texHeight);
  EXPECT_EQ(format, GL_RGB8);

  std::memset(pointColors, 0, sizeof pointColors);
  Picture source = hashedPicture(c.width, c.height);
  std::mt19937 rng(3);
  for (float f : {0.0f, 0.0166f, 0.03f, 0.1f}) {
    drawIntoBackBuffer(c.width, c.height, source.data());
    keepPicture();
    Picture before = readBackBuffer(c.width, c.height);
    drawNoise(c.width, c.height, rng);  // the frame must not start from the buffer
    smoothedFrameTime = f;
    renderFrame();
    Picture after = readBackBuffer(c.width, c.height);
    double keep = std::exp(-f / 0.03);
    int worst = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      int expected = static_cast<int>(std::lround(before[i] * keep));
      worst = std::max(worst, std::abs(after[i] - expected));
    }
    EXPECT_LE(worst, f == 0.0f ? 0 : 1) << c.width << "x" << c.height << " " << pathName(c.path) << " f " << f;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Mesa reports GL 4.5, so onReshape picks a texture of exactly the window's
// size; the GL 1.1 path rounds each side up to a power of two.
INSTANTIATE_TEST_SUITE_P(Sizes, FadeTest,
                         ::testing::Values(FadeCase{333, 217, TexturePath::kDriver, 333, 217},
                                           FadeCase{333, 217, TexturePath::kPowerOfTwo, 512, 256},
                                           FadeCase{257, 129, TexturePath::kDriver, 257, 129},
                                           FadeCase{257, 129, TexturePath::kPowerOfTwo, 512, 256},
                                           FadeCase{256, 128, TexturePath::kPowerOfTwo, 256, 128},
                                           FadeCase{1, 479, TexturePath::kPowerOfTwo, 1, 512}),
                         [](const auto& info) {
                           const FadeCase& c = info.param;
                           return std::to_string(c.width) + "x" + std::to_string(c.height) +
                                  (c.path == TexturePath::kDriver ? "Driver" : "PowerOfTwo");
                         });

// Texturing is on only while the history is drawn back: the points are
// drawn untextured and additively, and the frame leaves both matrix stacks
// as deep as it found them.
TEST_F(TrailsTest, FrameLeavesTexturingOffAndTheAdditiveBlendOn) {
  resizeWindow(333, 217, TexturePath::kDriver);
  GLint projectionDepth = 0, modelviewDepth = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
  renderFrame();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint src = 0, dst = 0, depth = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_ONE);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, projectionDepth);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, modelviewDepth);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
