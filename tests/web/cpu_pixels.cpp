// The CPU drawer's pixel arithmetic built with WebAssembly's vector
// instructions (-msimd128), run under node: its fade on every level under
// every factor and its saturating add on random pictures, against the rules,
// as tests/render/cpu_drawer_test.cpp checks the SSE2 and NEON paths. Prints
// one line and exits 0 when every byte is the rule's, 1 otherwise.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "render/render_internal.h"

namespace {

// v · m / 65536 to the nearest level, halves up; the fourth byte 255.
long fadeMisses() {
  std::vector<uint8_t> levels(1024), pixels(1024 + 64);
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>(i * 7 + i / 256);  // each level four times
  long wrong = 0;
  for (unsigned m = 0; m <= 65535u; ++m) {
    size_t start = m % 13, bytes = 4 * (256 - m % 29);
    std::memset(pixels.data(), 0xa5, pixels.size());
    std::memcpy(pixels.data() + start, levels.data(), bytes);
    fadePixelsForTest(pixels.data() + start, bytes, static_cast<uint16_t>(m));
    for (size_t i = 0; i < pixels.size(); ++i) {
      bool inRun = i >= start && i < start + bytes;
      size_t at = i - start;
      unsigned want = !inRun ? 0xa5 : at % 4 == 3 ? 255 : (levels[at] * m + 32768u) >> 16;
      wrong += pixels[i] != want;
    }
  }
  return wrong;
}

// Each byte plus its level, held to 255, on runs of 0 to 40 pixels.
long addMisses() {
  std::mt19937 rng(20270104);
  std::vector<uint8_t> pixels(4 * 48 + 16), before;
  long wrong = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    int count = trial % 41, start = trial % 7;
    for (uint8_t& b : pixels) b = static_cast<uint8_t>(trial % 3 == 0 ? 200 + rng() % 56 : rng());
    uint32_t levels = static_cast<uint32_t>(rng());
    if (trial % 5 == 0) levels &= 0x00030303u;
    before = pixels;
    addToPixelsForTest(pixels.data() + start, count, levels);
    for (size_t i = 0; i < pixels.size(); ++i) {
      long at = static_cast<long>(i) - start;
      unsigned want = before[i];
      if (at >= 0 && at < 4L * count) {
        want += (levels >> (8 * (at % 4))) & 0xffu;
        if (want > 255u) want = 255u;
      }
      wrong += pixels[i] != want;
    }
  }
  return wrong;
}

}  // namespace

int main() {
#if !defined(__wasm_simd128__)
  std::printf("FAIL: built without WebAssembly's vector instructions\n");
  return 1;
#endif
  long fade = fadeMisses(), add = addMisses();
  std::printf("%s: the fade's vector path %ld bytes from the rule, the add's %ld\n", fade + add == 0 ? "ok" : "FAIL", fade, add);
  return fade + add == 0 ? 0 : 1;
}
