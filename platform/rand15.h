#pragma once
// The generator behind platformRand, the same on every OS and build so that a
// seed always gives the same show: the C standard's example generator,
// state = state × 1103515245 + 12345 (mod 2^32), each draw (state / 65536) mod 32768.

#include <cstdint>

inline constexpr uint32_t kRand15StartState = 1;  // the state before the first seed

inline int rand15Next(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state / 65536u) % 32768u);
}
