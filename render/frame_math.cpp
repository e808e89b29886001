#include "render/frame_math.h"

#include <cmath>

#include "math/float3.h"

void splineWeights(float w[4]) {
  float t = static_cast<float>(phase) * 0.00083333335f;
  float t2 = t * t;
  float t3 = t2 * t;
  w[0] = t2 - 0.5f * t3 - 0.5f * t;
  w[1] = 1.5f * t3 - 2.5f * t2 + 1.0f;
  w[2] = 2.0f * t2 - 1.5f * t3 + 0.5f * t;
  w[3] = 0.5f * t3 - 0.5f * t2;
}

void drawnKeys(const float* slots[4]) {
  for (int k = 0; k < 4; ++k) slots[k] = keyRadii[(keySlot + k) % kKeySlotCount];
}

// Tight loops over a chunk that the compiler can vectorise, each lane doing
// the same single-precision sums in the same order, so the result is the same
// whichever way it is compiled (no contraction into fused multiply-adds).
void blendChunk(Float3* out, int first, const float* const slots[4], const float w[4]) {
  float r[kBlendChunk];
  const float* s0 = slots[0] + first;
  const float* s1 = slots[1] + first;
  const float* s2 = slots[2] + first;
  const float* s3 = slots[3] + first;
  for (int k = 0; k < kBlendChunk; ++k) r[k] = s0[k] * w[0] + s1[k] * w[1] + s3[k] * w[3] + s2[k] * w[2];
  const Float3* dirs = pointDirs + first;
  for (int k = 0; k < kBlendChunk; ++k) out[k] = dirs[k] * r[k];
}

Float3 blendPoint(int j, const float* const slots[4], const float w[4]) {
  float r = slots[0][j] * w[0] + slots[1][j] * w[1] + slots[3][j] * w[3] + slots[2][j] * w[2];
  return pointDirs[j] * r;
}

float fadeAlpha() {
  // −33.333336 is −1 divided by the single-precision 0.03.
  return 1.0f - static_cast<float>(std::exp(static_cast<double>(-33.333336f * smoothedFrameTime)));
}

static void normalise(double v[3]) {
  double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0) return;  // eye on the target: a degenerate view, as GLU leaves it
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

static void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// gluLookAt: f the unit vector toward the target, s = f × up made unit,
// u = s × f; the rows of the rotation are s, u and −f, followed by a
// translation by −eye.
void viewMatrix(float m[16]) {
  const double e[3] = {eye.x, eye.y, eye.z};
  double f[3] = {lookTarget.x - e[0], lookTarget.y - e[1], lookTarget.z - e[2]};
  const double up[3] = {0.0, 1.0, 0.0};
  normalise(f);
  double s[3], u[3];
  cross(f, up, s);
  normalise(s);
  cross(s, f, u);
  const double* rows[3] = {s, u, f};
  const double signs[3] = {1.0, 1.0, -1.0};
  for (int row = 0; row < 3; ++row) {
    double translation = 0.0;
    for (int column = 0; column < 3; ++column) {
      double value = signs[row] * rows[row][column];
      m[column * 4 + row] = static_cast<float>(value);
      translation -= value * e[column];
    }
    m[12 + row] = static_cast<float>(translation);
  }
  m[3] = m[7] = m[11] = 0.0f;
  m[15] = 1.0f;
}

// gluPerspective: with c = cot(fovy / 2), x scaled by c / aspect, y by c, and
// z and w mapped so that −near and −far land on −1 and 1 of the depth range.
static void perspectiveMatrix(float aspectRatio, float m[16]) {
  double aspect = static_cast<double>(aspectRatio);
  const double nearZ = static_cast<double>(0.1f), farZ = 40.0;
  const double half = 60.0 / 2.0 * 3.14159265358979323846 / 180.0;
  double c = std::cos(half) / std::sin(half);
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[0] = static_cast<float>(c / aspect);
  m[5] = static_cast<float>(c);
  m[10] = static_cast<float>((farZ + nearZ) / (nearZ - farZ));
  m[11] = -1.0f;
  m[14] = static_cast<float>(2.0 * farZ * nearZ / (nearZ - farZ));
}

// The aspect in single precision, as the OpenGL 1.1 drawer hands it to
// gluPerspective. A side of 0 (a minimised window, a host that reports
// nothing) would make it 0 or infinite and the matrix non-finite: 1 pixel.
static float aspectOf(int width, int height) {
  return static_cast<float>(width > 0 ? width : 1) / static_cast<float>(height > 0 ? height : 1);
}

void projectionMatrix(int width, int height, float m[16]) { perspectiveMatrix(aspectOf(width, height), m); }

void shapeProjectionMatrix(const FrameShape& shape, int width, int height, float m[16]) {
  // A drawable standing for a screen shows that screen's view, squeezed to its own shape.
  if (shape.standsForHeight > 0) perspectiveMatrix(aspectOf(shape.standsForWidth, shape.standsForHeight), m);
  else projectionMatrix(width, height, m);
}

void multiplyMatrices(const float projection[16], const float view[16], float m[16]) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      m[c * 4 + r] = projection[r] * view[c * 4] + projection[4 + r] * view[c * 4 + 1] +
                     projection[8 + r] * view[c * 4 + 2] + projection[12 + r] * view[c * 4 + 3];
}

// A drawable that stands for a larger (or smaller) screen shows that
// screen's view (its projection has the screen's shape) scaled to the
// drawable: a pixel of it spans 1/f² of the screen's pixels, with f² = its
// pixels / the screen's pixels. A point of p = 6 × scale screen pixels then
// covers (p·f)² of the drawable's pixels and should add its light there: the
// same weight over an area f² times the screen's, so every drawable pixel gets
// the light of the block of screen pixels it stands for, and the mean
// brightness, the saturated share and the composition are the screen's.
//
// Points of a pixel or more are drawn: d = ⌈p·f⌉ pixels wide (points are
// drawn a whole number of pixels wide), and only a share (p·f/d)² of them,
// every one at the design's weight: the points are in no order (their
// directions are drawn at random), so every n-th is a fair sample, and the
// light per pixel stays the screen's. Keeping each point's weight, rather
// than drawing all of them fainter, is what keeps the picture in 8 bits: a
// point adds 0.2–2.2 levels of 255 to a pixel, and a fainter one would add
// below half a level, which 8-bit blending rounds away.
//
// Points below a pixel (a preview pane) cannot be told apart, and drawing
// them costs what 400,000 points cost, whatever the pixels. There the light
// is gathered instead (gatherLight below, gathered_light.cpp says how and
// where it stops being exact). A gathered viewport is at most
// gatheredPixelLimit (a pane far larger than any settings dialog's); beyond
// it sub-pixel points are drawn as above at a share with more than the
// design's weight each: kNeededHits hits per pixel and frame, each carrying
// the light of a whole number of points.
static constexpr double kNeededHits = 2.25;  // point hits per pixel and frame a drawable of drawn sub-pixel points is given

PointPlan planPoints(const FrameShape& shape, int viewportWidth, int viewportHeight, float scale) {
  if (shape.standsForHeight == 0) return {kPointSize * scale, 1.0f, kWholeShare, 0.0f};
  double width = viewportWidth > 0 ? viewportWidth : 1, height = viewportHeight > 0 ? viewportHeight : 1;
  double f = std::sqrt(width * height / (static_cast<double>(shape.standsForWidth) * shape.standsForHeight));
  double across = static_cast<double>(kPointSize * scale) * f;  // p·f
  if (across < 1.0 && width * height <= shape.gatheredPixelLimit)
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

int clipMonitors(int width, int height, const MonitorArea* monitors, int count, MonitorArea out[kMaxMonitors]) {
  int kept = 0;
  for (int i = 0; monitors != nullptr && i < count && kept < kMaxMonitors; ++i) {
    const MonitorArea& m = monitors[i];
    long long left = m.x > 0 ? m.x : 0, top = m.y > 0 ? m.y : 0;
    long long right = static_cast<long long>(m.x) + m.width, bottom = static_cast<long long>(m.y) + m.height;
    if (right > width) right = width;
    if (bottom > height) bottom = height;
    if (right <= left || bottom <= top) continue;
    out[kept++] = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                   static_cast<int>(bottom - top), m.pointScale};
  }
  if (kept == 0) out[kept++] = {0, 0, width, height, 0.0f};
  return kept;
}

// --- The overlay's glyphs: 5 columns (bit 4 the leftmost) by 7 rows.
struct Glyph {
  char c;
  uint8_t rows[7];
};
static const Glyph kGlyphs[] = {
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}}, {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}}, {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}}, {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}}, {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}}, {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x0c}}, {'f', {0x06, 0x09, 0x08, 0x1c, 0x08, 0x08, 0x08}},
    {'p', {0x00, 0x00, 0x1e, 0x11, 0x1e, 0x10, 0x10}}, {'s', {0x00, 0x00, 0x0e, 0x10, 0x0e, 0x01, 0x1e}},
};
static constexpr int kGlyphColumns = 5, kGlyphRows = 7, kGlyphAdvance = 6;  // cells, with one between glyphs
static constexpr int kOverlayMargin = 3;                                     // cells from the monitor's corner

static const Glyph* glyphOf(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

int overlayCellSize(float pointScale) {
  int cell = static_cast<int>(std::lround(2.0f * pointScale));
  return cell < 1 ? 1 : cell > 8 ? 8 : cell;
}

static int overlayLength(const char* text) {
  int n = 0;
  while (text != nullptr && text[n] != '\0' && n < kMaxOverlayText) ++n;
  return n;
}

// A rectangle cut to the monitor; width 0 where nothing of it is left.
static OverlayRect cutToMonitor(OverlayRect r, const MonitorArea& m) {
  int x0 = r.x > m.x ? r.x : m.x, y0 = r.y > m.y ? r.y : m.y;
  int x1 = r.x + r.width < m.x + m.width ? r.x + r.width : m.x + m.width;
  int y1 = r.y + r.height < m.y + m.height ? r.y + r.height : m.y + m.height;
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

OverlayRect overlayBounds(const char* text, const MonitorArea& monitor, int cell) {
  int n = overlayLength(text);
  if (n == 0) return {0, 0, 0, 0};
  int left = monitor.x + kOverlayMargin * cell;
  int top = monitor.y + monitor.height - (kOverlayMargin + kGlyphRows) * cell;
  return cutToMonitor({left, top, (n * kGlyphAdvance - 1) * cell, kGlyphRows * cell}, monitor);
}

int overlayRects(const char* text, const MonitorArea& monitor, int cell, OverlayRect* out, int capacity) {
  int n = overlayLength(text), count = 0;
  int left = monitor.x + kOverlayMargin * cell;
  int top = monitor.y + monitor.height - (kOverlayMargin + kGlyphRows) * cell;
  for (int i = 0; i < n; ++i) {
    const Glyph* g = glyphOf(text[i]);
    if (g == nullptr) continue;
    for (int row = 0; row < kGlyphRows; ++row)
      for (int column = 0; column < kGlyphColumns; ++column) {
        if ((g->rows[row] >> (kGlyphColumns - 1 - column) & 1) == 0) continue;
        OverlayRect r = cutToMonitor(
            {left + (i * kGlyphAdvance + column) * cell, top + row * cell, cell, cell}, monitor);
        if (r.width > 0 && count < capacity) out[count++] = r;
      }
  }
  return count;
}
