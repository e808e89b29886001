#pragma once
// The shared stores: every piece of state that more than one subsystem reads.
// All of them are fixed-size, zero-filled at load time (static storage) and
// live for the whole process; nothing is allocated while running.
// Writers and readers are noted on each store.

#include <cstdint>

#include "math/float3.h"

// Sizes, fixed at build time.
inline constexpr int kPointCount = 400000;     // points in the cloud
inline constexpr int kKeySlotCount = 5;        // key radius buffers in the ring (4 drawn + 1 being built)
inline constexpr int kWaveCount = 200;         // waves per wave set
inline constexpr int kWavesPerOctave = 7;      // wave i belongs to octave i / 7 (0..28)
inline constexpr int kRingRows = 29;           // one profile row per octave 0..28: waves 196..199 are octave 28
inline constexpr int kRingColumns = 8192;      // column i stands for the dot product i/4096 − 1
inline constexpr float kStepSeconds = 0.0166f; // one simulation step (exactly 0.0166, not 1/60)
inline constexpr int kStepsPerKey = 1200;      // steps per key segment (19.92 s)
inline constexpr int kPointsPerStep = 334;     // radii computed per step (1198 steps fill a key)
inline constexpr int kArmingIdleCalls = 25;    // input ends the program only after this many idle calls

// Point cloud, built once at start-up by the world.
extern Float3 pointDirs[kPointCount];          // unit directions; read by the key ring and the renderer
extern float pointColors[kPointCount][4];      // R, G, B in 0.1..1.1, A = 0.008; read by the renderer

// Ring-wave profiles, built once at start-up by the world.
extern float ringTable[kRingRows][kRingColumns]; // cos(k_r · acos(x)), k_r = (π/2)^r; read by the key ring

// The current wave set, redrawn at the start of every key segment.
extern Float3 waveDirs[kWaveCount];            // unit pole directions
extern float waveAmps[kWaveCount];             // signed amplitudes

// The key ring, filled a slice per step.
extern float keyRadii[kKeySlotCount][kPointCount]; // radii (may be negative), slot-major; read by the renderer
extern int keySlot;                            // 0..4, the renderer's oldest key; starts at 4
extern int phase;                              // 0..1199, stepCount mod 1200 as of the latest step

// Frame clock.
extern uint32_t stepCount;                     // simulation steps run so far; wraps at 2^32
extern float smoothedFrameTime;                // seconds, low-passed elapsed time of drawing idle calls
extern bool exitArmed;                         // set once after 25 idle calls; input then ends the program

// Camera, written by the flight, read by the renderer.
extern Float3 eye;                             // camera position; starts (0, 0, 0.2)
extern Float3 lookTarget;                      // point looked at; starts (0, 0, 0)
