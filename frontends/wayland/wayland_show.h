#pragma once
// quillora-wayland's two halves: the parent (main.cpp), which watches the
// compositor's outputs and runs one child per output, and the child
// (output_show.cpp), which is one whole show on one output, with its own
// connection, surface and GL context.

#include <cstdint>

// How a child ends, as its exit status. The parent ends the show on every
// output when one child ends with kShowEnded (input, the compositor's close,
// a lost connection), or with kShowCannotStart (no EGL, no shell: said on
// stderr) on its output's first start; kOutputGone is the end of that
// output only; kShowFailed (a protocol error, said), like a crash, has that
// output's show started again.
inline constexpr int kShowEnded = 0;
inline constexpr int kShowFailed = 1;
inline constexpr int kOutputGone = 3;
inline constexpr int kShowCannotStart = 4;

inline constexpr char kProgramName[] = "quillora-wayland";

// The show on the output the compositor announced as the global outputName,
// seeded with seed; returns its exit status (above).
int runShowOnOutput(uint32_t outputName, uint32_t seed);

// True in the program: the layer shell is used where the compositor offers
// it. The test build that covers the full-screen window fallback on a
// compositor that does offer it links a version that says false.
bool layerShellWanted();
