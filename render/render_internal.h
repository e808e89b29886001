#pragma once
// The renderer's steps, its drawers' pictures and its seams, for tests and
// benchmarks.

#include <cstddef>
#include <cstdint>

#include "render/frame_math.h"  // splineWeights, blendChunk, FrameShape: the numbers every drawer draws
#include "render/gl_picture.h"  // the OpenGL 1.1 drawer's picture (the desktop builds)

// The drawable's shape as the front end last described it.
const FrameShape& frameShape();

// Steps of the OpenGL 1.1 drawer's frame around the points (also used by
// the benchmarks' floor frame, which submits the same points another way;
// restorePicture and keepPicture are gl_picture.h's).
void fadePicture();   // darkens the picture by exp(−smoothedFrameTime/0.03); leaves additive blending set
void placeCamera();   // model-view from eye toward lookTarget, y up

// The fill, swap and read of drawInPlaceIfSwapKeepsBuffer, without choosing
// a path: true when the back buffer came back from both swaps as it went in.
bool swapKeepsBackBuffer(SwapFunction swap);

// The test seam: sets the path with nothing proved, as if the context had
// chosen it. The installed programs never call it. The next setViewport
// gives the new path its picture.
void setPicturePath(PicturePath path);

// The largest viewport, in pixels, whose sub-pixel points have their light
// gathered (frame_math.h's planPoints); above it they are drawn, fewer of
// them, heavier. The tests lower it to draw what a pane far larger than any
// dialog's would; 0 draws every sub-pixel point. Clamped to 0 .. 512 × 512,
// the default.
void setGatheredPixelLimit(int pixels);

// How frames on a surface that is never swapped are waited for; the
// installed programs keep kFrameBeforeLast. The other choices are for the
// benchmark that measures it against the floor (no wait at all). Set before
// drawInPlaceOnUnswappedSurface, which reads it.
enum class UnswappedWait {
  kFrameBeforeLast,   // a fence where the driver has one, else a glFinish at the same point
  kFinishHalfway,     // the glFinish, as on a driver without fences
  kEveryFrame,        // a glFinish after every frame: the pipeline drained each time
  kNone,              // only glFlush: nothing bounds the frames queued
};
void setUnswappedWait(UnswappedWait wait);

// The CPU drawer's rules and seams (cpu_drawer.cpp).
// The threads that draw the next frames, 1..8 (the machine's cores, at most
// 8, until a test says otherwise); between frames only.
void setCpuThreads(int threads);
// 1 − alpha in 1/65536, at most 65535: what the fade multiplies each level by.
uint16_t fadeFactorOf(float alpha);
// The levels a point of this colour adds to each channel at weight times its
// alpha, one byte a channel in order, 0 in the fourth.
uint32_t pointLevels(const float color[4], float weight, PixelOrder order);
// The whole number of pixels across a point drawn at size.
int drawnPointSize(float size);
// The fade and the saturating add on raw pixels (count bytes of whole
// pixels; count pixels), for the tests of the vector paths against the rule.
void fadePixelsForTest(uint8_t* pixels, size_t count, uint16_t factor);
void addToPixelsForTest(uint8_t* pixels, int count, uint32_t levels);
