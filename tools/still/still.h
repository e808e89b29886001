#pragma once
// One run of quillora-still: the screensaver's start-up and step loop on the
// virtual clock, and the frames asked for written as PNG files.

#include <cstdint>

#include "tools/still/offscreen.h"
#include "tools/still/options.h"

// Virtual time at which frame n (1, 2, ...) is due: floor(n × 1000 / 60) ms,
// so frames are 16 or 17 ms apart and exactly 60 fall in every second.
inline uint32_t frameDueMs(uint64_t n) { return static_cast<uint32_t>(n * 1000u / 60u); }

// Runs the show and writes the files. Returns the exit status: 0, or 1 after
// printing one line on stderr.
int runStill(const StillOptions& options, SurfaceChoice surface);
