// The CPU drawer's pixel arithmetic swept against its rules, for the test of
// each build's vector path: SSE2 and NEON in tests/render/cpu_drawer_test.cpp,
// WebAssembly's in tests/web/cpu_pixels.cpp (under node).
#pragma once

// Called with a line for each of the first few bytes that break their rule.
using PixelMissReport = void (*)(const char* line);

// Every level under every fade factor m (0..65535), in runs whose lengths and
// starts leave the vector path's 16-byte blocks a tail of every length: each
// colour byte becomes v · m / 65536 to the nearest (halves up), the fourth
// 255, and nothing outside the run is touched. Returns the bytes wrong.
long fadeSweepMisses(PixelMissReport report);

// The saturating add on runs of 0 to 40 pixels (the vector path's blocks of
// four and two and the single pixels after them), random levels on random
// pictures: each byte plus its level, held to 255, nothing outside the run
// touched. Returns the bytes wrong.
long addSweepMisses(PixelMissReport report);
