#pragma once
// The process-wide 15-bit generator every random quantity of the show is
// drawn from, the same on every OS and build so that a seed always gives the
// same show: the C standard's example generator,
// state = state × 1103515245 + 12345 (mod 2^32), each draw (state / 65536) mod 32768.
// Seeded once at start-up (show/) from the wall clock in seconds.

#include <cstdint>

inline constexpr int kRandomMax = 32767;            // draws are 0..kRandomMax, uniform
inline constexpr uint32_t kRandomStartState = 1;    // the state before the first seed

void seedRandom(uint32_t seed);  // sets the state; the next draw follows from it
int drawRandom();                // the next draw, 0..32767

// One step of the generator on a given state: the arithmetic behind
// drawRandom, for a generator that must follow the same sequence.
inline int nextRandom(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state / 65536u) % 32768u);
}
