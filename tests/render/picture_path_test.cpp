// The two homes of the picture in a real Mesa window whose configuration
// promises a copying swap (GLX_SWAP_COPY_OML): the swap is proved to keep
// the back buffer before frames are drawn in place, a swap that does not
// keep it leaves the kept picture in charge, and both paths give the same
// frames pixel for pixel, through a resize and a picture level as well.

#include <gtest/gtest.h>

#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "render/render.h"
#include "render/render_internal.h"
#include "stores/stores.h"
#include "tests/support/lit_scene.h"

using Picture = std::vector<uint8_t>;

static Display* display = nullptr;
static Window window = 0;
static int windowWidth = 0, windowHeight = 0;

static void swapWindow() { glXSwapBuffers(display, window); }

static bool mapped = false;

// Waits (up to 60 s) for the server to report the window mapped at width × height.
static bool waitForConfigure(int width, int height) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) mapped = true;
      if (event.type == ConfigureNotify) {
        windowWidth = event.xconfigure.width;
        windowHeight = event.xconfigure.height;
      }
    }
    if (mapped && windowWidth == width && windowHeight == height) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// A mapped window on a double-buffered 8-bit RGB configuration whose swap
// copies, with a current context and the show's fixed state. Once per process.
static bool openCopyingWindow(int width, int height) {
  if (display != nullptr) return true;
  display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
                        GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                        GLX_SWAP_METHOD_OML, GLX_SWAP_COPY_OML, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
  if (configs == nullptr || count == 0) return false;
  XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[0]);
  Window root = DefaultRootWindow(display);
  XSetWindowAttributes set = {};
  set.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  set.event_mask = StructureNotifyMask;
  window = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                         visual->depth, InputOutput, visual->visual, CWColormap | CWEventMask, &set);
  GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
  XFree(visual);
  XFree(configs);
  windowWidth = width;  // no ConfigureNotify comes for the size it was made with
  windowHeight = height;
  XMapWindow(display, window);
  if (context == nullptr || !glXMakeCurrent(display, window, context)) return false;
  setFixedGlState();
  return waitForConfigure(width, height);
}

static void resizeWindow(int width, int height) {
  if (width != windowWidth || height != windowHeight) {
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    ASSERT_TRUE(waitForConfigure(width, height)) << "the window never became " << width << "x" << height;
  }
  setViewport(width, height);
}

static Picture readBack(int width, int height) {
  Picture pixels(static_cast<size_t>(width) * height * 3);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

static void fillNoise(std::vector<uint8_t>& noise, std::mt19937& rng) {
  noise.resize(static_cast<size_t>(windowWidth) * windowHeight * 4);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
}

// Swaps that break the promise, as drivers that do not keep the buffer do.
static std::mt19937 noiseRng(11);
static void swapThenNoise() {  // garbage in the back buffer after every swap
  swapWindow();
  static std::vector<uint8_t> noise;
  fillNoise(noise, noiseRng);
  drawIntoBackBuffer(windowWidth, windowHeight, noise.data());
}
static void swapThenZero() {  // a new, zeroed back buffer after every swap
  swapWindow();
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}
static void swapExchanging() {  // the buffer presented before this one comes back
  static std::vector<uint8_t> front;
  Picture back = readBack(windowWidth, windowHeight);
  std::vector<uint8_t> drawn(static_cast<size_t>(windowWidth) * windowHeight * 4, 0);
  for (size_t i = 0, n = back.size() / 3; i < n; ++i) std::memcpy(&drawn[i * 4], &back[i * 3], 3);
  swapWindow();
  if (front.size() != drawn.size()) front.assign(drawn.size(), 0);  // the window's first front buffer: black
  drawIntoBackBuffer(windowWidth, windowHeight, front.data());
  front.swap(drawn);
}

class PicturePathTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 333, kHeight = 217;
  void SetUp() override {
    ASSERT_TRUE(openCopyingWindow(kWidth, kHeight)) << "no window on a swap-copy GLX configuration";
    setPicturePath(PicturePath::kKeptPicture);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
};

// A run as the show draws and presents it: 24 frames from black, a resize
// (grow) after frame 8, the picture set to level 60 after frame 16. Returns
// what each frame put on the screen, read before its swap. swap stands for
// the driver's swap.
static std::vector<Picture> runShowFrames(SwapFunction swap) {
  std::vector<Picture> pictures;
  int width = 333, height = 217;
  resizeWindow(width, height);
  for (int k = 0; k < 24; ++k) {
    if (k == 8) resizeWindow(width = 401, height = 233);
    if (k == 16) setPictureLevel(60);
    poseFrame(k);
    renderFrameToPresent();
    pictures.push_back(readBack(width, height));
    swap();
    keepPresentedPicture();
  }
  return pictures;
}

static size_t differingBytes(const Picture& a, const Picture& b) {
  if (a.size() != b.size()) return a.size() + b.size();
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST_F(PicturePathTest, TheCopyingSwapIsProvedToKeepTheBackBufferAndFramesAreThenDrawnInPlace) {
  resizeWindow(kWidth, kHeight);
  // Without the configuration's promise nothing is tried.
  EXPECT_FALSE(drawInPlaceIfSwapKeepsBuffer(false, swapWindow));
  EXPECT_EQ(picturePath(), PicturePath::kKeptPicture);
  // Decided once: a second call, promise or not, changes nothing.
  EXPECT_FALSE(drawInPlaceIfSwapKeepsBuffer(true, swapWindow));
  EXPECT_EQ(picturePath(), PicturePath::kKeptPicture);
  setPicturePath(PicturePath::kKeptPicture);  // the seam: undecided again
  EXPECT_TRUE(swapKeepsBackBuffer(swapWindow));
  // The proof leaves black behind it in the whole buffer.
  Picture after = readBack(kWidth, kHeight);
  EXPECT_EQ(differingBytes(after, Picture(after.size(), 0)), 0u);
  ASSERT_TRUE(drawInPlaceIfSwapKeepsBuffer(true, swapWindow));
  EXPECT_EQ(picturePath(), PicturePath::kInPlace);
  // Nothing of the kept picture exists in place.
  EXPECT_EQ(keptPicture().texture, 0u);
  EXPECT_EQ(keptPicture().width, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PicturePathTest, ASwapThatDoesNotKeepTheBufferLeavesTheKeptPicture) {
  struct Case {
    const char* what;
    SwapFunction swap;
  } cases[] = {{"noise after the swap", swapThenNoise},
               {"a zeroed buffer after the swap", swapThenZero},
               {"the buffer before comes back", swapExchanging}};
  for (const Case& c : cases) {
    setPicturePath(PicturePath::kKeptPicture);
    resizeWindow(kWidth, kHeight);
    EXPECT_FALSE(swapKeepsBackBuffer(c.swap)) << c.what;
    EXPECT_FALSE(drawInPlaceIfSwapKeepsBuffer(true, c.swap)) << c.what;
    // Once decided, not even a swap that keeps the buffer changes it.
    EXPECT_FALSE(drawInPlaceIfSwapKeepsBuffer(true, swapWindow)) << c.what;
    EXPECT_EQ(picturePath(), PicturePath::kKeptPicture) << c.what;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The frames of both paths are the same bytes, and after a failed proof the
// kept picture still gives them though the swap trashes the buffer.
TEST_F(PicturePathTest, BothPathsGiveTheSameFramesPixelForPixel) {
  lightScene();
  setPicturePath(PicturePath::kKeptPicture);
  std::vector<Picture> kept = runShowFrames(swapWindow);
  // Not trivial: trails build up and change from frame to frame, the resize
  // starts again from black, and level 60 lifts the unlit pixels.
  ASSERT_GT(differingBytes(kept[6], kept[7]), kept[7].size() / 50);
  ASSERT_GT(differingBytes(kept[22], kept[23]), kept[23].size() / 50);

  ASSERT_TRUE(drawInPlaceIfSwapKeepsBuffer(true, swapWindow));
  std::vector<Picture> inPlace = runShowFrames(swapWindow);
  ASSERT_EQ(picturePath(), PicturePath::kInPlace);
  EXPECT_EQ(keptPicture().texture, 0u);

  setPicturePath(PicturePath::kKeptPicture);
  ASSERT_FALSE(drawInPlaceIfSwapKeepsBuffer(true, swapThenNoise));
  std::vector<Picture> fallback = runShowFrames(swapThenNoise);
  for (size_t k = 0; k < kept.size(); ++k) {
    EXPECT_EQ(differingBytes(inPlace[k], kept[k]), 0u) << "in place, frame " << k;
    EXPECT_EQ(differingBytes(fallback[k], kept[k]), 0u) << "kept after a failed proof, frame " << k;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// In place, noise in the back buffer shows: the path trusts the buffer, which
// is why it is taken only once the swap has been seen to keep it.
TEST_F(PicturePathTest, InPlaceTheFrameStartsFromWhatTheBufferHolds) {
  lightScene();
  setPicturePath(PicturePath::kInPlace);
  std::vector<Picture> noisy = runShowFrames(swapThenNoise);
  setPicturePath(PicturePath::kKeptPicture);
  std::vector<Picture> kept = runShowFrames(swapWindow);
  for (int k : {2, 5, 12, 20}) EXPECT_GT(differingBytes(noisy[k], kept[k]), kept[k].size() / 2) << "frame " << k;
}
