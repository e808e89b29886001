// Radius evaluation: the 50 waves of each point's family summed through the
// ring-wave table into one key slot.
//
// Points of one family (j mod 4) share their waves, so the vector paths put
// points j, j+4, j+8, ... of one family side by side in one register: SSE2
// or AVX2 on x86-64, NEON on arm64 (both baselines have 4-lane vectors). Every
// lane does exactly the scalar operations in the scalar order
// (dot as (x·x + y·y) + z·z, then 4095·d, truncation, table load, product,
// sum in wave order), and the final radius of every point goes through the
// same scalar code, so all paths give the same bits.

#include <cmath>
#include <cstdint>

#include <cstring>

#include "math/float3.h"
#include "stores/stores.h"
#include "world/world_internal.h"

inline constexpr int kWavesPerFamily = kWaveCount / 4;  // 50 (inline: Clang takes a use inside a template for none)

int ringColumn(float d) {
  // For unit vectors |d| exceeds 1 by a few units in the last place at most,
  // so 4095·d stays below 4096 and truncates to at most 4095 (column 8191).
  // The bounds only come into play for directions that are not unit length;
  // they are written like the vector min/max, so a NaN also lands on 4095.
  float t = 4095.0f * d;
  t = t < 4095.0f ? t : 4095.0f;
  t = t > -4096.0f ? t : -4096.0f;
  return 4096 + static_cast<int>(t);
}

// The radius of point j from its wave sum e: base radius rising with
// the index, sign by parity, square-root relief. e = 0 gives −0.
static inline float finishRadius(int j, float e) {
  float r0 = (static_cast<float>(j) * 2.5e-06f) * 0.03f + 0.81f;
  float s = (j & 1) ? 1.0f : -1.0f;
  float g = r0 * s * e;
  float sign = g > 0.0f ? 1.0f : -1.0f;
  return std::sqrt(std::fabs(g)) * sign * 1.5f;
}

static void evaluateScalar(const WaveSet& waves, int slot, int first, int end) {
  for (int j = first; j < end; ++j) {
    Float3 p = pointDirs[j];
    float e = 1.0f;
    for (int i = j & 3; i < kWaveCount; i += 4) {
      float d = dot(waves.dirs[i], p);
      e = e + ringTable[i / kWavesPerOctave][ringColumn(d)] * waves.amps[i];
    }
    keyRadii[slot][j] = finishRadius(j, e);
  }
}

// The CPUs with vector paths: the same kernel, compiled for each.
#if defined(__x86_64__) || defined(__aarch64__)
#define QUILLORA_RADII_VECTORS 1
#endif

#if QUILLORA_RADII_VECTORS

// The vector paths work through chunks of up to kChunkPoints consecutive
// points, wave by wave: for each of the 50 wave positions m, every point of
// the chunk adds its term for wave (j mod 4) + 4m, so each point still adds
// its terms in wave order. Slot q of a chunk holds its points q, q+4, q+8, ...
// (lane s is point first + q + 4s), all of the family (first + q) mod 4 and so
// sharing one wave at each m. Lanes past the chunk's last point are padded
// with zero directions; they read column 4096 and are never stored.
static constexpr int kChunkPoints = 2048;
static constexpr int kSlotLanes = kChunkPoints / 4;  // lanes per family slot

struct alignas(32) ChunkStage {
  float x[4][kSlotLanes], y[4][kSlotLanes], z[4][kSlotLanes];  // directions per slot
  float sums[4][kSlotLanes];  // e per lane
};

// Lanes per slot actually evaluated: enough for count points, in whole vectors of L.
static int stageChunk(ChunkStage& c, int first, int count, int vectorLanes) {
  int lanes = (count + 3) / 4;
  lanes = (lanes + vectorLanes - 1) / vectorLanes * vectorLanes;
  for (int p = 0; p < 4 * lanes; ++p) {
    Float3 d = p < count ? pointDirs[first + p] : Float3{0.0f, 0.0f, 0.0f};
    c.x[p & 3][p >> 2] = d.x;
    c.y[p & 3][p >> 2] = d.y;
    c.z[p & 3][p >> 2] = d.z;
    c.sums[p & 3][p >> 2] = 1.0f;
  }
  return lanes;
}

static void storeChunk(const ChunkStage& c, int slot, int first, int count) {
  for (int p = 0; p < count; ++p) keyRadii[slot][first + p] = finishRadius(first + p, c.sums[p & 3][p >> 2]);
}

// The kernel, written once on GCC's generic vectors of L floats and inlined
// into one function per instruction set, which compiles it for that set:
// 4 lanes on SSE2 and NEON, 8 on AVX2. Each operation is the scalar one lane by lane:
// products and sums in single precision, the bounds as min and max, the
// truncation as a truncating conversion. The table is read with plain loads
// from the column vector stored to memory: on many CPUs that is faster than
// a gather.
template <int L>
struct Lanes {
  typedef float Floats __attribute__((vector_size(L * sizeof(float))));
  typedef int32_t Ints __attribute__((vector_size(L * sizeof(int32_t))));
};

template <int L>
__attribute__((always_inline)) static inline void evaluateChunk(const WaveSet& waves, ChunkStage& c, int slot, int first,
                                                                 int count) {
  using Floats = typename Lanes<L>::Floats;
  using Ints = typename Lanes<L>::Ints;
  const int lanes = stageChunk(c, first, count, L);
  const Floats scale = Floats{} + 4095.0f;
  const Floats high = Floats{} + 4095.0f;
  const Floats low = Floats{} - 4096.0f;
  for (int m = 0; m < kWavesPerFamily; ++m) {
    for (int q = 0; q < 4; ++q) {
      const int i = ((first + q) & 3) + 4 * m;
      const Floats wx = Floats{} + waves.dirs[i].x;
      const Floats wy = Floats{} + waves.dirs[i].y;
      const Floats wz = Floats{} + waves.dirs[i].z;
      const Floats amp = Floats{} + waves.amps[i];
      const float* row = ringTable[i / kWavesPerOctave];
      for (int s = 0; s < lanes; s += L) {
        Floats x, y, z, sum;
        std::memcpy(&x, &c.x[q][s], sizeof x);
        std::memcpy(&y, &c.y[q][s], sizeof y);
        std::memcpy(&z, &c.z[q][s], sizeof z);
        std::memcpy(&sum, &c.sums[q][s], sizeof sum);
        Floats d = (wx * x + wy * y) + wz * z;
        Floats t = scale * d;
        t = t < high ? t : high;
        t = t > low ? t : low;
        // Two columns from each 64-bit word: fewer stores and reloads than one load per column.
        alignas(32) uint64_t column[L / 2];
        Ints columns = __builtin_convertvector(t, Ints) + 4096;
        std::memcpy(column, &columns, sizeof columns);
        alignas(32) float profile[L];
        for (int l = 0; l < L / 2; ++l) {
          profile[2 * l] = row[static_cast<uint32_t>(column[l])];
          profile[2 * l + 1] = row[column[l] >> 32];
        }
        Floats value;
        std::memcpy(&value, profile, sizeof value);
        sum = sum + value * amp;
        std::memcpy(&c.sums[q][s], &sum, sizeof sum);
      }
    }
  }
  storeChunk(c, slot, first, count);
}

#if defined(__x86_64__)
static void evaluateChunkSse2(const WaveSet& waves, ChunkStage& c, int slot, int first, int count) {
  evaluateChunk<4>(waves, c, slot, first, count);
}

__attribute__((target("avx2"))) static void evaluateChunkAvx2(const WaveSet& waves, ChunkStage& c, int slot, int first,
                                                              int count) {
  evaluateChunk<8>(waves, c, slot, first, count);
}
#elif defined(__aarch64__)
// NEON is part of every arm64 CPU: products and sums are fmul and fadd (never
// fused, the build does not contract), the truncation fcvtzs, as in the
// scalar code.
static void evaluateChunkNeon(const WaveSet& waves, ChunkStage& c, int slot, int first, int count) {
  evaluateChunk<4>(waves, c, slot, first, count);
}
#endif

#endif

bool radiiPathSupported(RadiiPath path) {
  switch (path) {
    case RadiiPath::kScalar:
      return true;
#if defined(__x86_64__)
    case RadiiPath::kSse2:
      return true;
    case RadiiPath::kAvx2:
      __builtin_cpu_init();  // also when called before the constructors that would run it
      return __builtin_cpu_supports("avx2");
#elif defined(__aarch64__)
    case RadiiPath::kNeon:
      return true;
#endif
    default:
      return false;
  }
}

RadiiPath fastestRadiiPath() {
  if (radiiPathSupported(RadiiPath::kAvx2)) return RadiiPath::kAvx2;
  if (radiiPathSupported(RadiiPath::kSse2)) return RadiiPath::kSse2;
  if (radiiPathSupported(RadiiPath::kNeon)) return RadiiPath::kNeon;
  return RadiiPath::kScalar;
}

#if QUILLORA_RADII_VECTORS
using ChunkFunction = void (*)(const WaveSet&, ChunkStage&, int slot, int first, int count);
#else
using ChunkFunction = void (*)();
#endif

// The chunk kernel of a path; null for the scalar reference.
static ChunkFunction chunkFunctionOf(RadiiPath path) {
#if defined(__x86_64__)
  if (path == RadiiPath::kAvx2) return evaluateChunkAvx2;
  if (path == RadiiPath::kSse2) return evaluateChunkSse2;
#elif defined(__aarch64__)
  if (path == RadiiPath::kNeon) return evaluateChunkNeon;
#endif
  (void)path;
  return nullptr;
}

static void evaluateRange(ChunkFunction chunk, const WaveSet& waves, int slot, int first, int end) {
  (void)chunk;  // unused where there are no vector paths
  // Only existing points are ever touched, whatever range is asked for.
  if (first < 0) first = 0;
  if (end > kPointCount) end = kPointCount;
  if (first >= end) return;
#if QUILLORA_RADII_VECTORS
  if (chunk != nullptr) {
    ChunkStage stage;  // working copy of one chunk, on the stack (32 KiB)
    for (int j = first; j < end; j += kChunkPoints)
      chunk(waves, stage, slot, j, end - j < kChunkPoints ? end - j : kChunkPoints);
    return;
  }
#endif
  evaluateScalar(waves, slot, first, end);
}

void evaluateRadiiWith(RadiiPath path, int slot, int first, int end) {
  if (!radiiPathSupported(path)) path = fastestRadiiPath();
  evaluateRange(chunkFunctionOf(path), currentWaveSet(), slot, first, end);
}

// The CPU does not change while the program runs: its kernel is chosen once.
static const ChunkFunction kThisCpusChunk = chunkFunctionOf(fastestRadiiPath());

void evaluateRadii(int slot, int first, int end) { evaluateRange(kThisCpusChunk, currentWaveSet(), slot, first, end); }

void evaluateRadiiOf(const WaveSet& waves, int slot, int first, int end) {
  evaluateRange(kThisCpusChunk, waves, slot, first, end);
}
