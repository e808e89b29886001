#pragma once
// Test stand-in for the platform layer (platform/platform.h), linked in place
// of the real one. The test owns the clock and sees every sleep and draw.

#include <cstdint>
#include <initializer_list>

extern uint32_t scriptedNowMs;        // what platformMilliseconds returns
extern uint32_t scriptedWallSeconds;  // what platformWallSeconds returns
extern int scriptedSleepCalls;        // platformSleep calls so far
extern uint64_t scriptedSleptMs;      // their total
extern bool scriptedCursorHidden;     // set by platformHideCursor
extern uint64_t scriptedDrawCount;    // platformRand calls so far

// Queue draws that platformRand returns next, before it goes back to the real
// generator's sequence (which the queued draws do not advance).
void scriptDraws(std::initializer_list<int> draws);
int scriptedDrawsLeft();
// Back to the start: clock 0, counters 0, queue empty, generator unseeded.
void resetScriptedPlatform();
