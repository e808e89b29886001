#pragma once
// The one GLUT window shared by every benchmark that draws. Opened on first
// use with the product's fixed GL state; each benchmark asks for its size.
// Needs an X display with GLX (tests/support/with-xvfb WxH quillora_bench);
// without one the benchmark skips with a message.

#include <benchmark/benchmark.h>

#include <sys/types.h>

// Gives the window width × height (opening it the first time), loads the
// product's projection and history for that size and swaps once. False, with
// the benchmark skipped, when there is no display or the screen is too small.
bool benchWindowOfSize(benchmark::State& state, int width, int height);

// Rasteriser threads of Mesa's llvmpipe in this process (threads named
// llvmpipe-N); 0 on other drivers.
int rasteriserThreadCount();

// A cloud like the real one in its opening seconds: 400,000 unit directions
// drawn from seed, colours 0.1..1.1 at alpha 0.008, radii near 1 that differ
// from key to key, every point on screen from eyeDistance units.
void fillBenchCloud(unsigned seed, float eyeDistance);

// A real scene: the world as start-up builds it from seed 12345, the three
// other slots filled with keys of their own, the camera flown for 2000
// steps, half way through a key segment (phase 600), a 16.7 ms frame time.
// Built once; later calls put the stores back as they were.
void loadBenchScene();

// CPU seconds (user and system, every thread) that process pid has used,
// from /proc; -1 once it is gone.
double processCpuSeconds(pid_t pid);
