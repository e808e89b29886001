#pragma once
// The renderer's steps and its kept picture, for tests and benchmarks.

#include "render/frame_math.h"  // splineWeights, blendChunk: the numbers both renderers draw

// Steps of the frame, in renderFrame's order around the points (also used by
// the benchmarks' floor frame, which submits the same points another way).
void restorePicture();          // draws the kept picture over the whole viewport
void fadePicture();             // darkens the picture by exp(−smoothedFrameTime/0.03); leaves additive blending set
void placeCamera();             // model-view from eye toward lookTarget, y up
void keepPicture();             // takes the picture in the buffer being drawn as the next frame's start

// True when the current context's GL version is major or later, or it lists
// the extension.
bool driverOffers(int major, const char* extension);

// The fill, swap and read of drawInPlaceIfSwapKeepsBuffer, without choosing
// a path: true when the back buffer came back from both swaps as it went in.
bool swapKeepsBackBuffer(SwapFunction swap);

// The test seam: sets the path with nothing proved, as if the context had
// chosen it. The installed programs never call it. The next setViewport
// gives the new path its picture.
void setPicturePath(PicturePath path);

// The largest viewport, in pixels, whose sub-pixel points have their light
// gathered (render.cpp); above it they are drawn, fewer of them, heavier.
// The tests lower it to draw what a pane far larger than any dialog's would;
// 0 draws every sub-pixel point. Clamped to 0 .. 512 × 512, the default.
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

// Gives the offscreen picture (render.h), if in use, the viewport's size and
// sets it to black.
void resizeOffscreenPicture(int width, int height);

// True when the current context takes textures of any size: GL 2.0 or later,
// or GL_ARB_texture_non_power_of_two in the extension list. Plain GL 1.1 takes
// only powers of two.
bool driverTakesAnyTextureSize();

// Sizes the kept picture to a width × height viewport and sets it to black,
// so the next frame starts from a black picture. With anyTextureSize the
// texture is exactly the viewport; without it, the smallest power of two on
// each side that holds it. A side of 0 or less leaves no history: frames then
// draw over whatever the buffer holds. Allocates only here.
void resetTrails(int width, int height, bool anyTextureSize);

// The kept picture, written only by resetTrails, keepPicture and keepPresentedPicture.
// Drawn in place none of it exists: historyTexture stays 0 and historyWidth 0.
extern unsigned historyTexture;               // GL texture name; 0 until the first reset
extern int historyWidth, historyHeight;       // pixels kept: the viewport; 0 when there is no history
extern int historyTexWidth, historyTexHeight; // the texture's allocated size (≥ the viewport)
extern bool historyBlack;                     // nothing kept since the last reset: frames start from black
