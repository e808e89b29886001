#pragma once
// The frame renderer: fades the picture, places the camera and draws every
// point at the radius blended from four keys of the key ring.
// Reads smoothedFrameTime, eye, lookTarget, keySlot, phase, keyRadii,
// pointDirs and pointColors (app/state.h); writes only GL state, pixels and
// the picture history below. Never steps the world.
// Expects a current context with the fixed GL state set and the projection
// loaded by onReshape; leaves the projection matrix as it found it.
//
// The picture is never cleared, so each frame must begin from the one
// before. What the back buffer holds after a swap is undefined (drivers that
// exchange buffers hand back an older frame, or garbage), so the renderer
// keeps the finished picture in a texture of its own, copied just before the
// frame is presented, and every frame starts by drawing that texture back
// over the whole viewport. The round trip is exact: 8 bits per channel both
// ways, nearest texels, one texel per pixel, no blending.

void renderFrame();  // one whole frame, ending with glFlush and presentFrame

// Steps of the frame, in renderFrame's order around the points (also used by
// the benchmarks' floor frame, which submits the same points another way).
void fadePicture();            // darkens the picture by exp(−smoothedFrameTime/0.03); leaves additive blending set
void placeCamera();            // model-view from eye toward lookTarget, y up
void splineWeights(float w[4]); // Catmull–Rom weights of the four drawn keys, oldest first, for the current phase

// Shows the finished frame. Each program supplies its own: the screensaver
// swaps the GLUT window's buffers, the offscreen tool its EGL surface's.
void presentFrame();

// True when the current context takes textures of any size: GL 2.0 or later,
// or GL_ARB_texture_non_power_of_two in the extension list. Plain GL 1.1 takes
// only powers of two.
bool driverTakesAnyTextureSize();

// Sizes the history to a width × height viewport and sets it to black, so the
// next frame starts from a black picture. Called on every resize (onReshape),
// after the viewport is set. With anyTextureSize the texture is exactly the
// viewport; without it, the smallest power of two on each side that holds it.
// A side of 0 or less leaves no history: frames then draw over whatever the
// buffer holds (there are no pixels to keep). Allocates only here.
void resetTrails(int width, int height, bool anyTextureSize);

// The two halves of the history, used by renderFrame; the first takes the
// picture in the buffer being drawn as the one the next frame starts from,
// the second draws the kept picture over the whole viewport.
void keepPicture();
void restorePicture();

// The history, written only by resetTrails and keepPicture.
extern unsigned historyTexture;              // GL texture name; 0 until the first reset
extern int historyWidth, historyHeight;      // pixels kept: the viewport; 0 when there is no history
extern int historyTexWidth, historyTexHeight; // the texture's allocated size (≥ the viewport)
