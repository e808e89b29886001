#pragma once
// The numbers of a frame that no graphics API decides: the spline weights of
// the four drawn keys, the points' blended positions, the fade's alpha, the
// camera's matrices and the gathered light of points below a pixel. Both
// renderers draw from these, the OpenGL 1.1 one (render.cpp) and the WebGL
// one (webgl.cpp), so that they place the same points with the same bits.
// No GL here.
// Reads phase, keySlot, keyRadii, pointDirs, pointColors, smoothedFrameTime,
// eye and lookTarget (stores/stores.h); writes only what its callers hand it.

#include <cstdint>

#include "render/render.h"
#include "stores/stores.h"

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

// The monitors of a width × height drawable (render.h's setViewportLayout)
// that keep pixels once clipped to it, at most kMaxMonitors, into out; none
// left is the drawable itself as one monitor (point scale 0: the drawable's).
// Returns how many. Sums in 64 bits: a host's wild rectangle must not
// overflow into a plausible one.
int clipMonitors(int width, int height, const MonitorArea* monitors, int count, MonitorArea out[kMaxMonitors]);
