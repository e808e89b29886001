#include "tests/support/pixel_sweeps.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "render/render_internal.h"

static constexpr long kReported = 5;  // misses told one by one; the rest only counted

long fadeSweepMisses(PixelMissReport report) {
  std::vector<uint8_t> levels(1024), pixels(1024 + 64);
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>(i * 7 + i / 256);  // each level four times
  long wrong = 0;
  char line[160];
  for (unsigned m = 0; m <= 65535u; ++m) {
    size_t start = m % 13, bytes = 4 * (256 - m % 29);  // 908 to 1024 bytes, 0 to 12 bytes off
    std::memset(pixels.data(), 0xa5, pixels.size());
    std::memcpy(pixels.data() + start, levels.data(), bytes);
    fadePixelsForTest(pixels.data() + start, bytes, static_cast<uint16_t>(m));
    for (size_t i = 0; i < pixels.size(); ++i) {
      bool inRun = i >= start && i < start + bytes;
      size_t at = i - start;
      unsigned want = !inRun ? 0xa5 : at % 4 == 3 ? 255 : (levels[at] * m + 32768u) >> 16;
      if (pixels[i] == want) continue;
      if (++wrong <= kReported) {
        std::snprintf(line, sizeof line, "factor %u, byte %ld of the run: %d, the rule gives %u", m,
                      static_cast<long>(i) - static_cast<long>(start), pixels[i], want);
        report(line);
      }
    }
  }
  return wrong;
}

long addSweepMisses(PixelMissReport report) {
  std::mt19937 rng(20270104);
  std::vector<uint8_t> pixels(4 * 48 + 16), before;
  long wrong = 0;
  char line[160];
  for (int trial = 0; trial < 20000; ++trial) {
    int count = trial % 41, start = trial % 7;
    for (uint8_t& b : pixels) b = static_cast<uint8_t>(trial % 3 == 0 ? 200 + rng() % 56 : rng());
    uint32_t levels = static_cast<uint32_t>(rng());
    if (trial % 5 == 0) levels &= 0x00030303u;  // the levels a point adds: 0..2 a channel, 0 in the fourth
    before = pixels;
    addToPixelsForTest(pixels.data() + start, count, levels);
    for (size_t i = 0; i < pixels.size(); ++i) {
      long at = static_cast<long>(i) - start;
      unsigned want = before[i];
      if (at >= 0 && at < 4L * count) {
        want += (levels >> (8 * (at % 4))) & 0xffu;
        if (want > 255u) want = 255u;
      }
      if (pixels[i] == want) continue;
      if (++wrong <= kReported) {
        std::snprintf(line, sizeof line, "%d pixels, levels 0x%08x, byte %ld: %d, the rule gives %u", count,
                      static_cast<unsigned>(levels), at, pixels[i], want);
        report(line);
      }
    }
  }
  return wrong;
}
