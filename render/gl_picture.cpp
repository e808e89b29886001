// Where the OpenGL 1.1 drawer's picture lives between frames (render.h's
// PicturePath, gl_picture.h): the kept texture, drawn back at the start of
// every frame and copied at its end, or the draw buffer itself, proved to
// keep it; the fences that bound the frames queued on a surface no swap
// paces; and the 8-bit offscreen picture of a display with fewer bits.

#include "render/gl_picture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <type_traits>

#include "render/render_internal.h"

static_assert(std::is_same_v<GLuint, unsigned>);

// Widest history kept: 16384 pixels, beyond any screen made today.
static constexpr int kMaxHistorySide = 16384;

// The picture's state, in one block.
static struct {
  // The path of this context (render.h).
  PicturePath path = PicturePath::kKeptPicture;
  bool pathDecided = false;   // a front end has chosen: later calls change nothing
  bool keepAfterPresent = false;  // this frame's picture is kept once it is on screen

  // The kept picture (the kept texture path).
  KeptPicture kept = {0, 0, 0, 0, 0, false};

  // In place: the buffer holds the picture, so all that is kept here is
  // whether the next frame starts from a flat level instead (after a reset,
  // or setPictureLevel).
  bool inPlaceSized = false;  // the viewport has both sides above 0: there is a picture to start
  bool startsFlat = false;    // the next frame starts from flatLevel in every channel of every pixel
  uint8_t flatLevel = 0;
  bool unswapped = false;     // in place on a surface no swap paces: frames in flight are bounded

  // Frames in flight on an unswapped surface (endFrame says why).
  UnswappedWait unswappedWait = UnswappedWait::kFrameBeforeLast;
  PFNGLFENCESYNCPROC fenceSync = nullptr;
  PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
  PFNGLDELETESYNCPROC deleteSync = nullptr;
  GLsync lastFrameFence = nullptr;  // set at the end of the last frame where there are fences
  bool lastFrameInFlight = false;   // the last frame on the unswapped surface is not waited for yet
  bool lastHalfwayBehind = false;   // the last halfway wait found the frame before it unfinished

  // The offscreen picture: an 8-bit framebuffer object, or 0 where frames go to the window.
  GLuint framebuffer = 0;
  GLuint colour = 0;
  int offscreenWidth = 0, offscreenHeight = 0;
} picture;

// The framebuffer-object entry points, looked up by startOffscreenPicture.
static struct {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
} fbo;

const KeptPicture& keptPicture() { return picture.kept; }

// --- GL helpers shared with the drawer.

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

int powerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

void pushTightUnpack() {
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

// (The default minifying filter wants mipmaps.)
void sampleTexelsAsPixels() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

void enterDeviceCoordinates() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
}

void leaveDeviceCoordinates() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void drawDeviceQuad(float r, float g, float b, float a) {
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  glVertex3f(-1.0f, -1.0f, 0.0f);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glVertex3f(1.0f, 1.0f, 0.0f);
  glVertex3f(-1.0f, 1.0f, 0.0f);
  glEnd();
}

// Texel i spans [i, i+1)/texSide, so with texture coordinates running
// 0..side/texSide the centre of pixel i samples at (i + 0.5)/texSide, the
// centre of texel i.
void drawTexturedDeviceQuad(float s, float t, bool flipped) {
  float bottom = flipped ? t : 0.0f, top = flipped ? 0.0f : t;
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, bottom);
  glVertex3f(-1.0f, -1.0f, 0.0f);
  glTexCoord2f(s, bottom);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glTexCoord2f(s, top);
  glVertex3f(1.0f, 1.0f, 0.0f);
  glTexCoord2f(0.0f, top);
  glVertex3f(-1.0f, 1.0f, 0.0f);
  glEnd();
}

// --- Resets and flat levels.

// In place, a reset needs nothing but a note: the next frame starts from
// black. A side of 0 or less has no picture: frames draw over whatever the
// buffer holds, as the kept picture does without history.
static void startInPlacePicture(int width, int height) {
  picture.inPlaceSized = width > 0 && height > 0;
  picture.startsFlat = picture.inPlaceSized;
  picture.flatLevel = 0;
  picture.keepAfterPresent = false;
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

void setGlPictureLevel(uint8_t level) {
  if (picture.path == PicturePath::kInPlace) {
    if (!picture.inPlaceSized) return;
    picture.keepAfterPresent = false;
    picture.startsFlat = true;
    picture.flatLevel = level;
    return;
  }
  KeptPicture& kept = picture.kept;
  if (kept.width == 0) return;
  picture.keepAfterPresent = false;
  kept.black = level == 0;
  glBindTexture(GL_TEXTURE_2D, kept.texture);
  fillTexture(level, kept.texWidth, kept.texHeight);
}

void resetTrails(int width, int height, bool anyTextureSize) {
  KeptPicture& kept = picture.kept;
  kept.width = kept.height = 0;
  if (width <= 0 || height <= 0) return;
  int texWidth = anyTextureSize ? width : powerOfTwoAtLeast(width);
  int texHeight = anyTextureSize ? height : powerOfTwoAtLeast(height);
  // A window beyond what the driver can texture keeps no history rather
  // than drawing an incomplete texture (a flat colour) over every frame.
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  if (maxSide > kMaxHistorySide) maxSide = kMaxHistorySide;
  if (texWidth > maxSide || texHeight > maxSide) return;

  if (kept.texture == 0) glGenTextures(1, &kept.texture);
  glBindTexture(GL_TEXTURE_2D, kept.texture);
  // Its texels are not uploaded: until a picture is kept, frames start from
  // black without reading it (black), a kept picture covers every texel that
  // the draw-back samples, and the padding of a power-of-two texture is never
  // sampled. Its storage is made again only when its size changes: a driver
  // may keep every storage it was given until the texture goes.
  if (texWidth != kept.texWidth || texHeight != kept.texHeight) {
    sampleTexelsAsPixels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, texWidth, texHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  }
  kept = {kept.texture, width, height, texWidth, texHeight, true};
  picture.keepAfterPresent = false;
}

void resetPicture(int width, int height) {
  // The kept picture has the old size (and after the full-screen switch the
  // buffer holds nothing useful): the next frame starts from black.
  if (picture.path == PicturePath::kInPlace) startInPlacePicture(width, height);
  else resetTrails(width, height, driverTakesAnyTextureSize());
}

// --- The steps of a frame around the points.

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

// Texturing is on only for the draw-back and blending off: every pixel
// becomes its texel exactly, whatever the buffer held before.
void restorePicture() {
  if (picture.path == PicturePath::kInPlace) {
    // The flat picture's alpha of 1 stays: no later drawing writes alpha.
    if (picture.startsFlat) drawFlatPicture(picture.flatLevel);
    return;
  }
  const KeptPicture& kept = picture.kept;
  if (kept.width == 0) {
    // Nothing to draw back: the colour stays as it is, but the alpha goes to 1
    // as it does when a picture is drawn back.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return;
  }
  if (kept.black) {
    // Nothing kept yet: black over every pixel, drawn in the fade's own state
    // (alpha 1 keeps none of the old picture), so that the first frame needs
    // neither the texture nor a drawing state of its own.
    drawFlatPicture(0);
    return;
  }
  enterDeviceCoordinates();
  glDisable(GL_BLEND);
  // GL_REPLACE on an RGB texture takes the colour from the texel but the
  // alpha from the current colour (the last point's, otherwise): alpha 1.
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBindTexture(GL_TEXTURE_2D, kept.texture);
  glEnable(GL_TEXTURE_2D);
  drawTexturedDeviceQuad(static_cast<float>(kept.width) / static_cast<float>(kept.texWidth),
                         static_cast<float>(kept.height) / static_cast<float>(kept.texHeight));
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  leaveDeviceCoordinates();
}

void keepPicture() {
  picture.keepAfterPresent = false;
  if (picture.path == PicturePath::kInPlace) {
    // The buffer already holds the picture the next frame starts from.
    picture.startsFlat = false;
    return;
  }
  KeptPicture& kept = picture.kept;
  if (kept.width == 0) return;
  // From the buffer this frame was drawn into (the back buffer of a
  // double-buffered window), before the swap makes its content undefined.
  GLint drawBuffer = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  glReadBuffer(static_cast<GLenum>(drawBuffer));
  glBindTexture(GL_TEXTURE_2D, kept.texture);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kept.width, kept.height);
  kept.black = false;
}

bool frameStartsFromReset() {
  // A single-buffered surface is not swapped: its frame is kept as usual.
  bool fromBlack = picture.path == PicturePath::kInPlace ? picture.startsFlat : picture.kept.black && picture.kept.width != 0;
  GLboolean doubleBuffered = GL_FALSE;
  if (fromBlack) glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  return doubleBuffered != GL_FALSE;
}

void keepAfterPresenting() { picture.keepAfterPresent = true; }

bool takeKeepAfterPresent() {
  bool keep = picture.keepAfterPresent;
  picture.keepAfterPresent = false;
  return keep;
}

// --- Frames on a surface no swap paces.

// Nothing else waits for the driver there (on the kept path the copy does;
// elsewhere the swap): without a wait a driver that bins whole frames
// (llvmpipe) queues frame after frame of 400,000 points, and the still tool
// grew to 2 GB resident at 320x180. Waiting for each frame (glFinish) bounds
// that but drains the pipeline: the next frame's stepping and submitting no
// longer overlap this one's rasterising, and a 1280x720 still took twice as
// long. Instead each frame ends with a fence, and the next one waits for it
// halfway through its points: the driver rasterises one frame while the next
// is stepped and half of it submitted, and holds at most one frame and a half
// (a whole second frame in flight, waited for at its end, was 73 MiB more at
// the peak than a single frame at 320x180; so was a glFinish every other
// frame). A driver without fences (GL_ARB_sync, core in 3.2) gets a glFinish
// at the same point instead, which also waits for the first half of the frame.
void setUnswappedWait(UnswappedWait wait) { picture.unswappedWait = wait; }

// The sync entry points, where the context has them; all three or none.
static void lookUpFences(GlFunctionLookup lookup) {
  picture.fenceSync = nullptr;
  picture.clientWaitSync = nullptr;
  picture.deleteSync = nullptr;
  if (lookup == nullptr || picture.unswappedWait != UnswappedWait::kFrameBeforeLast || !driverOffers(4, "GL_ARB_sync"))
    return;
  auto fence = reinterpret_cast<PFNGLFENCESYNCPROC>(lookup("glFenceSync"));
  auto wait = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(lookup("glClientWaitSync"));
  auto remove = reinterpret_cast<PFNGLDELETESYNCPROC>(lookup("glDeleteSync"));
  if (fence == nullptr || wait == nullptr || remove == nullptr) return;
  picture.fenceSync = fence;
  picture.clientWaitSync = wait;
  picture.deleteSync = remove;
}

static void forgetLastFrame() {
  if (picture.lastFrameFence != nullptr && picture.deleteSync != nullptr) picture.deleteSync(picture.lastFrameFence);
  picture.lastFrameFence = nullptr;
  picture.lastFrameInFlight = false;
}

bool frameBeforeInFlight() { return picture.lastFrameInFlight; }

// Returns once the last frame is finished. A second at a time, for ever: a
// frame always finishes; a failed wait (a lost context) falls back on a
// finish, as does a driver without fences.
void waitForFrameBefore() {
  static constexpr GLuint64 kSecondNs = 1000000000u;
  GLenum result = GL_WAIT_FAILED;
  if (picture.lastFrameFence != nullptr) {
    result = GL_TIMEOUT_EXPIRED;
    while (result == GL_TIMEOUT_EXPIRED) result = picture.clientWaitSync(picture.lastFrameFence, 0, kSecondNs);
  }
  if (result == GL_WAIT_FAILED) glFinish();
  forgetLastFrame();
}

// Whether the driver is still drawing the last frame; false where there is
// no fence to ask.
static bool lastFrameUnfinished() {
  return picture.lastFrameFence != nullptr &&
         picture.clientWaitSync(picture.lastFrameFence, 0, 0) == GL_TIMEOUT_EXPIRED;
}

// Where the driver is still drawing the frame before, or was at the last
// halfway, the half of this frame submitted so far is flushed first, so that
// it is drawn while the second half is submitted: otherwise the driver, once
// done with the frame before, sits idle until this frame's end (a still a day
// in on three CPUs with three llvmpipe threads took 1.18-1.28 times as long
// as with no wait at all, 1.02-1.04 with the flush). A flush holds no more in
// flight: that half is queued either way, and is drawn and freed sooner.
// Where the driver keeps up nothing is flushed: llvmpipe bins the rest of a
// flushed frame into a scene of its own, which cost the calling thread 2-7 ms
// more a frame (3 to 15 threads). The last halfway counts too because after
// a flushed frame only its second half is left to draw, often done by the
// next halfway, and deciding on that alone dropped the flush every other
// frame.
void waitHalfway() {
  bool behind = lastFrameUnfinished();
  if (behind || picture.lastHalfwayBehind) glFlush();
  picture.lastHalfwayBehind = behind;
  waitForFrameBefore();
}

void endFrame() {
  if (!picture.unswapped || picture.unswappedWait == UnswappedWait::kNone) {
    glFlush();
    return;
  }
  if (picture.unswappedWait == UnswappedWait::kEveryFrame) {
    glFinish();
    return;
  }
  if (picture.lastFrameInFlight) waitForFrameBefore();  // only where no points were drawn to wait halfway
  if (picture.fenceSync != nullptr) picture.lastFrameFence = picture.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();  // rasterising starts now, while the next frame is stepped
  picture.lastFrameInFlight = true;
}

// --- Choosing the path.

PicturePath picturePath() { return picture.path; }

void setPicturePath(PicturePath chosen) {
  picture.path = chosen;
  picture.pathDecided = false;
  forgetLastFrame();
  picture.lastHalfwayBehind = false;
  picture.unswapped = false;
  picture.keepAfterPresent = false;
  picture.startsFlat = false;
  picture.inPlaceSized = false;
  if (chosen == PicturePath::kKeptPicture) return;
  // Nothing of the kept picture is needed any more: its texture and its size go.
  if (picture.kept.texture != 0) glDeleteTextures(1, &picture.kept.texture);
  picture.kept = {0, 0, 0, 0, 0, false};
}

// Switches to drawing in place on the viewport that is set, starting from black.
static void enterInPlace() {
  setPicturePath(PicturePath::kInPlace);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  startInPlacePicture(viewport[2], viewport[3]);
}

void drawInPlaceOnUnswappedSurface(GlFunctionLookup lookup) {
  if (picture.pathDecided) return;
  enterInPlace();
  picture.unswapped = true;
  lookUpFences(lookup);
  picture.pathDecided = true;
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
  if (picture.pathDecided) return picture.path == PicturePath::kInPlace;
  picture.pathDecided = true;
  if (!swapCopies || !swapKeepsBackBuffer(swap)) return false;
  enterInPlace();
  picture.pathDecided = true;
  return true;
}

// --- The offscreen picture: frames drawn into an 8-bit RGB framebuffer
// object where the window's own colour buffer has too few bits (render.h).

bool drawBufferHoldsEightBits() {
  GLint red = 0, green = 0, blue = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  glGetIntegerv(GL_BLUE_BITS, &blue);
  return red >= 8 && green >= 8 && blue >= 8;
}

template <typename Function>
static bool look(GlFunctionLookup lookup, const char* name, Function& function) {
  function = reinterpret_cast<Function>(lookup(name));
  return function != nullptr;
}

bool startOffscreenPicture(GlFunctionLookup lookup) {
  if (!driverOffers(3, "GL_ARB_framebuffer_object")) return false;
  if (!look(lookup, "glGenFramebuffers", fbo.genFramebuffers) || !look(lookup, "glBindFramebuffer", fbo.bindFramebuffer) ||
      !look(lookup, "glGenRenderbuffers", fbo.genRenderbuffers) ||
      !look(lookup, "glBindRenderbuffer", fbo.bindRenderbuffer) ||
      !look(lookup, "glRenderbufferStorage", fbo.renderbufferStorage) ||
      !look(lookup, "glFramebufferRenderbuffer", fbo.framebufferRenderbuffer) ||
      !look(lookup, "glBlitFramebuffer", fbo.blitFramebuffer))
    return false;
  fbo.genFramebuffers(1, &picture.framebuffer);
  fbo.genRenderbuffers(1, &picture.colour);
  fbo.bindFramebuffer(GL_FRAMEBUFFER, picture.framebuffer);
  fbo.bindRenderbuffer(GL_RENDERBUFFER, picture.colour);
  fbo.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, picture.colour);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  resizeOffscreenPicture(viewport[2], viewport[3]);
  return true;
}

void resizeOffscreenPicture(int width, int height) {
  if (picture.framebuffer == 0) return;
  picture.offscreenWidth = width > 0 ? width : 1;
  picture.offscreenHeight = height > 0 ? height : 1;
  fbo.bindRenderbuffer(GL_RENDERBUFFER, picture.colour);
  fbo.renderbufferStorage(GL_RENDERBUFFER, GL_RGB8, picture.offscreenWidth, picture.offscreenHeight);
  // A new renderbuffer holds anything; the picture restarts from black, as
  // it does in the window after a resize.
  fbo.bindFramebuffer(GL_FRAMEBUFFER, picture.framebuffer);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void presentOffscreenPicture() {
  if (picture.framebuffer == 0) return;
  fbo.bindFramebuffer(GL_READ_FRAMEBUFFER, picture.framebuffer);
  fbo.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDrawBuffer(GL_BACK);
  fbo.blitFramebuffer(0, 0, picture.offscreenWidth, picture.offscreenHeight, 0, 0, picture.offscreenWidth,
                      picture.offscreenHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  fbo.bindFramebuffer(GL_FRAMEBUFFER, picture.framebuffer);
}
