#pragma once
// The platform layer as quillora-still runs it: a millisecond clock that
// only the frame driver moves, a sleep that takes no time, the real
// process-wide generator, and a wall clock that reads back the chosen seed.

#include <cstdint>

extern uint32_t virtualNowMs;        // what platformMilliseconds returns; set by the frame driver
extern uint32_t virtualWallSeconds;  // what platformWallSeconds returns: the seed of this run

// The machine's real wall-clock time in whole seconds, for runs given no seed.
uint32_t realWallSeconds();
