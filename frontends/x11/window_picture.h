#pragma once
// The CPU drawer's finished pictures put straight on an X window, for both X
// programs (render.h's CpuDelivery::kToFrontEnd): by MIT-SHM, each put's
// completion event waited for before the next picture is copied in, so that
// no frame is queued behind one the server has not shown yet; by XPutImage
// where the server has no shared memory (a display across the network). On
// a connection of its own, so that the completions never mix with the
// events a toolkit reads. Needs no GL at all.

#include <X11/Xlib.h>

#include "render/render.h"

// Whether pictures of the CPU drawer's kBgra pixels can go to windows of this
// visual as they are: TrueColor, 24 or 32 bits deep, red, green and blue in
// the low three bytes of 32-bit pixels, on a server that takes them in
// that byte order. Where not (a 16-bit display, an indexed one), the picture
// goes through GL instead.
bool visualTakesPicture(Display* display, Visual* visual, int depth);

// Opens the connection (to the display named displayName, as the window's)
// and the window's graphics context. False, with a reason in one line, where
// it cannot: then nothing is put.
bool openWindowPicture(const char* displayName, Window window, char* why, int whySize);

// Puts the picture on the window at its top-left corner: waits for the last
// put to be done, copies the picture into the shared image (made again only
// when the size changes) and puts it, or puts it by XPutImage. A picture
// without pixels puts nothing.
void putWindowPicture(const CpuPicture& picture);

// Whether the puts go through shared memory (MIT-SHM), for the tests and the
// frame rate's report.
bool windowPictureShared();
