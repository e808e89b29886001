#pragma once
// The frame renderer: it fades the picture, places the camera and draws
// every point at the radius blended from four keys of the key ring, on one
// of its drawers: OpenGL (1.1 on the desktops, WebGL in the page) or its own
// CPU drawer, chosen once by the front end (below). It draws one frame and
// returns; presenting it (a buffer swap, an image put to a window) is the
// front end's job.
// Reads smoothedFrameTime, eye, lookTarget, keySlot, phase, keyRadii,
// pointDirs and pointColors (stores/stores.h); writes only GL state, pixels
// and its own kept picture. Never steps the world.
//
// The files: render.cpp (the choice and the calls below, handed to the
// drawer chosen), frame_math.cpp and gathered_light.cpp (what a frame is,
// apart from any API), gl_drawer.cpp (OpenGL 1.1) and gl_picture.cpp (where
// its picture lives between frames), webgl.cpp (WebGL), cpu_drawer.cpp (the
// CPU drawer); drawers.h is what each drawer offers render.cpp.
//
// The picture is never cleared, so each frame must begin from the one
// before. Where nothing promises what the back buffer holds after a swap
// (drivers that exchange buffers hand back an older frame, or garbage), the
// GL drawer keeps the finished picture in a texture of its own, copied at the
// end of each frame, and every frame starts by drawing that texture back
// over the whole viewport. The round trip is exact: 8 bits per channel both
// ways, nearest texels, one texel per pixel, no blending. Where the buffer
// itself keeps the picture (a surface that is never swapped, or a swap that
// copies and is seen to leave the back buffer as it was), each frame is
// drawn straight on the one before instead: no texture, no draw-back, no
// copy. Both paths give the same pixels frame for frame. The CPU drawer keeps
// its picture in memory, and every frame replaces the whole drawable.

#include <cstdint>

inline constexpr float kPointSize = 6.0f;  // pixels per point

// Who draws the frames. OpenGL is the GPU's (or whatever the context's
// driver is); the CPU drawer is the renderer's own, on the machine's cores,
// for where GL itself is drawn on the CPU (a software driver: Mesa's
// llvmpipe, softpipe and swrast, Windows' "GDI Generic", the browsers'
// SwiftShader), which draws the show's 400,000 overlapping points ten times
// slower, and for where there is no GL at all. Both draw the same pictures
// (cpu_drawer.cpp says by which rules, and where a software GL differs).
enum class Drawer { kGl, kCpu };

// The user's choice, from QUILLORA_RENDERER: "gl" or "software" force a
// drawer, nothing (unset or empty) lets the renderer choose; anything else is
// kUnknown, which a front end refuses with a message.
enum class DrawerSetting { kAutomatic, kGl, kSoftware, kUnknown };
DrawerSetting drawerSetting(const char* value);
// Whether a context's GL_RENDERER (or WebGL's unmasked renderer) names a
// driver that draws on the CPU. Null is no context: false.
bool rendererIsSoftware(const char* glRenderer);
// The drawer for a setting and a context's GL_RENDERER (null: no context at
// all, where only the CPU drawer can draw): the one forced, else the CPU
// drawer where GL is software and GL elsewhere. kUnknown counts as automatic.
Drawer chooseDrawer(DrawerSetting setting, const char* glRenderer);

// The CPU drawer's picture: 4 bytes a pixel, top row first, stride bytes a
// row; the bytes of a pixel in the order the front end asked for, the fourth
// always 255.
enum class PixelOrder {
  kBgra,  // B, G, R, A: X11's and Wayland's 24-bit pixels, Windows' DIBs, GL_BGRA
  kRgba,  // R, G, B, A: the page's ImageData and WebGL textures
};
struct CpuPicture {
  const uint8_t* pixels;
  int width, height;  // the drawable's, in pixels
  int stride;         // bytes from one row to the next
};

// How the CPU drawer's frames reach the screen.
enum class CpuDelivery {
  kThroughGl,   // through the front end's GL context: each finished frame
                // uploaded and drawn over the drawable, then presented as a
                // GL frame (a swap); every GL arrangement (16-bit displays,
                // swaps that exchange buffers, offscreen surfaces) keeps working
  kToFrontEnd,  // the front end takes each finished picture
                // (finishedCpuPicture) and puts it on its window itself;
                // no GL is used at all, and none need exist
};

// From now on the CPU drawer draws every frame, delivered as asked, its
// pixels in order. Once, before setFixedGlState and the first setViewport
// (startShow, finishShow); there is no going back to GL. Without this call
// GL draws.
void useCpuDrawer(CpuDelivery delivery, PixelOrder order);
// The drawer that a setting (QUILLORA_RENDERER's value) and a context's
// GL_RENDERER ask for (chooseDrawer), put to use: useCpuDrawer(delivery,
// order) where it is the CPU drawer. False, with nothing changed, for a
// setting it cannot read (drawerSetting's kUnknown).
bool settleDrawer(const char* setting, const char* glRenderer, CpuDelivery delivery, PixelOrder order);
Drawer currentDrawer();
// The picture of the frame last finished; valid until the next frame starts
// or the layout changes. Pixels null before the first layout.
CpuPicture finishedCpuPicture();
// The threads that draw a frame: the CPU drawer's (1..8), or 0 for GL.
int drawerThreadCount();
// The CPU drawer's threads from now on: one for each of this many
// processors, at most 8 (the show passes those the process may run on).
// Before this call, the machine's count.
void setDrawerThreads(int processors);

// The GL state every frame relies on, set once on a new context: blending
// on, points of 6 pixels, textures replacing the colour where they are used.
// Nothing else is enabled: no depth test, no point smoothing, and the colour
// buffer is never cleared (the renderer fades it instead). Every frame leaves
// the drawable's alpha, where it has one, at 1: the picture is opaque.
void setFixedGlState();

// Points of kPointSize × scale pixels from now on, for a drawable whose
// pixels are smaller than the ones the picture was designed for (a display
// scaled to 200 % has scale 2). 1 until a front end says otherwise; may be
// called before or after setFixedGlState, and again when the scale changes.
void setPointScale(float scale);

// The drawable stands for a screenWidth × screenHeight screen (a settings
// dialog's preview of a monitor, a still made for one): it shows that
// screen's picture scaled to its own size, with the screen's mean
// brightness, saturation and composition (its view squeezed to the
// drawable's shape where the two differ), its points scaled with the
// picture and, where they fall below a pixel, their light gathered into the
// pixels on the CPU and added to the picture in one quad rather than drawn
// (render.cpp says how, and where it stops being exact). Takes effect at the
// next setViewport (the projection) and frame (the points). 0 × 0, the start, is the drawable itself, whose
// pictures are then exactly as without this call; a side of 0 or less counts as 0 × 0.
void setPictureStandsFor(int screenWidth, int screenHeight);

// Where the picture lives between frames, decided once per context, before
// its first frame: the kept texture unless a front end says otherwise below.
// The first of the two calls below decides; any later call changes nothing
// (and drawInPlaceIfSwapKeepsBuffer then answers whether frames are in place).
enum class PicturePath {
  kKeptPicture,  // the texture, drawn back at the start of every frame and copied at its end
  kInPlace,      // the draw buffer itself: every frame is drawn on the one before
};
PicturePath picturePath();

using GlFunction = void (*)();
using GlFunctionLookup = GlFunction (*)(const char* name);  // the window system's GL entry-point lookup

// For a surface that is never swapped (a pbuffer, a framebuffer object):
// its one colour buffer holds the picture from frame to frame. No swap paces
// the frames there, so each waits, halfway through its points, for the one
// before it to be finished (with the fences of GL_ARB_sync, looked up with
// lookup, where the context has them; otherwise a glFinish there): at most a
// frame and a half is ever queued in the driver, and the next frame's work
// overlaps this one's.
void drawInPlaceOnUnswappedSurface(GlFunctionLookup lookup);

// For a double-buffered drawable, once on its new context, before the first
// frame (the show's start-up may be on its way on other threads). swapCopies
// is whether the drawable's configuration promises that a swap copies the
// back buffer and leaves it as it was (GLX_SWAP_COPY_OML, WGL_SWAP_COPY_ARB);
// without the promise nothing happens and the kept picture stays. With it
// the promise is tested before it is trusted: the back buffer is filled with
// a barely visible level, swapped with swap (the front end's buffer swap,
// with this context current) and read back, then again with black. Where it
// came back unchanged both times, frames are drawn in place from then on and
// this returns true; otherwise the kept picture stays, and it returns false.
// Leaves the back buffer black.
using SwapFunction = void (*)();
bool drawInPlaceIfSwapKeepsBuffer(bool swapCopies, SwapFunction swap);

// Viewport and projection for a width × height drawable (60° vertical field
// of view, near 0.1, far 40), and the kept picture resized to it and set to
// black (drawn in place, the next frame starts from black). A side of 0 or less counts as 1 pixel in the projection and keeps no
// picture. Leaves the matrix mode at GL_PROJECTION. The drawable is one
// monitor (setViewportLayout below).
void setViewport(int width, int height);

// A drawable may span several monitors (one window over a desktop of two
// screens): each monitor is then given the whole show, centred on it at its
// own aspect, and what no monitor shows stays black. A monitor is a
// rectangle of the drawable in pixels, x and y its top-left corner counted
// from the drawable's top-left corner (as window systems count), and the
// scale of its points as setPointScale's (0 or less: the drawable's own,
// setPointScale).
struct MonitorArea {
  int x, y, width, height;
  float pointScale;
};
inline constexpr int kMaxMonitors = 16;  // monitors beyond these are not drawn on

// setViewport for a width × height drawable that holds count monitors: every
// frame fades and keeps the picture over the whole drawable as before, then
// draws the points once per monitor, in its own viewport (scissored to it,
// so no point spills onto its neighbour), with a projection of its own
// aspect and its own point size. Monitors are clipped to the drawable; one
// left with no pixels is dropped. No monitors (count 0 or less, or none left)
// is one monitor covering the drawable: setViewport(width, height), whose
// frames are exactly those of before. The picture restarts from black.
void setViewportLayout(int width, int height, const MonitorArea* monitors, int count);

// The next frame starts from a picture of one level (0..255 of full scale)
// in every channel of every pixel instead of the one kept; 0 is the black of
// a reset. For quillora-still, which draws only the last frames before its
// time and starts them from the faint level that old light leaves behind.
void setPictureLevel(uint8_t level);

// A colour buffer with fewer than 8 bits per channel (a 16-bit 5-6-5
// display) cannot hold the picture: each point adds 0.0008–0.0088 of full
// scale, less than one step of a 5- or 6-bit channel, and the screen stays
// black. There frames are drawn into an 8-bit RGB framebuffer object of the
// viewport's size instead, and copied onto the window for presenting.
// True when the current draw buffer keeps at least 8 bits per colour channel.
bool drawBufferHoldsEightBits();

// From now on every frame is drawn into an 8-bit RGB framebuffer object that
// follows setViewport's size. False, with nothing changed, when the context
// offers no framebuffer objects (GL 3.0 or GL_ARB_framebuffer_object).
bool startOffscreenPicture(GlFunctionLookup lookup);

// Copies the finished frame from the framebuffer object onto the window's
// back buffer, ready for the swap. Does nothing when frames go to the window.
void presentOffscreenPicture();

// One whole frame into the current draw buffer, ending with glFlush (on an
// unswapped surface, with the wait for the frame before it), or, by the CPU
// drawer, into its picture (and through GL where it delivers so). Expects
// the fixed state and a viewport set; leaves the projection matrix as it
// found it.
void renderFrame();

// From the next frame on, every frame carries this line of text (the frame
// rate, "59.9 fps"), small and white in the bottom-left corner of each
// monitor, over the picture but never kept in it: the next frame starts from
// the picture without it. Digits, '.', ' ', 'f', 'p' and 's' have glyphs; up
// to 24 characters. Null or empty: no line.
void setOverlayText(const char* text);

// Whether frames are drawn while the show rests: the CPU drawer draws on
// threads of its own, so renderFrameToPresent only starts a frame, and
// finishFrameToPresent, after the rest, waits for it (and delivers it
// through GL where it does) before the front end presents it. GL frames are
// drawn by renderFrameToPresent itself.
bool framesDrawDuringRest();
void finishFrameToPresent();

// The same frame for a caller that swaps it onto the screen at once and then
// calls keepPresentedPicture, before anything changes the stores. The first
// frame after a reset starts from black and needs nothing kept before it;
// its own picture is kept only once it is on the screen (drawn again into
// the back buffer and copied from there), so that the first use of the copy
// and of the textured draw-back, which some drivers pay for by generating
// code, do not hold up the first picture. Every other frame, and every frame
// on a single-buffered surface, is renderFrame. Drawn in place, the first
// frame after a reset is drawn again after the swap all the same, with no
// copy: some drivers hand back a new, empty back buffer at the first swap
// after a size change, and the next frame must start from this one.
void renderFrameToPresent();
void keepPresentedPicture();  // after presenting a renderFrameToPresent frame; nothing otherwise
