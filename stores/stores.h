#pragma once
// The shared stores: every piece of state that more than one room reads.
// All of them are fixed-size, zero-filled at load time (static storage) and
// live for the whole process; nothing is allocated while running. This room
// sits at the bottom of the house: it holds data only, no behaviour, no GL.
// Each store names the room that writes it and the rooms that read it.

#include <cstdint>

// Three single-precision floats, dense (x, y, z, nothing between), so that an
// array of them is an array of floats and the renderer can hand one to
// glVertex3fv as it stands. y is the vertical axis. Its arithmetic is in
// math/float3.h.
struct Float3 {
  float x, y, z;
};
static_assert(sizeof(Float3) == 3 * sizeof(float), "Float3 must stay dense");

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
inline constexpr int kArmingIdleCalls = 25;    // input ends the show only after this many idle calls

// Point cloud: written once at start-up by world/, read by world/ and render/.
extern Float3 pointDirs[kPointCount];          // unit directions
extern float pointColors[kPointCount][4];      // R, G, B in 0.1..1.1, A = 0.008

// Ring-wave profiles: written once at start-up by world/, read by world/.
extern float ringTable[kRingRows][kRingColumns]; // cos(k_r · acos(x)), k_r = (π/2)^r, values in −1..1

// The current wave set: written by world/ at the start of every key segment, read by world/.
extern Float3 waveDirs[kWaveCount];            // unit pole directions
extern float waveAmps[kWaveCount];             // signed amplitudes, |a| up to about 6.25 × a normal draw

// The key ring: written by world/ a slice per step, read by render/.
extern float keyRadii[kKeySlotCount][kPointCount]; // radii in world units (may be negative), slot-major
extern int keySlot;                            // 0..4, the renderer's oldest key; starts at 4
extern int phase;                              // 0..1199, stepCount mod 1200 as of the latest step

// Frame clock: written by show/, read by world/, camera/ (stepCount) and render/ (smoothedFrameTime).
extern uint32_t stepCount;                     // simulation steps run so far; wraps at 2^32
extern float smoothedFrameTime;                // seconds, low-passed elapsed time of drawing idle calls
extern bool exitArmed;                         // set once after 25 idle calls; input then ends the show

// Camera: written by camera/, read by render/.
extern Float3 eye;                             // camera position in world units; starts (0, 0, 0.2)
extern Float3 lookTarget;                      // point looked at; starts (0, 0, 0)
