#pragma once
// Where the OpenGL 1.1 drawer's picture lives between frames
// (gl_picture.cpp): the kept texture or the draw buffer itself (render.h's
// PicturePath), the waits of a surface no swap paces, and the 8-bit
// offscreen picture of a display with fewer bits; with the few GL helpers
// both GL files share. For gl_drawer.cpp and the tests.

#include <cstdint>

#include "render/render.h"

// The kept picture, as the last reset or keep left it. Drawn in place none of
// it exists: texture stays 0 and width 0.
struct KeptPicture {
  unsigned texture;             // GL texture name; 0 until the first reset
  int width, height;            // pixels kept: the viewport; 0 when there is no history
  int texWidth, texHeight;      // the texture's allocated size (≥ the viewport)
  bool black;                   // nothing kept since the last reset: frames start from black
};
const KeptPicture& keptPicture();

// Sizes the kept picture to a width × height viewport and sets it to black,
// so the next frame starts from a black picture (drawn in place, notes that
// the next frame starts from black). With anyTextureSize the texture is
// exactly the viewport; without it, the smallest power of two on each side
// that holds it. A side of 0 or less leaves no history: frames then draw over
// whatever the buffer holds. Allocates only here, and only when the size
// changes.
void resetTrails(int width, int height, bool anyTextureSize);
void resetPicture(int width, int height);  // resetTrails for the path in use, with the driver's texture sizes
void setGlPictureLevel(uint8_t level);     // render.h's setPictureLevel, on the GL path

// Steps of a frame, around the points.
void restorePicture();   // draws the kept picture (or the flat level of a reset) over the whole viewport
void keepPicture();      // takes the picture in the buffer being drawn as the next frame's start
void endFrame();         // glFlush, or on an unswapped surface the frame's fence (and wait where no points waited)
// Whether the frame before is still being drawn on an unswapped surface; the
// wait for it; and the wait the points make halfway (outside glBegin/glEnd),
// which first flushes the half submitted where the driver is behind.
bool frameBeforeInFlight();
void waitForFrameBefore();
void waitHalfway();
// renderFrameToPresent's bookkeeping: whether this frame starts from a reset
// on a double-buffered drawable (its picture is then kept only once it is
// presented), and keepPresentedPicture's question and answer.
bool frameStartsFromReset();
void keepAfterPresenting();
bool takeKeepAfterPresent();  // true once after keepAfterPresenting; false otherwise

// The 8-bit offscreen picture (render.h), if in use, given the viewport's
// size and set to black.
void resizeOffscreenPicture(int width, int height);

// True when the current context's GL version is major or later, or it lists
// the extension.
bool driverOffers(int major, const char* extension);
// True when the current context takes textures of any size: GL 2.0 or later,
// or GL_ARB_texture_non_power_of_two in the extension list. Plain GL 1.1 takes
// only powers of two.
bool driverTakesAnyTextureSize();
int powerOfTwoAtLeast(int n);

// Both matrices saved and set to identity, so that vertices are device
// coordinates (−1..1 across the viewport); leaveDeviceCoordinates restores them.
void enterDeviceCoordinates();
void leaveDeviceCoordinates();
void drawDeviceQuad(float r, float g, float b, float a);  // untextured, over the viewport
// Textured with the bound texture from (0, 0) to (s, t), in the current
// colour; with flipped, texel row 0 at the top of the viewport.
void drawTexturedDeviceQuad(float s, float t, bool flipped = false);
// The bound texture sampled nearest and clamped: with one texel per pixel
// each pixel gets its own texel unchanged.
void sampleTexelsAsPixels();
// Uploads read tightly packed rows, whatever the unpack state was, until
// glPopClientAttrib.
void pushTightUnpack();
