#pragma once
// The drawers behind render.h, for render.cpp, which chooses one and hands
// it every call, and for the tests. Each drawer is one file with its state in
// one block: the OpenGL 1.1 drawer (gl_drawer.cpp, with where its picture
// lives between frames in gl_picture.cpp) on the desktops, the WebGL drawer
// (webgl.cpp) in the web build, and the CPU drawer (cpu_drawer.cpp) in every
// build. All draw the frame that frame_math.h describes.

#include <cstdint>

#include "render/frame_math.h"
#include "render/render.h"

// The GL drawer of this build: OpenGL 1.1 on the desktops, WebGL in the web
// build. Each call is render.h's call of the same name, for the shape given.
void glSetFixedState(const FrameShape& shape);
void glSetPointScale(const FrameShape& shape);
void glSetPictureStandsFor(const FrameShape& shape);
void glSetViewportLayout(const FrameShape& shape);
void glSetPictureLevel(uint8_t level);
void glRenderFrame(const FrameShape& shape);
void glRenderFrameToPresent(const FrameShape& shape);
void glKeepPresentedPicture(const FrameShape& shape);
// The CPU drawer's finished picture onto the whole drawable through GL, for
// the front end to present as a GL frame (a swap): one texture upload and one
// quad, replacing every pixel, alpha 1. The first call after the context's
// fixed state sets up what it needs.
void glShowCpuPicture(const CpuPicture& picture);
PixelOrder glPixelOrder();  // the byte order glShowCpuPicture uploads

// The CPU drawer (cpu_drawer.cpp): the picture in memory, 4 bytes a pixel in
// order, top row first. Frames are drawn on its own threads:
// cpuStartFrame hands them the frame and returns at once, cpuFinishFrame
// waits for them. Nothing else of the drawer may be called in between, and
// nothing the frame reads (the stores, the shape) may change.
void cpuSetPixelOrder(PixelOrder order);
void cpuSetViewportLayout(const FrameShape& shape);  // the picture sized to the drawable, black
void cpuSetPictureLevel(uint8_t level);
void cpuStartFrame(const FrameShape& shape);
void cpuFinishFrame();
CpuPicture cpuPicture();
int cpuThreadCount();
