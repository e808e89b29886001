#pragma once
// One run of quillora-still: the screensaver's start-up and step loop on the
// virtual clock, and the frames asked for written as PNG files.

#include <cstdint>

#include "frontends/still/offscreen.h"
#include "frontends/still/options.h"

// Runs the show and writes the files. Returns the exit status: 0, or 1 after
// printing one line on stderr.
int runStill(const StillOptions& options, SurfaceChoice surface);
