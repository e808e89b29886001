// Virtual platform for quillora-still. Time passes only when the frame
// driver says so, so a run depends on its arguments alone.

#include "tools/still/virtual_platform.h"

#include <ctime>

#include "platform/platform.h"
#include "platform/rand15.h"

uint32_t virtualNowMs = 0;
uint32_t virtualWallSeconds = 0;

static uint32_t randState = kRand15StartState;

uint32_t platformMilliseconds() { return virtualNowMs; }

// The rest after a frame is part of the 60 fps schedule the driver keeps;
// it must not move the clock a second time.
void platformSleep(uint32_t) {}

uint32_t platformWallSeconds() { return virtualWallSeconds; }

void platformHideCursor() {}

int platformRand() { return rand15Next(randState); }

void platformSeedRandom(uint32_t seed) { randState = seed; }

uint32_t realWallSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }
