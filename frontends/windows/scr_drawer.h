#pragma once
// Who draws quillora.scr's frames, and how they reach its window, from the
// user's QUILLORA_RENDERER and what the display's OpenGL is; plain C++, so
// that it can be tested anywhere.

enum class ScrDrawer {
  kGl,           // OpenGL, on a context of the show's window (a GPU's driver)
  kCpuToWindow,  // the renderer's CPU drawer, its pictures put on the window with GDI: no GL at all
  kBadSetting,   // QUILLORA_RENDERER is none of gl, software or empty: refused with a message
  kNoGl,         // QUILLORA_RENDERER=gl, and the display offers no OpenGL: refused with a message
};

// Whether the display's OpenGL need be asked at all: not where the setting
// forces the CPU drawer (or is refused).
bool scrAsksGl(const char* setting);

// setting: QUILLORA_RENDERER's value (null where it is unset); glRenderer:
// GL_RENDERER of a context made on this display, null where none could be
// made (or none was asked for). The CPU drawer where GL is a software one
// (Windows' own "GDI Generic", Mesa's llvmpipe under wine) or missing, GL
// elsewhere; "gl" and "software" force either.
ScrDrawer chooseScrDrawer(const char* setting, const char* glRenderer);
