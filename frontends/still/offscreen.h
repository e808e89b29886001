#pragma once
// The offscreen GL surface quillora-still draws into: EGL on Mesa's
// surfaceless platform, a desktop OpenGL context that runs the fixed-function
// pipeline, and an 8-bit RGB colour buffer of the picture's size. No X server,
// no window.

#include <cstdint>

#include "render/render.h"

enum class SurfaceChoice {
  kAny,                 // a pbuffer when a config offers one of the size, else a framebuffer object
  kFramebufferObject,   // always a framebuffer object on a surfaceless context
};

// Makes a context current with a width × height colour buffer cleared to
// black. On failure, message holds one line saying what is missing.
bool openOffscreen(int width, int height, SurfaceChoice choice, char* message, int messageSize);

// The context's GL_RENDERER, for the renderer's choice of drawer.
const char* offscreenRenderer();

// The frame just drawn as 8-bit RGB, rows bottom-up as GL stores them,
// tightly packed: the colour buffer's, or the CPU drawer's picture where it
// draws.
void readFrame(uint8_t* rgb, int width, int height);

// The context's GL entry points by name (eglGetProcAddress), for the renderer.
GlFunction lookUpOffscreenGl(const char* name);
