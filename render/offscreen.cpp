// The offscreen picture: frames drawn into an 8-bit RGB framebuffer object
// where the window's own colour buffer has too few bits (render.h).

#include "render/render.h"
#include "render/render_internal.h"

#include <GL/gl.h>
#include <GL/glext.h>

// Draws frames into a renderbuffer of 8 bits a channel and copies the result to the window. A
// successful start looks up the entry points, makes the framebuffer and leaves it bound, so later
// drawing lands there without the drawing code knowing. Each resize gives it new, black storage;
// presenting copies it to the window's back buffer and binds it again. While framebuffer is 0,
// resizing and presenting do nothing.
static PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
static PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
static PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
static PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
static PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
static PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
static PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

static GLuint framebuffer = 0;  // 0: frames go to the window
static GLuint colour = 0;
static int pictureWidth = 0, pictureHeight = 0;

// GL answers for the framebuffer bound for drawing, so this describes the window only while none
// of ours is bound.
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

// A missing entry point returns before anything is created, so framebuffer stays 0 and frames keep
// going to the window.
bool startOffscreenPicture(GlFunctionLookup lookup) {
  if (!driverOffers(3, "GL_ARB_framebuffer_object")) return false;
  if (!look(lookup, "glGenFramebuffers", genFramebuffers) || !look(lookup, "glBindFramebuffer", bindFramebuffer) ||
      !look(lookup, "glGenRenderbuffers", genRenderbuffers) || !look(lookup, "glBindRenderbuffer", bindRenderbuffer) ||
      !look(lookup, "glRenderbufferStorage", renderbufferStorage) ||
      !look(lookup, "glFramebufferRenderbuffer", framebufferRenderbuffer) ||
      !look(lookup, "glBlitFramebuffer", blitFramebuffer))
    return false;
  genFramebuffers(1, &framebuffer);
  genRenderbuffers(1, &colour);
  bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  bindRenderbuffer(GL_RENDERBUFFER, colour);
  // The attachment outlasts new storage, so a resize need not attach again.
  framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  resizeOffscreenPicture(viewport[2], viewport[3]);
  return true;
}

void resizeOffscreenPicture(int width, int height) {
  if (framebuffer == 0) return;
  // A side of 0 would leave the framebuffer incomplete: 0 × 600 becomes 1 × 600.
  pictureWidth = width > 0 ? width : 1;
  pictureHeight = height > 0 ? height : 1;
  bindRenderbuffer(GL_RENDERBUFFER, colour);
  renderbufferStorage(GL_RENDERBUFFER, GL_RGB8, pictureWidth, pictureHeight);
  // A new renderbuffer holds anything; the picture restarts from black, as
  // it does in the window after a resize.
  bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // keepPicture asks GL for this draw buffer and reads the picture back from it.
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void presentOffscreenPicture() {
  if (framebuffer == 0) return;
  bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Applies to the window, bound for drawing just above.
  glDrawBuffer(GL_BACK);
  blitFramebuffer(0, 0, pictureWidth, pictureHeight, 0, 0, pictureWidth, pictureHeight, GL_COLOR_BUFFER_BIT,
                  GL_NEAREST);
  bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}
