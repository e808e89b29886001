#pragma once
// The calls the program needs from the operating system and its runtime,
// and nothing else. One implementation file per OS (linux.cpp here); tests
// and the offscreen tool link their own scripted or virtual versions instead.

#include <cstdint>

uint32_t platformMilliseconds();        // monotonic clock in ms; wraps at 2^32, so take differences unsigned
void platformSleep(uint32_t ms);        // block the thread for at least ms milliseconds
uint32_t platformWallSeconds();         // wall-clock time in whole seconds, for the seed
void platformHideCursor();              // hide the pointer over the program's window
int platformRand();                     // process-wide generator: 0..32767, uniform
void platformSeedRandom(uint32_t seed); // reseed it; before the first seed it behaves as if seeded with 1
