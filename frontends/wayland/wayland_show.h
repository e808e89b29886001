#pragma once
// quillora-wayland's two halves: the parent (main.cpp), which watches the
// compositor's outputs and runs one child per output, and the child
// (output_show.cpp), which is one whole show on one output, with its own
// connection and surface, drawn with GL through EGL or by the CPU drawer
// onto wl_shm buffers (shm_pictures.cpp).

#include <cstdint>

#include "render/render.h"  // CpuPicture

struct wl_shm;
struct wl_surface;

// How a child ends, as its exit status. The parent ends the show on every
// output when one child ends with kShowEnded (input, the compositor's close,
// a lost connection), or with kShowCannotStart (no shell, GL asked for and
// not to be had: said on stderr) on its output's first start; kOutputGone
// is the end of that output only; kShowFailed (a protocol error, no memory
// for its pictures: said), like a crash, has that output's show started
// again.
inline constexpr int kShowEnded = 0;
inline constexpr int kShowFailed = 1;
inline constexpr int kOutputGone = 3;
inline constexpr int kShowCannotStart = 4;

inline constexpr char kProgramName[] = "quillora-wayland";

// What a child is to show: the output the compositor announced as the
// global outputName (label: its name for messages), the seed, and whether
// the frame rate is shown (--fps).
struct OutputShow {
  uint32_t outputName;
  char label[64];
  uint32_t seed;
  bool frameRate;
};
// The show on that output; returns its exit status (above).
int runShowOnOutput(const OutputShow& show);

// The choices the program makes, which test and benchmark builds replace
// (installed_choices.cpp in the program). layerShellWanted: the layer shell
// is used where the compositor offers it (a test build says false, to cover
// the full-screen window on a compositor that offers both).
// cpuPicturesThroughGl: the CPU drawer's pictures go to wl_shm buffers (false),
// or, where a GL context could be made, through it, uploaded and drawn as
// one quad and swapped (a benchmark build, to measure the two ways).
bool layerShellWanted();
bool cpuPicturesThroughGl();

// The CPU drawer's pictures on wl_shm buffers (shm_pictures.cpp): a pool of
// kShmBuffers of the drawable's size, each reused only once the compositor
// has released it. With three, one can be on the screen, one queued and
// one being filled.
inline constexpr int kShmBuffers = 3;
// Buffers for a width × height drawable, in place of those before; none for
// a side of 0 or less. False when the memory cannot be had.
bool makeShmPictures(wl_shm* shm, int width, int height);
// Whether a buffer is free for the next picture.
bool shmPictureFree();
// The picture copied into a free buffer, attached to the surface and
// damaged whole, for the caller to commit. False, with nothing attached,
// when no buffer is free or the picture is not of the buffers' size.
bool attachShmPicture(wl_surface* surface, const CpuPicture& picture);
