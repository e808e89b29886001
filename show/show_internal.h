#pragma once
// The show's clock and input state, for tests.

#include <cstdint>

inline constexpr uint32_t kFrameSleepMs = 16;  // rest after every drawn frame
// Longest gap one idle call catches up. A suspend or a clock jump would
// otherwise mean millions of owed steps; anything beyond this is dropped.
inline constexpr uint32_t kMaxCatchUpMs = 10000;

extern float timeAccumulator;  // seconds of wall-clock time not yet turned into steps
extern int idleCalls;          // idle calls so far; stops counting once the exit is armed
extern int lastMouseX, lastMouseY;  // pointer position of the last motion report; (0, 0) before any

void startClock();             // accumulator 0, the clock's reading taken as the previous call's
