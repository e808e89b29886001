// Radius evaluation: the 50 waves of each point's family summed through the
// ring-wave table into one key slot.
//
// Points of one family (j mod 4) share their waves, so the vector paths put
// points j, j+4, j+8, ... of one family side by side in one register. Every
// lane does exactly the scalar operations in the scalar order
// (dot as (x·x + y·y) + z·z, then 4095·d, truncation, table load, product,
// sum in wave order), and the final radius of every point goes through the
// same scalar code, so all paths give the same bits.

#include <cmath>
#include <cstdint>

#include "app/state.h"
#include "world/world.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

static constexpr int kWavesPerFamily = kWaveCount / 4;  // 50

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

static void evaluateScalar(int slot, int first, int end) {
  for (int j = first; j < end; ++j) {
    Float3 p = pointDirs[j];
    float e = 1.0f;
    for (int i = j & 3; i < kWaveCount; i += 4) {
      float d = dot(waveDirs[i], p);
      e = e + ringTable[i / kWavesPerOctave][ringColumn(d)] * waveAmps[i];
    }
    keyRadii[slot][j] = finishRadius(j, e);
  }
}

#if defined(__x86_64__)

// The vector paths work through chunks of up to kChunkPoints consecutive
// points, wave by wave: for each of the 50 wave positions m, every point of
// the chunk adds its term for wave (j mod 4) + 4m, so each point still adds
// its terms in wave order. Slot q of a chunk holds its points q, q+4, q+8, ...
// (lane s is point first + q + 4s), all of the family (first + q) mod 4 and so
// sharing one wave at each m. Lanes past the chunk's last point are padded
// with zero directions; they read column 4096 and are never stored.
//
// The table is read with plain loads, two columns taken from each 64-bit word
// of the column vector: on many CPUs that is faster than a gather.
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

static void evaluateChunkSse2(ChunkStage& c, int slot, int first, int count) {
  constexpr int L = 4;
  const int lanes = stageChunk(c, first, count, L);
  const __m128 scale = _mm_set1_ps(4095.0f);
  const __m128 high = _mm_set1_ps(4095.0f);
  const __m128 low = _mm_set1_ps(-4096.0f);
  const __m128i centre = _mm_set1_epi32(4096);
  for (int m = 0; m < kWavesPerFamily; ++m) {
    for (int q = 0; q < 4; ++q) {
      const int i = ((first + q) & 3) + 4 * m;
      const __m128 wx = _mm_set1_ps(waveDirs[i].x);
      const __m128 wy = _mm_set1_ps(waveDirs[i].y);
      const __m128 wz = _mm_set1_ps(waveDirs[i].z);
      const __m128 amp = _mm_set1_ps(waveAmps[i]);
      const float* row = ringTable[i / kWavesPerOctave];
      for (int s = 0; s < lanes; s += L) {
        __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wx, _mm_load_ps(&c.x[q][s])), _mm_mul_ps(wy, _mm_load_ps(&c.y[q][s]))),
                              _mm_mul_ps(wz, _mm_load_ps(&c.z[q][s])));
        __m128 t = _mm_max_ps(_mm_min_ps(_mm_mul_ps(scale, d), high), low);
        alignas(16) uint64_t column[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(column), _mm_add_epi32(_mm_cvttps_epi32(t), centre));
        __m128 value = _mm_setr_ps(row[static_cast<uint32_t>(column[0])], row[column[0] >> 32],
                                   row[static_cast<uint32_t>(column[1])], row[column[1] >> 32]);
        _mm_store_ps(&c.sums[q][s], _mm_add_ps(_mm_load_ps(&c.sums[q][s]), _mm_mul_ps(value, amp)));
      }
    }
  }
  storeChunk(c, slot, first, count);
}

__attribute__((target("avx2"))) static void evaluateChunkAvx2(ChunkStage& c, int slot, int first, int count) {
  constexpr int L = 8;
  const int lanes = stageChunk(c, first, count, L);
  const __m256 scale = _mm256_set1_ps(4095.0f);
  const __m256 high = _mm256_set1_ps(4095.0f);
  const __m256 low = _mm256_set1_ps(-4096.0f);
  const __m256i centre = _mm256_set1_epi32(4096);
  for (int m = 0; m < kWavesPerFamily; ++m) {
    for (int q = 0; q < 4; ++q) {
      const int i = ((first + q) & 3) + 4 * m;
      const __m256 wx = _mm256_set1_ps(waveDirs[i].x);
      const __m256 wy = _mm256_set1_ps(waveDirs[i].y);
      const __m256 wz = _mm256_set1_ps(waveDirs[i].z);
      const __m256 amp = _mm256_set1_ps(waveAmps[i]);
      const float* row = ringTable[i / kWavesPerOctave];
      for (int s = 0; s < lanes; s += L) {
        __m256 d = _mm256_add_ps(
            _mm256_add_ps(_mm256_mul_ps(wx, _mm256_load_ps(&c.x[q][s])), _mm256_mul_ps(wy, _mm256_load_ps(&c.y[q][s]))),
            _mm256_mul_ps(wz, _mm256_load_ps(&c.z[q][s])));
        __m256 t = _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(scale, d), high), low);
        alignas(32) uint64_t column[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(column), _mm256_add_epi32(_mm256_cvttps_epi32(t), centre));
        __m128 lo = _mm_setr_ps(row[static_cast<uint32_t>(column[0])], row[column[0] >> 32],
                                row[static_cast<uint32_t>(column[1])], row[column[1] >> 32]);
        __m128 hi = _mm_setr_ps(row[static_cast<uint32_t>(column[2])], row[column[2] >> 32],
                                row[static_cast<uint32_t>(column[3])], row[column[3] >> 32]);
        __m256 value = _mm256_set_m128(hi, lo);
        _mm256_store_ps(&c.sums[q][s], _mm256_add_ps(_mm256_load_ps(&c.sums[q][s]), _mm256_mul_ps(value, amp)));
      }
    }
  }
  storeChunk(c, slot, first, count);
}

#endif

bool radiiPathSupported(RadiiPath path) {
  switch (path) {
    case RadiiPath::kScalar:
      return true;
#if defined(__x86_64__)
    case RadiiPath::kSse2:
      return true;
    case RadiiPath::kAvx2:
      return __builtin_cpu_supports("avx2");
#endif
    default:
      return false;
  }
}

RadiiPath fastestRadiiPath() {
  if (radiiPathSupported(RadiiPath::kAvx2)) return RadiiPath::kAvx2;
  if (radiiPathSupported(RadiiPath::kSse2)) return RadiiPath::kSse2;
  return RadiiPath::kScalar;
}

void evaluateRadiiWith(RadiiPath path, int slot, int first, int end) {
  // Only existing points are ever touched, whatever range is asked for.
  if (first < 0) first = 0;
  if (end > kPointCount) end = kPointCount;
  if (first >= end) return;
  if (!radiiPathSupported(path)) path = fastestRadiiPath();
#if defined(__x86_64__)
  ChunkStage stage;  // working copy of one chunk, on the stack (32 KiB)
#endif
  switch (path) {
#if defined(__x86_64__)
    case RadiiPath::kAvx2:
      for (int j = first; j < end; j += kChunkPoints) evaluateChunkAvx2(stage, slot, j, end - j < kChunkPoints ? end - j : kChunkPoints);
      return;
    case RadiiPath::kSse2:
      for (int j = first; j < end; j += kChunkPoints) evaluateChunkSse2(stage, slot, j, end - j < kChunkPoints ? end - j : kChunkPoints);
      return;
#endif
    default:
      evaluateScalar(slot, first, end);
      return;
  }
}

void evaluateRadii(int slot, int first, int end) { evaluateRadiiWith(fastestRadiiPath(), slot, first, end); }
