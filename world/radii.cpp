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

// Steps 3–7 of a point's radius from its wave sum e: base radius rising with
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
// points wave by wave: for each of the 50 wave positions m, every point of
// the chunk adds its term for wave (j mod 4) + 4m. Each point still adds its
// terms in wave order; working wave-major keeps the table reads within the
// one or two rows of the current waves (32 KiB each) instead of spreading
// every point's 50 reads over the whole table, which does not fit in L2.
//
// Inside a chunk the points go in groups of 4·L (L lanes), and register q of
// a group holds its points q, q+4, ..., q+4(L−1), which all share the family
// (first + q) mod 4 and so the same wave. A group cut short by the chunk's end
// is padded with zero directions; those lanes read column 4096 and are never
// stored.
static constexpr int kChunkPoints = 1024;

// Stages the chunk's directions as vectors v = 4·group + q of L lanes.
template <int L>
static void stageChunk(int first, int count, int groups, float (*px)[L], float (*py)[L], float (*pz)[L]) {
  for (int p = 0; p < groups * 4 * L; ++p) {
    Float3 d = p < count ? pointDirs[first + p] : Float3{0.0f, 0.0f, 0.0f};
    int v = (p / (4 * L)) * 4 + (p & 3);
    int lane = (p % (4 * L)) >> 2;
    px[v][lane] = d.x;
    py[v][lane] = d.y;
    pz[v][lane] = d.z;
  }
}

template <int L>
static void storeChunk(int slot, int first, int count, const float (*sums)[L]) {
  for (int p = 0; p < count; ++p) {
    int v = (p / (4 * L)) * 4 + (p & 3);
    int lane = (p % (4 * L)) >> 2;
    keyRadii[slot][first + p] = finishRadius(first + p, sums[v][lane]);
  }
}

static void evaluateChunkSse2(int slot, int first, int count) {
  constexpr int L = 4;
  constexpr int kVectors = kChunkPoints / L;
  alignas(16) float px[kVectors][L], py[kVectors][L], pz[kVectors][L], sums[kVectors][L];
  const int groups = (count + 4 * L - 1) / (4 * L);
  stageChunk<L>(first, count, groups, px, py, pz);
  for (int v = 0; v < groups * 4; ++v) _mm_store_ps(sums[v], _mm_set1_ps(1.0f));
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
      for (int v = q; v < groups * 4; v += 4) {
        __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wx, _mm_load_ps(px[v])), _mm_mul_ps(wy, _mm_load_ps(py[v]))),
                              _mm_mul_ps(wz, _mm_load_ps(pz[v])));
        __m128 t = _mm_max_ps(_mm_min_ps(_mm_mul_ps(scale, d), high), low);
        alignas(16) int n[L];
        _mm_store_si128(reinterpret_cast<__m128i*>(n), _mm_add_epi32(_mm_cvttps_epi32(t), centre));
        __m128 value = _mm_setr_ps(row[n[0]], row[n[1]], row[n[2]], row[n[3]]);
        _mm_store_ps(sums[v], _mm_add_ps(_mm_load_ps(sums[v]), _mm_mul_ps(value, amp)));
      }
    }
  }
  storeChunk<L>(slot, first, count, sums);
}

__attribute__((target("avx2"))) static void evaluateChunkAvx2(int slot, int first, int count) {
  constexpr int L = 8;
  constexpr int kVectors = kChunkPoints / L;
  alignas(32) float px[kVectors][L], py[kVectors][L], pz[kVectors][L], sums[kVectors][L];
  const int groups = (count + 4 * L - 1) / (4 * L);
  stageChunk<L>(first, count, groups, px, py, pz);
  for (int v = 0; v < groups * 4; ++v) _mm256_store_ps(sums[v], _mm256_set1_ps(1.0f));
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
      for (int v = q; v < groups * 4; v += 4) {
        __m256 d = _mm256_add_ps(
            _mm256_add_ps(_mm256_mul_ps(wx, _mm256_load_ps(px[v])), _mm256_mul_ps(wy, _mm256_load_ps(py[v]))),
            _mm256_mul_ps(wz, _mm256_load_ps(pz[v])));
        __m256 t = _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(scale, d), high), low);
        __m256i n = _mm256_add_epi32(_mm256_cvttps_epi32(t), centre);
        __m256 value = _mm256_i32gather_ps(row, n, 4);
        _mm256_store_ps(sums[v], _mm256_add_ps(_mm256_load_ps(sums[v]), _mm256_mul_ps(value, amp)));
      }
    }
  }
  storeChunk<L>(slot, first, count, sums);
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
  switch (path) {
#if defined(__x86_64__)
    case RadiiPath::kAvx2:
      for (int j = first; j < end; j += kChunkPoints) evaluateChunkAvx2(slot, j, end - j < kChunkPoints ? end - j : kChunkPoints);
      return;
    case RadiiPath::kSse2:
      for (int j = first; j < end; j += kChunkPoints) evaluateChunkSse2(slot, j, end - j < kChunkPoints ? end - j : kChunkPoints);
      return;
#endif
    default:
      evaluateScalar(slot, first, end);
      return;
  }
}

void evaluateRadii(int slot, int first, int end) { evaluateRadiiWith(fastestRadiiPath(), slot, first, end); }
