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
uint32_t randomState();          // the state now: seedRandom(randomState()) changes nothing

// One step of the generator on a given state: the arithmetic behind
// drawRandom, for a generator that must follow the same sequence.
inline int nextRandom(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state / 65536u) % 32768u);
}

// The state after `draws` further steps from state, in O(log draws): the
// step is x -> a·x + c, so n steps are x -> A·x + C with A = a^n and
// C = c·(a^(n−1) + ... + a + 1), built by squaring. Lets work that takes a
// known number of draws be split into pieces that start at their own place
// in the sequence and still draw exactly what one pass would.
inline uint32_t advanceRandomState(uint32_t state, uint64_t draws) {
  uint32_t multiplier = 1u, increment = 0u;             // the n steps taken so far: x -> multiplier·x + increment
  uint32_t stepMultiplier = 1103515245u, stepIncrement = 12345u;  // 2^k steps
  for (; draws != 0; draws >>= 1) {
    if (draws & 1u) {
      multiplier *= stepMultiplier;
      increment = increment * stepMultiplier + stepIncrement;
    }
    stepIncrement = stepIncrement * stepMultiplier + stepIncrement;
    stepMultiplier *= stepMultiplier;
  }
  return state * multiplier + increment;
}
