#pragma once
// The platform layer with virtual time (virtual.cpp, linked in place of an
// OS's file): the millisecond clock reads what its caller set, and a sleep
// takes no time but is counted. The wall clock is the real one. Used by the
// offscreen tool, whose frames follow a virtual 60 Hz schedule, and by the
// tests, which set the clock by hand.

#include <cstdint>

extern uint32_t virtualNowMs;    // what platformMilliseconds returns
extern int virtualSleepCalls;    // platformSleep calls so far
extern uint64_t virtualSleptMs;  // the milliseconds they asked for, in total
