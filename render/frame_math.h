#pragma once
// What a frame is, apart from any API: the drawable's shape (its size, its
// monitors, the scale of its points, the screen it stands for), the plan of
// its points, the spline weights of the four drawn keys, the points' blended
// positions, the fade's alpha, the camera's matrices and the gathered light
// of points below a pixel. Every drawer draws from these (the OpenGL 1.1 one,
// the WebGL one and the CPU one), so that they place the same points with
// the same bits. No GL here.
// Reads phase, keySlot, keyRadii, pointDirs, pointColors, smoothedFrameTime,
// eye and lookTarget (stores/stores.h); writes only what its callers hand it.

#include <cstddef>
#include <cstdint>

#include "render/render.h"
#include "stores/stores.h"

inline constexpr int kMaxOverlayText = 24;  // characters of the overlay's line; the rest are dropped

// The drawable a frame is drawn on, as the front end last described it
// (render.h's setPointScale, setPictureStandsFor, setViewportLayout).
inline constexpr int kMaxGatheredPixels = 512 * 512;  // the largest viewport whose sub-pixel points are gathered
struct FrameShape {
  int width = 0, height = 0;         // pixels; 0 before the first layout
  MonitorArea monitors[kMaxMonitors] = {};  // clipped to the drawable, top-left origin
  int monitorCount = 0;              // at least 1 once laid out; 0 before
  float pointScale = 1.0f;           // display pixels per designed pixel (setPointScale), > 0
  int standsForWidth = 0;            // the screen the drawable stands for; 0 × 0: the drawable itself
  int standsForHeight = 0;
  int gatheredPixelLimit = kMaxGatheredPixels;  // 0 .. kMaxGatheredPixels; the tests lower it
  char overlay[kMaxOverlayText + 1] = {};  // the line drawn over every frame (setOverlayText); empty: none
};

// How a frame's points are drawn on a viewport of a drawable (render.h's
// setPictureStandsFor says why): points of size pixels across, each at
// weight times the design's alpha, share of every 2^16 points in index
// order; or, where coverage > 0, not drawn at all but their light gathered
// (gatherLight), each covering that share of a pixel.
struct PointPlan {
  float size;        // pixels across a drawn point
  float weight;      // the alpha of a drawn point, times the design's
  uint32_t share;    // points drawn per 2^16 points, in index order
  float coverage;    // where the light is gathered: the share of a pixel a point covers, (p·f)²; 0 where points are drawn
};
inline constexpr uint32_t kWholeShare = 65536;
// The plan for a width × height viewport of the drawable whose points are
// of scale (setPointScale's, or a monitor's own).
PointPlan planPoints(const FrameShape& shape, int width, int height, float scale);
// Whether point j (0-based) is among a share of every 2^16 points: a
// whole-number accumulator gains the share at every point, and a point is
// drawn where it reaches a whole one (the same points on every platform).
inline bool pointInShare(int j, uint32_t share) {
  uint64_t before = static_cast<uint64_t>(j) * share, after = before + share;
  return (after >> 16) != (before >> 16);
}

// Uniform Catmull–Rom weights of the four drawn keys, oldest first, for the
// current phase: (0, 1, 0, 0) at phase 0, reaching the third key at 1200.
void splineWeights(float w[4]);

// The four key slots a frame blends, oldest first (keySlot, keySlot + 1, ...
// mod 5); the fifth is the one being built and is never drawn.
void drawnKeys(const float* slots[4]);

// Points are blended a chunk at a time: out[k] is point first + k at the
// radius s0·w0 + s1·w1 + s3·w3 + s2·w2 (summed in that order) along its
// direction, for k in 0 .. kBlendChunk − 1. A negative radius puts the point
// on the far side of the centre.
inline constexpr int kBlendChunk = 800;
static_assert(kPointCount % kBlendChunk == 0);
void blendChunk(Float3* out, int first, const float* const slots[4], const float w[4]);
// Point j alone, the same bits as blendChunk gives it.
Float3 blendPoint(int j, const float* const slots[4], const float w[4]);

// The light of a frame's points in a width × height viewport, for points
// below a pixel (render.cpp says where and why), in levels (8 bits a
// channel, rows from the bottom as in GL). Each point, blended as
// blendChunk blends it with the slots and weights given, is taken to clip
// coordinates by viewProjection (column-major: GL's projection times its
// model-view) and, unless GL would clip it (its centre outside the view
// volume), adds its colour times its alpha times coverage (the share of a
// pixel it covers) to the pixel holding its centre; more exactly, to the
// cell holding it, each pixel cut into gatherSubdivision × as many cells
// (cells of about a point's size), each cell's light held to cap (a
// channel's light per frame that keeps a screen pixel white: the fade's
// alpha, or more where there is no fade) and the pixel the mean of its
// cells, rounded once; cells holds cellCapacity entries. In floating point
// throughout: the same bits on every platform.
void gatherLight(const float viewProjection[16], float coverage, float cap, const float* const slots[4],
                 const float w[4], int width, int height, float (*cells)[3], int cellCapacity, uint8_t (*levels)[3]);
// The stores a frame's light is gathered in, one for the process: cells of
// up to half a pixel's side at the largest gathered viewport, and the levels
// of its pixels, rows from the bottom as gatherLight writes them.
inline constexpr int kMaxGatheredCells = 4 * kMaxGatheredPixels;
struct GatheredLight {
  float cells[kMaxGatheredCells][3];      // per cell, 0..1 a channel a frame
  uint8_t levels[kMaxGatheredPixels][3];  // per pixel, rounded to 8 bits
};
GatheredLight& gatheredLight();
// The cells a pixel is cut into across (and up): 1 / √coverage rounded,
// at least 1, and no more than pixels × side² ≤ cellCapacity allows.
int gatherSubdivision(float coverage, int pixels, int cellCapacity);

// The fade's opacity for the current smoothedFrameTime f: 1 − exp(−f/0.03),
// so the old picture keeps exp(−f/0.03) of its light, a 30 ms time constant
// whatever the frame rate. 0 before the first frame time is known.
float fadeAlpha();

// Column-major 4 × 4 matrices (m[column * 4 + row]), computed in double as
// gluLookAt and gluPerspective compute theirs and rounded to float, for an
// API that takes its matrices from the caller.
// The view from eye toward lookTarget with y up.
void viewMatrix(float m[16]);
// The projection of a width × height drawable: 60° vertical field of view,
// near 0.1 (the float 0.1f), far 40. A side of 0 or less counts as 1 pixel.
void projectionMatrix(int width, int height, float m[16]);

// The projection of a width × height viewport of the drawable: its own
// aspect, or, where the drawable stands for a screen, that screen's.
void shapeProjectionMatrix(const FrameShape& shape, int width, int height, float m[16]);
// projection × view, column-major, multiplied in float in GL's order: what
// takes a point to clip coordinates.
void multiplyMatrices(const float projection[16], const float view[16], float m[16]);

// A line of text drawn small in the bottom-left corner of every monitor of a
// frame (the frame rate, render.h's setOverlayText), never kept in the
// picture: glyphs of 5 × 7 cells, each cell a square of cell pixels, white.
// The rectangles of its lit cells on a monitor, in the drawable's pixels
// (top-left origin, cut to the monitor), at most capacity of them; returns
// how many. Characters without a glyph are spaces.
struct OverlayRect {
  int x, y, width, height;
};
int overlayCellSize(float pointScale);      // 2 pixels at scale 1, whole pixels, 1 to 8
int overlayRects(const char* text, const MonitorArea& monitor, int cell, OverlayRect* out, int capacity);
// The rectangle the line covers on the monitor (cut to it): what a drawer
// saves before drawing it and puts back before the next frame, where the
// picture is kept in the buffer it is drawn in. Width 0 where nothing shows.
OverlayRect overlayBounds(const char* text, const MonitorArea& monitor, int cell);
// The most the line covers on one monitor (24 glyphs of 6 × 7 cells at the
// largest cell, 8 pixels), as RGBA bytes: what a drawer saves under it; and
// the most rectangles overlayRects gives (every cell of every glyph lit).
inline constexpr size_t kMaxOverlayBytes = static_cast<size_t>(kMaxOverlayText * 6 * 8) * (7 * 8) * 4;
inline constexpr int kMaxOverlayRects = kMaxOverlayText * 5 * 7;

// The monitors of a width × height drawable (render.h's setViewportLayout)
// that keep pixels once clipped to it, at most kMaxMonitors, into out; none
// left is the drawable itself as one monitor (point scale 0: the drawable's).
// Returns how many. Sums in 64 bits: a host's wild rectangle must not
// overflow into a plausible one.
int clipMonitors(int width, int height, const MonitorArea* monitors, int count, MonitorArea out[kMaxMonitors]);
