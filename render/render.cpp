#include "render/render.h"
#include "render/render_internal.h"
#include "render/frame_math.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "stores/stores.h"

static_assert(std::is_same_v<GLuint, unsigned>);

unsigned historyTexture = 0;
int historyWidth = 0, historyHeight = 0;
int historyTexWidth = 0, historyTexHeight = 0;
bool historyBlack = false;
static bool keepAfterPresent = false;  // this frame's picture is kept once it is on screen

// The path of this context (render.h), and the picture drawn in place: the
// buffer holds it, so all that is kept here is whether the next frame starts
// from a flat level instead (after a reset, or setPictureLevel).
static PicturePath path = PicturePath::kKeptPicture;
static bool pathDecided = false;   // a front end has chosen: later calls change nothing
static bool inPlaceSized = false;  // the viewport has both sides above 0: there is a picture to start
static bool startsFlat = false;    // the next frame starts from flatLevel in every channel of every pixel
static uint8_t flatLevel = 0;
static bool unswapped = false;     // in place on a surface no swap paces: frames in flight are bounded

// Whole-word search of a space-separated GL extension list.
static bool listsExtension(const char* list, const char* name) {
  size_t length = std::strlen(name);
  for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
    bool startsWord = at == list || at[-1] == ' ';
    bool endsWord = at[length] == ' ' || at[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

bool driverOffers(int major, const char* extension) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  // The version string starts "major.minor"; only the major number matters.
  int driverMajor = 0;
  for (const char* c = version; c != nullptr && *c >= '0' && *c <= '9'; ++c) driverMajor = driverMajor * 10 + (*c - '0');
  if (driverMajor >= major) return true;
  return extensions != nullptr && listsExtension(extensions, extension);
}

bool driverTakesAnyTextureSize() { return driverOffers(2, "GL_ARB_texture_non_power_of_two"); }

static float pointScale = 1.0f;  // display pixels per designed pixel; 1 at 96 dpi or wl_output scale 1
static bool glStateSet = false;  // whether a context has had setFixedGlState, so glPointSize may be called
static int standsForWidth = 0;   // the screen the drawable stands for; 0 × 0: the drawable itself
static int standsForHeight = 0;

void setFixedGlState() {
  glEnable(GL_BLEND);
  glPointSize(kPointSize * pointScale);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glStateSet = true;
}

void setPointScale(float scale) {
  pointScale = scale > 0.0f ? scale : 1.0f;  // a scale of 0 or less (a bad report) keeps the design's size
  if (glStateSet) glPointSize(kPointSize * pointScale);
}

void setPictureStandsFor(int screenWidth, int screenHeight) {
  bool screen = screenWidth > 0 && screenHeight > 0;
  standsForWidth = screen ? screenWidth : 0;
  standsForHeight = screen ? screenHeight : 0;
  // Back to the drawable itself: the size setFixedGlState gives, as before.
  if (!screen && glStateSet) glPointSize(kPointSize * pointScale);
}

// In place, a reset needs nothing but a note: the next frame starts from
// black. A side of 0 or less has no picture: frames draw over whatever the
// buffer holds, as the kept picture does without history.
static void startInPlacePicture(int width, int height) {
  inPlaceSized = width > 0 && height > 0;
  startsFlat = inPlaceSized;
  flatLevel = 0;
  keepAfterPresent = false;
}

// The drawable's layout (render.h): its size and its monitors, clipped to it,
// in window-system order (top-left origin). At least one once laid out.
static int drawableWidth = 0, drawableHeight = 0;
static MonitorArea monitorAreas[kMaxMonitors] = {};
static int monitorCount = 0;  // 0 before the first layout: the points go into whatever viewport is set

// The 60° perspective of a width × height area into the projection matrix.
// A side of 0 (a minimised window, a host that reports nothing) would make
// the aspect 0 or infinite and the matrix non-finite; count it as 1 pixel.
static void loadPerspective(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  float w = static_cast<float>(width > 0 ? width : 1);
  float h = static_cast<float>(height > 0 ? height : 1);
  // A drawable standing for a screen shows that screen's view, squeezed to its own shape.
  float aspect = standsForHeight > 0 ? static_cast<float>(standsForWidth) / static_cast<float>(standsForHeight) : w / h;
  gluPerspective(60.0, aspect, static_cast<double>(0.1f), 40.0);
}

void setViewportLayout(int width, int height, const MonitorArea* monitors, int count) {
  drawableWidth = width;
  drawableHeight = height;
  monitorCount = clipMonitors(width, height, monitors, count, monitorAreas);
  glViewport(0, 0, width, height);
  loadPerspective(width, height);
  resizeOffscreenPicture(width, height);
  // The kept picture has the old size (and after the full-screen switch the
  // buffer holds nothing useful): the next frame starts from black.
  if (path == PicturePath::kInPlace) startInPlacePicture(width, height);
  else resetTrails(width, height, driverTakesAnyTextureSize());
}

void setViewport(int width, int height) { setViewportLayout(width, height, nullptr, 0); }

// Widest history kept: 16384 pixels, beyond any screen made today.
static constexpr int kMaxHistorySide = 16384;

static int powerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

// Uploads read tightly packed rows, whatever the unpack state was, until
// glPopClientAttrib.
static void pushTightUnpack() {
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

// Every texel of the bound texture at one level, padding included, uploaded
// a row at a time from a static row (nothing is allocated), read tightly
// packed whatever the unpack state was.
static void fillTexture(uint8_t level, int texWidth, int texHeight) {
  static uint8_t row[kMaxHistorySide * 3] = {};
  std::memset(row, level, static_cast<size_t>(texWidth) * 3u);
  pushTightUnpack();
  for (int y = 0; y < texHeight; ++y) glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, texWidth, 1, GL_RGB, GL_UNSIGNED_BYTE, row);
  glPopClientAttrib();
}

void setPictureLevel(uint8_t level) {
  if (path == PicturePath::kInPlace) {
    if (!inPlaceSized) return;
    keepAfterPresent = false;
    startsFlat = true;
    flatLevel = level;
    return;
  }
  if (historyWidth == 0) return;
  keepAfterPresent = false;
  historyBlack = level == 0;
  glBindTexture(GL_TEXTURE_2D, historyTexture);
  fillTexture(level, historyTexWidth, historyTexHeight);
}

// The bound texture's texels, one level, sampled nearest and clamped: with
// one texel per pixel each pixel gets its own texel unchanged. (The default
// minifying filter wants mipmaps.)
static void sampleTexelsAsPixels() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

void resetTrails(int width, int height, bool anyTextureSize) {
  historyWidth = historyHeight = 0;
  historyTexWidth = historyTexHeight = 0;
  if (width <= 0 || height <= 0) return;
  int texWidth = anyTextureSize ? width : powerOfTwoAtLeast(width);
  int texHeight = anyTextureSize ? height : powerOfTwoAtLeast(height);
  // A window beyond what the driver can texture keeps no history rather
  // than drawing an incomplete texture (a flat colour) over every frame.
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  if (maxSide > kMaxHistorySide) maxSide = kMaxHistorySide;
  if (texWidth > maxSide || texHeight > maxSide) return;

  if (historyTexture == 0) glGenTextures(1, &historyTexture);
  glBindTexture(GL_TEXTURE_2D, historyTexture);
  sampleTexelsAsPixels();
  // Its texels are not uploaded: until a picture is kept, frames start from
  // black without reading it (historyBlack), a kept picture covers every
  // texel that the draw-back samples, and the padding of a power-of-two
  // texture is never sampled.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, texWidth, texHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);

  historyWidth = width;
  historyHeight = height;
  historyTexWidth = texWidth;
  historyTexHeight = texHeight;
  historyBlack = true;
  keepAfterPresent = false;
}

// Both matrices saved and set to identity, so that vertices are device
// coordinates (−1..1 across the viewport); leaveDeviceCoordinates restores them.
static void enterDeviceCoordinates() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
}

static void leaveDeviceCoordinates() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// One untextured quad of one colour over the whole viewport, in device coordinates.
static void drawDeviceQuad(float r, float g, float b, float a) {
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  glVertex3f(-1.0f, -1.0f, 0.0f);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glVertex3f(1.0f, 1.0f, 0.0f);
  glVertex3f(-1.0f, 1.0f, 0.0f);
  glEnd();
}

// One quad over the viewport in device coordinates, textured with the bound
// texture from (0, 0) to (s, t), in the current colour.
static void drawTexturedDeviceQuad(float s, float t) {
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-1.0f, -1.0f, 0.0f);
  glTexCoord2f(s, 0.0f);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glTexCoord2f(s, t);
  glVertex3f(1.0f, 1.0f, 0.0f);
  glTexCoord2f(0.0f, t);
  glVertex3f(-1.0f, 1.0f, 0.0f);
  glEnd();
}

void keepPicture() {
  if (path == PicturePath::kInPlace) {
    // The buffer already holds the picture the next frame starts from.
    startsFlat = false;
    keepAfterPresent = false;
    return;
  }
  if (historyWidth == 0) return;
  keepAfterPresent = false;
  // From the buffer this frame was drawn into (the back buffer of a
  // double-buffered window), before the swap makes its content undefined.
  GLint drawBuffer = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  glReadBuffer(static_cast<GLenum>(drawBuffer));
  glBindTexture(GL_TEXTURE_2D, historyTexture);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, historyWidth, historyHeight);
  historyBlack = false;
}

void keepPresentedPicture() {
  if (!keepAfterPresent) return;
  keepAfterPresent = false;
  // After a swap the back buffer holds nothing dependable, and on some
  // drivers the front buffer cannot be read back either (Mesa's software
  // path keeps a stale copy of it). Nothing has changed since the frame was
  // drawn, so it is drawn again, the same calls on the same stores giving
  // the same pixels, and kept from there.
  renderFrame();
  // In place nothing here waits for the driver (the copy does, on the kept
  // path): without a wait, a driver that bins whole frames (llvmpipe) would
  // hold this frame's 400,000 points and the next frame's at once, some 30 MB
  // more at the peak, where every other frame's swap has waited for it.
  if (path == PicturePath::kInPlace) glFinish();
}

// A flat picture of one level over every pixel of the viewport, drawn in the
// fade's own state (alpha 1 keeps none of the old picture): the start of a
// frame in place after a reset or setPictureLevel, needing no drawing state
// of its own. A level of L is the colour L/255, which the 8-bit buffer holds
// as exactly L, as the kept picture's texture of L does.
static void drawFlatPicture(uint8_t level) {
  enterDeviceCoordinates();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  float v = static_cast<float>(level) / 255.0f;
  drawDeviceQuad(v, v, v, 1.0f);
  leaveDeviceCoordinates();
}

// One quad over the viewport in device coordinates. Texel i spans
// [i, i+1)/texSide, so with texture coordinates running 0..side/texSide the
// centre of pixel i samples at (i + 0.5)/texSide, the centre of texel i.
// Texturing is on only for this quad and blending off: every pixel becomes
// its texel exactly, whatever the buffer held before.
void restorePicture() {
  if (path == PicturePath::kInPlace) {
    // The flat picture's alpha of 1 stays: no later drawing writes alpha.
    if (startsFlat) drawFlatPicture(flatLevel);
    return;
  }
  if (historyWidth == 0) {
    // Nothing to draw back: the colour stays as it is, but the alpha goes to 1
    // as it does when a picture is drawn back.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return;
  }
  enterDeviceCoordinates();
  if (historyBlack) {
    // Nothing kept yet: black over every pixel, drawn in the fade's own state
    // (alpha 1 keeps none of the old picture), so that the first frame needs
    // neither the texture nor a drawing state of its own.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawDeviceQuad(0.0f, 0.0f, 0.0f, 1.0f);
    leaveDeviceCoordinates();
    return;
  }

  glDisable(GL_BLEND);
  // GL_REPLACE on an RGB texture takes the colour from the texel but the
  // alpha from the current colour (the last point's, otherwise): alpha 1.
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBindTexture(GL_TEXTURE_2D, historyTexture);
  glEnable(GL_TEXTURE_2D);
  drawTexturedDeviceQuad(static_cast<float>(historyWidth) / static_cast<float>(historyTexWidth),
                         static_cast<float>(historyHeight) / static_cast<float>(historyTexHeight));
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);

  leaveDeviceCoordinates();
}

// Darkens the whole picture by exp(−f/0.03) for a smoothed frame time of f
// seconds: a 30 ms time constant whatever the frame rate. Drawn in device
// coordinates, with both matrices saved and restored around it.
void fadePicture() {
  enterDeviceCoordinates();

  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  drawDeviceQuad(0.0f, 0.0f, 0.0f, fadeAlpha());
  // From here on every fragment adds its colour, weighted by its alpha.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);

  leaveDeviceCoordinates();
}

void placeCamera() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(eye.x, eye.y, eye.z, lookTarget.x, lookTarget.y, lookTarget.z, 0.0, 1.0, 0.0);
}

// Frames in flight on a surface that is never swapped. Nothing else waits
// for the driver there (on the kept path the copy does; elsewhere the swap):
// without a wait a driver that bins whole frames (llvmpipe) queues frame
// after frame of 400,000 points, and the still tool grew to 2 GB resident at
// 320x180. Waiting for each frame (glFinish) bounds that but drains the
// pipeline: the next frame's stepping and submitting no longer overlap this
// one's rasterising, and a 1280x720 still took twice as long. Instead each
// frame ends with a fence, and the next one waits for it halfway through its
// points: the driver rasterises one frame while the next is stepped and half
// of it submitted, and holds at most one frame and a half (a whole second
// frame in flight, waited for at its end, was 73 MiB more at the peak than a
// single frame at 320x180; so was a glFinish every other frame). A driver
// without fences (GL_ARB_sync, core in 3.2) gets a glFinish at the same
// point instead, which also waits for the first half of the frame.
// Where the driver is still drawing the frame before at the halfway point,
// the half already submitted is flushed before the wait (waitHalfway).
static UnswappedWait unswappedWait = UnswappedWait::kFrameBeforeLast;
static PFNGLFENCESYNCPROC fenceSync = nullptr;
static PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
static PFNGLDELETESYNCPROC deleteSync = nullptr;
static GLsync lastFrameFence = nullptr;  // set at the end of the last frame where there are fences
static bool lastFrameInFlight = false;   // the last frame on the unswapped surface is not waited for yet
static bool lastHalfwayBehind = false;   // the last halfway wait found the frame before it unfinished

void setUnswappedWait(UnswappedWait wait) { unswappedWait = wait; }

// The sync entry points, where the context has them; all three or none.
static void lookUpFences(GlFunctionLookup lookup) {
  fenceSync = nullptr;
  clientWaitSync = nullptr;
  deleteSync = nullptr;
  if (lookup == nullptr || unswappedWait != UnswappedWait::kFrameBeforeLast || !driverOffers(4, "GL_ARB_sync")) return;
  auto fence = reinterpret_cast<PFNGLFENCESYNCPROC>(lookup("glFenceSync"));
  auto wait = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(lookup("glClientWaitSync"));
  auto remove = reinterpret_cast<PFNGLDELETESYNCPROC>(lookup("glDeleteSync"));
  if (fence == nullptr || wait == nullptr || remove == nullptr) return;
  fenceSync = fence;
  clientWaitSync = wait;
  deleteSync = remove;
}

static void forgetLastFrame() {
  if (lastFrameFence != nullptr && deleteSync != nullptr) deleteSync(lastFrameFence);
  lastFrameFence = nullptr;
  lastFrameInFlight = false;
}

// Returns once the last frame is finished. A second at a time, for ever: a
// frame always finishes; a failed wait (a lost context) falls back on a
// finish, as does a driver without fences.
static void waitForLastFrame() {
  static constexpr GLuint64 kSecondNs = 1000000000u;
  GLenum result = GL_WAIT_FAILED;
  if (lastFrameFence != nullptr) {
    result = GL_TIMEOUT_EXPIRED;
    while (result == GL_TIMEOUT_EXPIRED) result = clientWaitSync(lastFrameFence, 0, kSecondNs);
  }
  if (result == GL_WAIT_FAILED) glFinish();
  forgetLastFrame();
}

// Whether the driver is still drawing the last frame; false where there is
// no fence to ask.
static bool lastFrameUnfinished() {
  return lastFrameFence != nullptr && clientWaitSync(lastFrameFence, 0, 0) == GL_TIMEOUT_EXPIRED;
}

// The wait halfway through a frame's points (outside glBegin/glEnd). Where
// the driver is still drawing the frame before, or was at the last halfway,
// the half of this frame submitted so far is flushed first, so that it is
// drawn while the second half is submitted: otherwise the driver, once done
// with the frame before, sits idle until this frame's end (a still a day in
// on three CPUs with three llvmpipe threads took 1.18-1.28 times as long as
// with no wait at all, 1.02-1.04 with the flush). A flush holds no more in
// flight: that half is queued either way, and is drawn and freed sooner.
// Where the driver keeps up nothing is flushed: llvmpipe bins the rest of a
// flushed frame into a scene of its own, which cost the calling thread 2-7
// ms more a frame (3 to 15 threads). The last halfway counts too because
// after a flushed frame only its second half is left to draw, often done by
// the next halfway, and deciding on that alone dropped the flush every other
// frame.
static void waitHalfway() {
  bool behind = lastFrameUnfinished();
  if (behind || lastHalfwayBehind) glFlush();
  lastHalfwayBehind = behind;
  waitForLastFrame();
}

// The end of a frame on an unswapped surface: sent to the driver, with a
// fence where there are fences, for the next frame to wait for.
static void endUnswappedFrame() {
  if (unswappedWait == UnswappedWait::kNone) {
    glFlush();
    return;
  }
  if (unswappedWait == UnswappedWait::kEveryFrame) {
    glFinish();
    return;
  }
  if (lastFrameInFlight) waitForLastFrame();  // only where no points were drawn to wait halfway
  if (fenceSync != nullptr) lastFrameFence = fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();  // rasterising starts now, while the next frame is stepped
  lastFrameInFlight = true;
}

// Points are blended a chunk at a time (frame_math.h) into a small buffer on
// the stack and then submitted, one colour call and one vertex call each.
// Between GL calls nothing stays in registers, so blending inline would
// reload the weights and the four slot pointers for every point.
static_assert((kPointCount / 2) % kBlendChunk == 0);  // the halfway wait falls between chunks

// A drawable that stands for a larger (or smaller) screen shows that
// screen's view (its projection has the screen's shape) scaled to the
// drawable: a pixel of it spans 1/f² of the screen's pixels, with f² = its
// pixels / the screen's pixels. A point of p = 6 × pointScale screen pixels then
// covers (p·f)² of the drawable's pixels and should add its light there: the
// same weight over an area f² times the screen's, so every drawable pixel gets
// the light of the block of screen pixels it stands for, and the mean
// brightness, the saturated share and the composition are the screen's.
//
// Points of a pixel or more are drawn: d = ⌈p·f⌉ pixels wide (fixed-function
// points are rounded to a whole size), and only a share (p·f/d)² of them,
// every one at the design's weight: the points are in no order (their
// directions are drawn at random), so every n-th is a fair sample, and the
// light per pixel stays the screen's. Keeping each point's weight, rather
// than drawing all of them fainter, is what keeps the picture in 8 bits: a
// point adds 0.2–2.2 levels of 255 to a pixel, and a fainter one would add
// below half a level, which 8-bit blending rounds away.
//
// Points below a pixel (a preview pane) cannot be told apart, and drawing
// them costs what 400,000 points cost in the driver (some 0.6 µs each on
// Mesa's llvmpipe, its threads included), whatever the pixels. There the
// light is gathered instead (frame_math.h's gatherLight): every point's
// light, its colour times its alpha times the (p·f)² of a pixel it covers,
// is added in floating point to the cell under its centre (each pixel cut
// into cells about a point across), each cell's light in the frame is held
// to the fade's alpha, the most that keeps a pixel white (a screen
// saturates per screen pixel, before the scaled-down picture averages its
// block: a pixel holding the block's whole light came out white where the
// block was half white, half dim), each pixel is the mean of its cells, and
// the frame's light is added to the picture in one textured quad. Every
// point counts with its exact share, so a pixel sums some 20 points a frame
// (152x112 for 1920x1080) instead of holding one sample of them, and no
// blending rounds any point's light: the frame's light per pixel is rounded
// once. Its cost is a blend and a projection per point on the calling
// thread, the same for any pane size, and a pass over the pane's cells.
// Where it stops being exact: the frame's light is rounded to 8 bits per
// pixel where the screen rounds each point's (faint light the screen keeps
// a level of, or rounds away, goes the other way here); saturation is held
// per cell and frame, not per screen pixel over the trail; and a point gives
// its light to the one cell holding its centre, not in shares to those its
// square overlaps. Measured, the mean grey and the share of saturated
// pixels stay within a quarter of the scaled-down screen's (README, "Every
// size").
//
// A gathered drawable is at most kMaxGatheredPixels (a pane far larger than
// any settings dialog's); beyond it sub-pixel points are drawn as above at a
// share with more than the design's weight each: kNeededHits hits per pixel
// and frame, each carrying the light of a whole number of points.
struct PointPlan {
  float size;        // pixels across a drawn point
  float weight;      // the alpha of a drawn point, times the design's
  uint32_t share;    // points drawn per 2^16 points, in index order
  float coverage;    // where the light is gathered: the share of a pixel a point covers, (p·f)²; 0 where points are drawn
};
static constexpr uint32_t kWholeShare = 65536;
static constexpr double kNeededHits = 2.25;  // point hits per pixel and frame a drawable of drawn sub-pixel points is given
static constexpr int kMaxGatheredPixels = 512 * 512;
static int gatheredPixelLimit = kMaxGatheredPixels;  // the tests' seam lowers it

// The frame's gathered light (frame_math.h's gatherLight), and the texture
// it is added to the picture from.
static constexpr int kMaxGatheredCells = 4 * kMaxGatheredPixels;  // cells of up to half a pixel's side at the largest
static float gatheredCells[kMaxGatheredCells][3];      // per cell, 0..1 a channel a frame
static uint8_t gatheredLevels[kMaxGatheredPixels][3];  // per pixel in GL's row order, rounded to 8 bits, as uploaded
static GLuint gatheredTexture = 0;                      // 0 until first gathered
static int gatheredTexWidth = 0, gatheredTexHeight = 0;  // its allocated size (>= the viewport)

void setGatheredPixelLimit(int pixels) {
  gatheredPixelLimit = pixels < 0 ? 0 : pixels > kMaxGatheredPixels ? kMaxGatheredPixels : pixels;
}

static PointPlan planPoints() {
  if (standsForHeight == 0) return {kPointSize * pointScale, 1.0f, kWholeShare, 0.0f};
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  double width = viewport[2] > 0 ? viewport[2] : 1, height = viewport[3] > 0 ? viewport[3] : 1;
  double f = std::sqrt(width * height / (static_cast<double>(standsForWidth) * standsForHeight));
  double across = static_cast<double>(kPointSize * pointScale) * f;  // p·f
  if (across < 1.0 && width * height <= gatheredPixelLimit)
    return {1.0f, 1.0f, kWholeShare, static_cast<float>(across * across)};
  // A hair under a whole size is that size (p·f = 2 from 6 × 360 / 1080 in doubles).
  double drawn = std::ceil(across - 1e-9);
  if (drawn < 1.0) drawn = 1.0;
  double share = (across / drawn) * (across / drawn);
  double hits = share * kPointCount * drawn * drawn / (width * height);
  // Points of a pixel or more are told apart: all of their share is drawn.
  // Below, a whole number of points' light in each drawn one. Measured at
  // 152x112 for 1920x1080 (seed 20240601, 30 s): weights of 2, 3 and 3.5
  // kept the mean grey within 8 % of the scaled-down screen's, a weight of
  // 1.39 gave 0.056 against 0.073: the 8-bit blend rounds a fractional
  // weight's light unevenly.
  double weight = across < 1.0 ? std::floor(hits / kNeededHits) : 1.0;
  if (weight < 1.0) weight = 1.0;
  share /= weight;
  uint32_t fixedShare = static_cast<uint32_t>(std::lround(share * kWholeShare));
  if (fixedShare < 1) fixedShare = 1;
  if (fixedShare > kWholeShare) fixedShare = kWholeShare;
  return {static_cast<float>(drawn), static_cast<float>(weight), fixedShare, 0.0f};
}

// Every point at its blended radius along its direction; a negative radius
// puts it on the far side of the centre. The slot after these four is the
// one being built and is never drawn.
static void drawEveryPoint(const float* const slots[4], const float w[4]) {
  Float3 positions[kBlendChunk];
  glBegin(GL_POINTS);
  for (int first = 0; first < kPointCount; first += kBlendChunk) {
    if (first == kPointCount / 2 && lastFrameInFlight) {
      // The same points in the same order: two batches draw what one does.
      glEnd();
      waitHalfway();
      glBegin(GL_POINTS);
    }
    blendChunk(positions, first, slots, w);
    const float(*colors)[4] = pointColors + first;
    for (int k = 0; k < kBlendChunk; ++k) {
      glColor4fv(colors[k]);
      glVertex3fv(&positions[k].x);
    }
  }
  glEnd();
}

// Only the plan's share of the points, each at its weight, chosen by a
// whole-number accumulator (the same points on every platform): it gains
// the share at every point and a point is drawn where it reaches a whole
// one. Only the drawn points are blended; from one drawn point the
// accumulator's remainder tells how many points on the next is.
static void drawShareOfPoints(const PointPlan& plan, const float* const slots[4], const float w[4]) {
  uint32_t owed = 0;  // share accumulated toward the next drawn point, in 2^-16 of a point
  bool waited = !lastFrameInFlight;  // else once, before the first drawn point of the second half
  glBegin(GL_POINTS);
  for (int j = -1;;) {
    uint32_t steps = (kWholeShare - owed + plan.share - 1) / plan.share;  // >= 1, as owed < kWholeShare
    owed = owed + steps * plan.share - kWholeShare;
    j += static_cast<int>(steps);
    if (j >= kPointCount) break;
    if (!waited && j >= kPointCount / 2) {
      glEnd();
      waitHalfway();
      glBegin(GL_POINTS);
      waited = true;
    }
    Float3 position = blendPoint(j, slots, w);
    glColor4f(pointColors[j][0], pointColors[j][1], pointColors[j][2], pointColors[j][3] * plan.weight);
    glVertex3fv(&position.x);
  }
  glEnd();
}

// The product of GL's projection and model-view matrices, column-major: what
// takes a point to clip coordinates.
static void readViewProjection(float m[16]) {
  GLfloat model[16], projection[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, model);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      m[c * 4 + r] = projection[r] * model[c * 4] + projection[4 + r] * model[c * 4 + 1] +
                     projection[8 + r] * model[c * 4 + 2] + projection[12 + r] * model[c * 4 + 3];
}

// The gathered light added to the picture: uploaded to its texture (sized
// as the kept picture's is) and drawn in one quad over the viewport, each
// pixel its own texel, in the points' additive blend (GL_REPLACE takes the
// alpha of 1 from the current colour).
static void addGatheredLight(int width, int height) {
  bool anySize = driverTakesAnyTextureSize();
  int texWidth = anySize ? width : powerOfTwoAtLeast(width);
  int texHeight = anySize ? height : powerOfTwoAtLeast(height);
  if (gatheredTexture == 0) glGenTextures(1, &gatheredTexture);
  glBindTexture(GL_TEXTURE_2D, gatheredTexture);
  if (texWidth != gatheredTexWidth || texHeight != gatheredTexHeight) {
    sampleTexelsAsPixels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, texWidth, texHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    gatheredTexWidth = texWidth;
    gatheredTexHeight = texHeight;
  }
  pushTightUnpack();
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, gatheredLevels);
  glPopClientAttrib();
  enterDeviceCoordinates();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
  drawTexturedDeviceQuad(static_cast<float>(width) / static_cast<float>(texWidth),
                         static_cast<float>(height) / static_cast<float>(texHeight));
  glDisable(GL_TEXTURE_2D);
  leaveDeviceCoordinates();
}

static void drawPoints() {
  float w[4];
  splineWeights(w);
  const float* const slots[4] = {keyRadii[keySlot], keyRadii[(keySlot + 1) % kKeySlotCount],
                                 keyRadii[(keySlot + 2) % kKeySlotCount], keyRadii[(keySlot + 3) % kKeySlotCount]};
  PointPlan plan = planPoints();
  if (standsForHeight != 0) glPointSize(plan.size);
  if (plan.coverage > 0.0f) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    float viewProjection[16];
    readViewProjection(viewProjection);
    float fade = fadeAlpha();  // 0 before the frame time is known: no fade, nothing held
    gatherLight(viewProjection, plan.coverage, fade > 0.0f ? fade : 1.0e30f, slots, w, viewport[2], viewport[3],
                gatheredCells, kMaxGatheredCells, gatheredLevels);
    addGatheredLight(viewport[2], viewport[3]);
  } else if (plan.share == kWholeShare && plan.weight == 1.0f) {
    drawEveryPoint(slots, w);
  } else {
    drawShareOfPoints(plan, slots, w);
  }
}

// The points on one monitor: its viewport, and a scissor of the same
// rectangle, as GL lets a point whose centre is inside the viewport cover
// pixels up to half its size beyond it (Mesa's llvmpipe clips them to the
// viewport itself; not every driver does); a projection of the monitor's own
// aspect; its point size. GL counts rows from the bottom.
static void drawOnMonitor(const MonitorArea& monitor) {
  int bottom = drawableHeight - monitor.y - monitor.height;
  glViewport(monitor.x, bottom, monitor.width, monitor.height);
  glScissor(monitor.x, bottom, monitor.width, monitor.height);
  loadPerspective(monitor.width, monitor.height);
  glPointSize(kPointSize * (monitor.pointScale > 0.0f ? monitor.pointScale : pointScale));
  placeCamera();
  drawPoints();
}

// One world, one camera: every monitor shows the same points. The viewport,
// the projection and the point size are the drawable's again afterwards
// (one monitor covering it changes none of them, and draws exactly the
// pixels of a frame with no layout).
static void drawOnEveryMonitor() {
  if (monitorCount == 0) {
    placeCamera();
    drawPoints();
    return;
  }
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glEnable(GL_SCISSOR_TEST);
  for (int i = 0; i < monitorCount; ++i) drawOnMonitor(monitorAreas[i]);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, drawableWidth, drawableHeight);
  // (A drawable standing for a screen keeps the size its points were planned at.)
  if (standsForHeight == 0) glPointSize(kPointSize * pointScale);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

// The frame's drawing. restorePicture leaves the alpha of every pixel at 1
// (the kept texture has no alpha, and the black of a reset is drawn with
// alpha 1); the fade and the points then write colour only, so the picture
// stays opaque on a drawable with an alpha channel (a 32-bit ARGB window,
// which a compositor would otherwise blend with the desktop). The colour is
// the same either way: no blend factor reads the destination's alpha. The
// picture is restored and faded over the whole drawable, what no monitor
// shows included (where nothing is drawn it fades to black and stays there),
// before the points are drawn on each monitor.
static void drawFrame() {
  restorePicture();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  fadePicture();
  drawOnEveryMonitor();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void renderFrame() {
  drawFrame();
  keepPicture();
  if (unswapped) endUnswappedFrame();
  else glFlush();
}

void renderFrameToPresent() {
  // A single-buffered surface is not swapped: its frame is kept as usual.
  bool fromBlack = path == PicturePath::kInPlace ? startsFlat : historyBlack && historyWidth != 0;
  GLboolean doubleBuffered = GL_FALSE;
  if (fromBlack) glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  if (!doubleBuffered) {
    renderFrame();
    return;
  }
  drawFrame();
  keepAfterPresent = true;
  glFlush();
}

PicturePath picturePath() { return path; }

void setPicturePath(PicturePath chosen) {
  path = chosen;
  pathDecided = false;
  forgetLastFrame();
  lastHalfwayBehind = false;
  unswapped = false;
  keepAfterPresent = false;
  startsFlat = false;
  inPlaceSized = false;
  if (chosen == PicturePath::kKeptPicture) return;
  // Nothing of the kept picture is needed any more: its texture and its size go.
  if (historyTexture != 0) glDeleteTextures(1, &historyTexture);
  historyTexture = 0;
  historyWidth = historyHeight = historyTexWidth = historyTexHeight = 0;
  historyBlack = false;
}

// Switches to drawing in place on the viewport that is set, starting from black.
static void enterInPlace() {
  setPicturePath(PicturePath::kInPlace);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  startInPlacePicture(viewport[2], viewport[3]);
}

void drawInPlaceOnUnswappedSurface(GlFunctionLookup lookup) {
  if (pathDecided) return;
  enterInPlace();
  unswapped = true;
  lookUpFences(lookup);
  pathDecided = true;
}

// Where the proof looks: a 3 × 3 grid over the viewport, corners included.
// The viewport of a new context is its drawable's whole size.
static constexpr int kProofSide = 3;
static constexpr int kProofSamples = kProofSide * kProofSide;

static void readProofSamples(const GLint viewport[4], uint8_t rgb[kProofSamples][3]) {
  for (int i = 0; i < kProofSide; ++i)
    for (int j = 0; j < kProofSide; ++j) {
      GLint x = viewport[0] + (viewport[2] > 1 ? (viewport[2] - 1) * i / (kProofSide - 1) : 0);
      GLint y = viewport[1] + (viewport[3] > 1 ? (viewport[3] - 1) * j / (kProofSide - 1) : 0);
      glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb[i * kProofSide + j]);
    }
}

bool swapKeepsBackBuffer(SwapFunction swap) {
  // A dark level first, one step or two even in a 5-6-5 buffer, then black:
  // a buffer handed back new (often zeroed) fails the first, an exchanged one
  // (which holds the first fill) the second.
  static constexpr uint8_t kFills[2][3] = {{8, 4, 8}, {0, 0, 0}};
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_SCISSOR_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DITHER);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  bool kept = true;
  for (const uint8_t* fill : kFills) {
    glClearColor(fill[0] / 255.0f, fill[1] / 255.0f, fill[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t before[kProofSamples][3], after[kProofSamples][3];
    readProofSamples(viewport, before);  // the fill as this buffer holds it
    swap();
    readProofSamples(viewport, after);
    if (std::memcmp(before, after, sizeof before) != 0) kept = false;
  }
  if (!kept) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glPopClientAttrib();
  glPopAttrib();
  return kept;
}

bool drawInPlaceIfSwapKeepsBuffer(bool swapCopies, SwapFunction swap) {
  if (pathDecided) return path == PicturePath::kInPlace;
  pathDecided = true;
  if (!swapCopies || !swapKeepsBackBuffer(swap)) return false;
  enterInPlace();
  pathDecided = true;
  return true;
}
