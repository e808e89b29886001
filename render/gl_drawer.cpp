// The OpenGL 1.1 drawer of the desktops: the frame in fixed-function GL,
// immediate mode, GLU's matrices. Where its picture lives between frames is
// gl_picture.cpp's; what a frame is, frame_math.cpp's.

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "render/drawers.h"
#include "render/frame_math.h"
#include "render/gl_picture.h"
#include "render/render_internal.h"
#include "stores/stores.h"

// The drawer's state, in one block.
static struct {
  bool fixedStateSet = false;  // whether a context has had setFixedGlState, so glPointSize may be called
  // The texture a frame's gathered light is added to the picture from.
  GLuint gatheredTexture = 0;  // 0 until first gathered
  int gatheredTexWidth = 0, gatheredTexHeight = 0;  // its allocated size (≥ the viewport)
  // The texture the CPU drawer's pictures are shown from.
  GLuint cpuTexture = 0;  // 0 until the first picture
  int cpuTexWidth = 0, cpuTexHeight = 0;
  // Drawn in place, what was under the overlay's line of the last frame on
  // each monitor (GL rows from the bottom), put back before the next frame.
  OverlayRect underOverlay[kMaxMonitors] = {};
  int overlaid = 0;
} gl;

// What was under the overlay's line on each monitor (frame_math.h's
// kMaxOverlayBytes each).
static uint8_t savedUnderOverlay[kMaxMonitors][kMaxOverlayBytes];

void glSetFixedState(const FrameShape& shape) {
  glEnable(GL_BLEND);
  glPointSize(kPointSize * shape.pointScale);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  gl.fixedStateSet = true;
}

void glSetPointScale(const FrameShape& shape) {
  if (gl.fixedStateSet) glPointSize(kPointSize * shape.pointScale);
}

void glSetPictureStandsFor(const FrameShape& shape) {
  // Back to the drawable itself: the size setFixedGlState gives, as before.
  if (shape.standsForHeight == 0 && gl.fixedStateSet) glPointSize(kPointSize * shape.pointScale);
}

// The 60° perspective of a width × height area into the projection matrix
// (a drawable standing for a screen takes that screen's aspect). A side of 0
// (a minimised window, a host that reports nothing) would make the aspect 0
// or infinite and the matrix non-finite; count it as 1 pixel.
static void loadPerspective(const FrameShape& shape, int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  float w = static_cast<float>(width > 0 ? width : 1);
  float h = static_cast<float>(height > 0 ? height : 1);
  float aspect = shape.standsForHeight > 0
                     ? static_cast<float>(shape.standsForWidth) / static_cast<float>(shape.standsForHeight)
                     : w / h;
  gluPerspective(60.0, aspect, static_cast<double>(0.1f), 40.0);
}

void glSetViewportLayout(const FrameShape& shape) {
  gl.overlaid = 0;  // the picture starts again: nothing to put back
  glViewport(0, 0, shape.width, shape.height);
  loadPerspective(shape, shape.width, shape.height);
  resizeOffscreenPicture(shape.width, shape.height);
  resetPicture(shape.width, shape.height);
}

void glSetPictureLevel(uint8_t level) { setGlPictureLevel(level); }

// Darkens the whole picture by exp(−smoothedFrameTime/0.03): a 30 ms time
// constant whatever the frame rate. Drawn in device coordinates, with both
// matrices saved and restored around it.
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

// Points are blended a chunk at a time (frame_math.h) into a small buffer on
// the stack and then submitted, one colour call and one vertex call each.
// Between GL calls nothing stays in registers, so blending inline would
// reload the weights and the four slot pointers for every point.
static_assert((kPointCount / 2) % kBlendChunk == 0);  // the halfway wait falls between chunks

// Every point at its blended radius along its direction; a negative radius
// puts it on the far side of the centre. The slot after these four is the
// one being built and is never drawn.
static void drawEveryPoint(const float* const slots[4], const float w[4]) {
  Float3 positions[kBlendChunk];
  glBegin(GL_POINTS);
  for (int first = 0; first < kPointCount; first += kBlendChunk) {
    if (first == kPointCount / 2 && frameBeforeInFlight()) {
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

// Only the plan's share of the points, each at its weight (pointInShare's
// points): only the drawn points are blended; from one drawn point the
// accumulator's remainder tells how many points on the next is.
static void drawShareOfPoints(const PointPlan& plan, const float* const slots[4], const float w[4]) {
  uint32_t owed = 0;  // share accumulated toward the next drawn point, in 2^-16 of a point
  bool waited = !frameBeforeInFlight();  // else once, before the first drawn point of the second half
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
  multiplyMatrices(projection, model, m);
}

// The gathered light added to the picture: uploaded to its texture (sized
// as the kept picture's is) and drawn in one quad over the viewport, each
// pixel its own texel, in the points' additive blend (GL_REPLACE takes the
// alpha of 1 from the current colour).
static void addGatheredLight(int width, int height) {
  bool anySize = driverTakesAnyTextureSize();
  int texWidth = anySize ? width : powerOfTwoAtLeast(width);
  int texHeight = anySize ? height : powerOfTwoAtLeast(height);
  if (gl.gatheredTexture == 0) glGenTextures(1, &gl.gatheredTexture);
  glBindTexture(GL_TEXTURE_2D, gl.gatheredTexture);
  if (texWidth != gl.gatheredTexWidth || texHeight != gl.gatheredTexHeight) {
    sampleTexelsAsPixels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, texWidth, texHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    gl.gatheredTexWidth = texWidth;
    gl.gatheredTexHeight = texHeight;
  }
  pushTightUnpack();
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, gatheredLight().levels);
  glPopClientAttrib();
  enterDeviceCoordinates();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
  drawTexturedDeviceQuad(static_cast<float>(width) / static_cast<float>(texWidth),
                         static_cast<float>(height) / static_cast<float>(texHeight));
  glDisable(GL_TEXTURE_2D);
  leaveDeviceCoordinates();
}

// The points on the viewport that is set, at the scale given, as the plan says.
static void drawPoints(const FrameShape& shape, float scale) {
  float w[4];
  splineWeights(w);
  const float* slots[4];
  drawnKeys(slots);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  PointPlan plan = planPoints(shape, viewport[2], viewport[3], scale);
  if (shape.standsForHeight != 0) glPointSize(plan.size);
  if (plan.coverage > 0.0f) {
    float viewProjection[16];
    readViewProjection(viewProjection);
    float fade = fadeAlpha();  // 0 before the frame time is known: no fade, nothing held
    GatheredLight& light = gatheredLight();
    gatherLight(viewProjection, plan.coverage, fade > 0.0f ? fade : 1.0e30f, slots, w, viewport[2], viewport[3],
                light.cells, kMaxGatheredCells, light.levels);
    addGatheredLight(viewport[2], viewport[3]);
  } else if (plan.share == kWholeShare && plan.weight == 1.0f) {
    drawEveryPoint(slots, w);
  } else {
    drawShareOfPoints(plan, slots, w);
  }
}

// The points on one monitor: its viewport, and a scissor of the same
// rectangle, as GL lets a point whose centre is inside the viewport cover
// pixels up to half its size beyond it (Mesa's llvmpipe draws them there); a
// projection of the monitor's own aspect; its point size. GL counts rows
// from the bottom.
static void drawOnMonitor(const FrameShape& shape, const MonitorArea& monitor) {
  int bottom = shape.height - monitor.y - monitor.height;
  float scale = monitor.pointScale > 0.0f ? monitor.pointScale : shape.pointScale;
  glViewport(monitor.x, bottom, monitor.width, monitor.height);
  glScissor(monitor.x, bottom, monitor.width, monitor.height);
  loadPerspective(shape, monitor.width, monitor.height);
  glPointSize(kPointSize * scale);
  placeCamera();
  drawPoints(shape, scale);
}

// One world, one camera: every monitor shows the same points. The viewport,
// the projection and the point size are the drawable's again afterwards
// (one monitor covering it changes none of them, and draws exactly the
// pixels of a frame with no layout).
static void drawOnEveryMonitor(const FrameShape& shape) {
  if (shape.monitorCount == 0) {
    placeCamera();
    drawPoints(shape, shape.pointScale);
    return;
  }
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glEnable(GL_SCISSOR_TEST);
  for (int i = 0; i < shape.monitorCount; ++i) drawOnMonitor(shape, shape.monitors[i]);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, shape.width, shape.height);
  // (A drawable standing for a screen keeps the size its points were planned at.)
  if (shape.standsForHeight == 0) glPointSize(kPointSize * shape.pointScale);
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
static void drawFrame(const FrameShape& shape) {
  restorePicture();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  fadePicture();
  drawOnEveryMonitor(shape);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// A rectangle of the drawable (top-left origin) as GL's window rows.
static int glRow(const FrameShape& shape, const OverlayRect& r) { return shape.height - r.y - r.height; }

// In place, the pixels under the overlay's line go back before the frame is
// drawn (the kept picture never holds the line: it is drawn after the keep).
static void putBackUnderOverlay(const FrameShape& shape) {
  if (gl.overlaid == 0) return;
  enterDeviceCoordinates();
  glDisable(GL_BLEND);
  pushTightUnpack();
  for (int i = 0; i < gl.overlaid; ++i) {
    const OverlayRect& r = gl.underOverlay[i];
    glRasterPos2f(2.0f * static_cast<float>(r.x) / static_cast<float>(shape.width) - 1.0f,
                  2.0f * static_cast<float>(glRow(shape, r)) / static_cast<float>(shape.height) - 1.0f);
    glDrawPixels(r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, savedUnderOverlay[i]);
  }
  glPopClientAttrib();
  glEnable(GL_BLEND);
  leaveDeviceCoordinates();
  gl.overlaid = 0;
}

// The overlay's line over the frame, white, blending off; drawn in place,
// what was under it is saved first.
static void drawOverlay(const FrameShape& shape) {
  if (shape.overlay[0] == '\0' || shape.monitorCount == 0 || shape.width <= 0 || shape.height <= 0) return;
  bool inPlace = picturePath() == PicturePath::kInPlace;
  static OverlayRect rects[kMaxOverlayRects];
  enterDeviceCoordinates();
  glDisable(GL_BLEND);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  float sx = 2.0f / static_cast<float>(shape.width), sy = 2.0f / static_cast<float>(shape.height);
  for (int i = 0; i < shape.monitorCount; ++i) {
    const MonitorArea& monitor = shape.monitors[i];
    int cell = overlayCellSize(monitor.pointScale > 0.0f ? monitor.pointScale : shape.pointScale);
    if (inPlace) {
      OverlayRect bounds = overlayBounds(shape.overlay, monitor, cell);
      if (bounds.width == 0) continue;
      glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      glReadPixels(bounds.x, glRow(shape, bounds), bounds.width, bounds.height, GL_RGBA, GL_UNSIGNED_BYTE,
                   savedUnderOverlay[gl.overlaid]);
      glPopClientAttrib();
      gl.underOverlay[gl.overlaid++] = bounds;
    }
    int count = overlayRects(shape.overlay, monitor, cell, rects, static_cast<int>(sizeof rects / sizeof rects[0]));
    glBegin(GL_QUADS);
    for (int k = 0; k < count; ++k) {
      const OverlayRect& r = rects[k];
      float x0 = static_cast<float>(r.x) * sx - 1.0f, x1 = static_cast<float>(r.x + r.width) * sx - 1.0f;
      float y0 = 1.0f - static_cast<float>(r.y + r.height) * sy, y1 = 1.0f - static_cast<float>(r.y) * sy;
      glVertex2f(x0, y0);
      glVertex2f(x1, y0);
      glVertex2f(x1, y1);
      glVertex2f(x0, y1);
    }
    glEnd();
  }
  glEnable(GL_BLEND);
  leaveDeviceCoordinates();
}

void glRenderFrame(const FrameShape& shape) {
  putBackUnderOverlay(shape);
  drawFrame(shape);
  keepPicture();
  drawOverlay(shape);
  endFrame();
}

void glRenderFrameToPresent(const FrameShape& shape) {
  if (!frameStartsFromReset()) {
    glRenderFrame(shape);
    return;
  }
  putBackUnderOverlay(shape);
  drawFrame(shape);
  keepAfterPresenting();
  drawOverlay(shape);
  glFlush();
}

void glKeepPresentedPicture(const FrameShape& shape) {
  if (!takeKeepAfterPresent()) return;
  // After a swap the back buffer holds nothing dependable, and on some
  // drivers the front buffer cannot be read back either (Mesa's software
  // path keeps a stale copy of it). Nothing has changed since the frame was
  // drawn, so it is drawn again, the same calls on the same stores giving
  // the same pixels, and kept from there.
  glRenderFrame(shape);
  // In place nothing here waits for the driver (the copy does, on the kept
  // path): without a wait, a driver that bins whole frames (llvmpipe) would
  // hold this frame's 400,000 points and the next frame's at once, some 30 MB
  // more at the peak, where every other frame's swap has waited for it.
  if (picturePath() == PicturePath::kInPlace) glFinish();
}

// The picture's rows run from the top, GL's from the bottom: the quad takes
// texel row 0 to the top of the viewport. GL_BGRA is GL 1.2's (and Windows'
// GL 1.1 has it as GL_BGRA_EXT, the same value); blending is off, so every
// pixel becomes its texel, and the alpha of 255 makes the drawable opaque.
void glShowCpuPicture(const CpuPicture& picture) {
  if (picture.pixels == nullptr) return;
  bool anySize = driverTakesAnyTextureSize();
  int texWidth = anySize ? picture.width : powerOfTwoAtLeast(picture.width);
  int texHeight = anySize ? picture.height : powerOfTwoAtLeast(picture.height);
  if (gl.cpuTexture == 0) glGenTextures(1, &gl.cpuTexture);
  glBindTexture(GL_TEXTURE_2D, gl.cpuTexture);
  if (texWidth != gl.cpuTexWidth || texHeight != gl.cpuTexHeight) {
    sampleTexelsAsPixels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texWidth, texHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.cpuTexWidth = texWidth;
    gl.cpuTexHeight = texHeight;
  }
  pushTightUnpack();
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_BGRA, GL_UNSIGNED_BYTE, picture.pixels);
  glPopClientAttrib();
  glViewport(0, 0, picture.width, picture.height);
  enterDeviceCoordinates();
  glDisable(GL_BLEND);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
  drawTexturedDeviceQuad(static_cast<float>(picture.width) / static_cast<float>(texWidth),
                         static_cast<float>(picture.height) / static_cast<float>(texHeight), true);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  leaveDeviceCoordinates();
  glFlush();
}

PixelOrder glPixelOrder() { return PixelOrder::kBgra; }
