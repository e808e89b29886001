#pragma once
// What the tests run the show on: the virtual platform (platform/virtual.h),
// whose clock the test sets by hand and whose sleeps it counts, and a
// scripted stand-in for the generator (math/random.h), linked in place of the
// real one, that plays queued draws before going on with the real sequence.

#include <cstdint>
#include <initializer_list>

#include "platform/virtual.h"

extern uint64_t scriptedDrawCount;  // drawRandom calls so far

// Queue draws that drawRandom returns next, before it goes back to the real
// generator's sequence (which the queued draws do not advance).
void scriptDraws(std::initializer_list<int> draws);
int scriptedDrawsLeft();
// Back to the start: clock 0, sleeps 0, queue empty, generator unseeded.
void resetScriptedPlatform();
