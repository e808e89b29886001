#pragma once
// quillora where the X display has no GLX, which freeglut needs for any
// window: the same show in a plain X window of its own, full screen, the
// cursor hidden, ended by the same input as the freeglut window, drawn by
// the CPU drawer and put straight on the window
// (frontends/x11/window_picture.h). Many virtual and remote X servers offer
// no GLX; the show needs none.

#include <X11/Xlib.h>

// Whether the display offers GLX.
bool displayOffersGl(Display* display);

// Runs the show (begun by beginShow) in a window of its own on display, the
// frame rate shown where frameRate is set, until input ends it (status 0),
// its window is destroyed or closed (status 0), or it cannot start (a line on
// stderr, status 1). Never returns.
[[noreturn]] void runInPlainWindow(Display* display, bool frameRate);
