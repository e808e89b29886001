// The CPU drawer: the frame drawn in memory on the machine's cores, for where
// GL itself would draw it on the CPU (render.h says which drivers), ten and
// more times faster than such a driver draws the show's overlapping points.
// GL-free; the picture reaches the screen through the front end's GL or its
// window system (render.h's CpuDelivery).
//
// It draws what the GL drawers draw, by the rules of GL's fixed pipeline as a
// GPU's blend unit computes them:
//   - The fade: every channel level v of the kept picture becomes v · (1 − α)
//     rounded to the nearest level, with 1 − α taken to 16 bits
//     ((v · m + 32768) >> 16, m = round((1 − α) · 65536), at most 65535,
//     which keeps every level as it is where α is 0). Old light therefore
//     sinks to the faint level that the fade holds for ever, the v with
//     v · α < 1/2 (level 1 at 60 frames a second, where α is 0.43). Mesa's
//     llvmpipe rounds differently (it takes level 1 to 0 from α = 0.26), a GPU
//     and SwiftShader round so.
//   - A point of size s (6 × its scale, rounded to a whole number, halves
//     down, at least 1) covers the s × s pixels whose centres lie in the
//     square of side s around its window position, taken to 1/256 of a pixel
//     as GL's rasterisers snap it; on an exact edge, the pixel to the right
//     and above is in (GL's rule for points: an even size centres the square
//     on the nearest pixel corner, an odd one on the centre of the pixel
//     holding the point). A point is drawn only where its centre is inside
//     the view volume (GL clips points by their centre, its edges included),
//     and its square is cut to its monitor, as a scissor would.
//   - Each point adds to each channel of each pixel it covers
//     round(255 · c · a) levels, its colour c and its alpha a (the design's
//     0.008, times a preview's weight) each held to 0..1 as GL holds vertex
//     colours, saturating at 255: one rounding, as SRC_ALPHA, ONE blending is
//     computed by GPUs and SwiftShader. (llvmpipe rounds colour and alpha to 8
//     bits first, which makes a channel of 0.735–0.75 add one level where it
//     should add two, and gives pixels colours no sum of the points' colours
//     can make.) A point adds only 0–2 levels, so this rule decides the
//     picture's brightness.
//   - Points below a pixel of a drawable standing for a screen (a preview)
//     have their light gathered as the GL drawer gathers it
//     (gathered_light.cpp) and added to the picture with saturation.
//
// The same bytes come out on every platform and at every thread count: the
// positions are IEEE single-precision sums in a fixed order (no contraction),
// and the rest is integer arithmetic; saturating additions of levels of 0 and
// more give the same sum in any order, so the points of a pixel may be added
// in any order by any thread.
//
// A frame on T threads (1 to 8) goes in stages for each monitor: (A) every
// thread fades its own bands of the picture (horizontal bands of kBandRows
// rows, band b belonging to thread b mod T) and places its own share of the
// points, counting how many squares fall in each band; (A2) every thread
// files its squares by band, into the places the counts give it; then (B)
// every thread draws its bands one after the other, each band's squares cut
// to its rows, so that what a thread draws on stays in its cache. No pixel is
// written by two threads; the stages meet at barriers, and a thread waiting
// for another (at a barrier, for a frame, for its end) sleeps on a condition
// variable, whose mutex guards nothing else.
// The picture and the squares' stores are allocated when the drawable (or
// the points) grow, the threads once; nothing is allocated per frame.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "render/drawers.h"
#include "render/frame_math.h"
#include "render/render_internal.h"
#include "stores/stores.h"

// libstdc++ built for mingw-w64's win32 thread model has no std::thread, and
// WebAssembly built without threads has none that can run: there the frame
// is drawn on the calling thread.
#if (defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)) || \
    (defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__))
#define QUILLORA_NO_THREADS 1
#endif
#if !defined(QUILLORA_NO_THREADS)
#include <condition_variable>
#include <mutex>
#endif

static constexpr int kBandRows = 32;    // rows of a band, the unit of the picture a thread owns
static constexpr int kMaxThreads = 8;
static_assert(kMaxThreads < 16, "a frame's threads are the low 4 bits of its signal");
static constexpr int kMaxBands = (16384 + kBandRows - 1) / kBandRows + 1;
static constexpr int kChunks = kPointCount / kBlendChunk;

// One point's square on a monitor: its top-left pixel (of the drawable, top
// row 0; either may lie beyond the monitor) and the levels it adds, one byte a
// channel in the picture's order, 0 in the fourth.
struct Square {
  int16_t left, top;
  uint32_t levels;
};

// A barrier for the drawing threads: the last to arrive lets all go on.
struct Barrier {
  std::atomic<int> arrived{0};
  std::atomic<uint32_t> round{0};
};

// The drawer's state, in one block.
static struct {
  // The picture: width × height pixels of 4 bytes, top row first, no gaps.
  uint8_t* pixels = nullptr;
  size_t capacity = 0;        // bytes allocated; grown with the drawable, never shrunk
  int width = 0, height = 0;  // 0 × 0: no picture, frames draw nothing
  PixelOrder order = PixelOrder::kBgra;
  int redByte = 2, greenByte = 1, blueByte = 0;  // each channel's byte in a pixel
  bool startsFlat = false;    // the next frame starts from flatLevel in every channel of every pixel
  uint8_t flatLevel = 0;

  // The threads: how many draw a frame (set before the first, or by the
  // tests between frames), how many exist, and the frame's signals.
  int wantedThreads = 0;      // as setCpuThreads asked; 0: the machine's processors
  int threads = 0;            // 0 until the first frame chooses
  int started = 0;            // worker threads running (never more are made than kMaxThreads)
  bool onCaller = false;      // no threads could be made: frames are drawn by cpuStartFrame itself
  // Raised to start a frame: its number above the low 4 bits, its threads in
  // them, so that a worker learns from one reading both that a frame has
  // started and whether it is one of its threads (a count read apart from the
  // number may already be the next frame's, and a worker made between frames
  // must not take the last frame for a new one).
  std::atomic<uint32_t> frameSignal{0};
  std::atomic<int> busy{0};   // workers still on the frame; 0 once it is finished
  Barrier stage;

  // The frame being drawn: copied by cpuStartFrame, read by every thread.
  FrameShape shape;
  uint16_t fadeFactor = 0;    // m above: 1 − α in 1/65536
  float weights[4] = {};
  const float* slots[4] = {};
  float view[16] = {};

  // The squares of a monitor: placed by each thread from its first point's
  // place in placed, the drawn ones only, then filed by band:
  // band b's squares are filed[bandStart[b] .. bandStart[b + 1]), those of
  // thread t's points from its own place in it. A square is filed in every
  // band it touches. Never freed while the process runs (its workers may be
  // drawing from them as it exits).
  Square* placed = nullptr;          // kPointCount of them
  Square* filed = nullptr;
  size_t filedCapacity = 0;          // squares filed can hold: kPointCount × the bands a square can touch
  int placedCount[kMaxThreads] = {};        // squares placed by thread t
  int counts[kMaxThreads][kMaxBands] = {};  // squares of thread t's points in each band
  int bandStart[kMaxBands + 1] = {};
  uint8_t bandOwner[kMaxBands] = {};  // the thread owning band b: b mod threads

  // The overlay's line over the frame last finished: what was under it on
  // each monitor, put back before the next frame starts.
  OverlayRect underOverlay[kMaxMonitors] = {};
  int overlaid = 0;                   // monitors whose pixels under the line are saved
  uint8_t* savedUnderOverlay = nullptr;  // kMaxMonitors × kMaxOverlayBytes, made at the first line
} cpu;

// --- The arithmetic of pixels: integer only, the same bytes whichever path.

// Adds levels (four bytes) to each of count pixels, saturating per byte.
static void addToPixels(uint8_t* p, int count, uint32_t levels) {
#if defined(__SSE2__)
  const __m128i add = _mm_set1_epi32(static_cast<int>(levels));
  for (; count >= 4; count -= 4, p += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<__m128i*>(p)), add));
  if (count >= 2) {
    __m128i two = _mm_loadl_epi64(reinterpret_cast<__m128i*>(p));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_adds_epu8(two, add));
    count -= 2;
    p += 8;
  }
#elif defined(__ARM_NEON)
  const uint8x16_t add = vreinterpretq_u8_u32(vdupq_n_u32(levels));
  for (; count >= 4; count -= 4, p += 16) vst1q_u8(p, vqaddq_u8(vld1q_u8(p), add));
  if (count >= 2) {
    vst1_u8(p, vqadd_u8(vld1_u8(p), vget_low_u8(add)));
    count -= 2;
    p += 8;
  }
#elif defined(__wasm_simd128__)
  const v128_t add = wasm_i32x4_splat(static_cast<int32_t>(levels));
  for (; count >= 4; count -= 4, p += 16) wasm_v128_store(p, wasm_u8x16_add_sat(wasm_v128_load(p), add));
#endif
  for (; count > 0; --count, p += 4)
    for (int b = 0; b < 4; ++b) {
      unsigned sum = p[b] + ((levels >> (8 * b)) & 0xffu);
      p[b] = static_cast<uint8_t>(sum > 255u ? 255u : sum);
    }
}

// One faded level: v · m / 65536 rounded to the nearest.
static uint8_t fadedLevel(uint8_t v, uint16_t m) { return static_cast<uint8_t>((v * static_cast<uint32_t>(m) + 32768u) >> 16); }

// Fades count bytes (whole pixels) by m, the fourth byte of each pixel set to 255.
static void fadeBytes(uint8_t* p, size_t count, uint16_t m) {
  size_t done = 0;
#if defined(__SSE2__)
  // (v · 256) · m / 65536 is v · m / 256 to a floor, and (that + 128) / 256
  // to a floor is (v · m + 32768) / 65536 to a floor: fadedLevel's rounding.
  const __m128i factor = _mm_set1_epi16(static_cast<short>(m)), half = _mm_set1_epi16(128), zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
  for (; done + 16 <= count; done += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<__m128i*>(p + done));
    __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, x), factor);
    __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, x), factor);
    low = _mm_srli_epi16(_mm_add_epi16(low, half), 8);
    high = _mm_srli_epi16(_mm_add_epi16(high, half), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + done), _mm_or_si128(_mm_packus_epi16(low, high), opaque));
  }
#elif defined(__ARM_NEON)
  const uint16x4_t factor = vdup_n_u16(m);
  const uint32x4_t half = vdupq_n_u32(32768u);
  const uint8x16_t opaque = vreinterpretq_u8_u32(vdupq_n_u32(0xff000000u));
  for (; done + 16 <= count; done += 16) {
    uint8x16_t x = vld1q_u8(p + done);
    uint16x8_t low = vmovl_u8(vget_low_u8(x)), high = vmovl_u8(vget_high_u8(x));
    uint16x4_t a = vshrn_n_u32(vaddq_u32(vmull_u16(vget_low_u16(low), factor), half), 16);
    uint16x4_t b = vshrn_n_u32(vaddq_u32(vmull_u16(vget_high_u16(low), factor), half), 16);
    uint16x4_t c = vshrn_n_u32(vaddq_u32(vmull_u16(vget_low_u16(high), factor), half), 16);
    uint16x4_t d = vshrn_n_u32(vaddq_u32(vmull_u16(vget_high_u16(high), factor), half), 16);
    uint8x16_t faded = vcombine_u8(vmovn_u16(vcombine_u16(a, b)), vmovn_u16(vcombine_u16(c, d)));
    vst1q_u8(p + done, vorrq_u8(faded, opaque));
  }
#elif defined(__wasm_simd128__)
  const v128_t factor = wasm_i16x8_splat(static_cast<int16_t>(m)), half = wasm_i32x4_splat(32768);
  const v128_t opaque = wasm_i32x4_splat(static_cast<int32_t>(0xff000000u));
  for (; done + 16 <= count; done += 16) {
    v128_t x = wasm_v128_load(p + done);
    v128_t low = wasm_u16x8_extend_low_u8x16(x), high = wasm_u16x8_extend_high_u8x16(x);
    v128_t a = wasm_u32x4_shr(wasm_i32x4_add(wasm_u32x4_extmul_low_u16x8(low, factor), half), 16);
    v128_t b = wasm_u32x4_shr(wasm_i32x4_add(wasm_u32x4_extmul_high_u16x8(low, factor), half), 16);
    v128_t c = wasm_u32x4_shr(wasm_i32x4_add(wasm_u32x4_extmul_low_u16x8(high, factor), half), 16);
    v128_t d = wasm_u32x4_shr(wasm_i32x4_add(wasm_u32x4_extmul_high_u16x8(high, factor), half), 16);
    v128_t faded = wasm_u8x16_narrow_i16x8(wasm_u16x8_narrow_i32x4(a, b), wasm_u16x8_narrow_i32x4(c, d));
    wasm_v128_store(p + done, wasm_v128_or(faded, opaque));
  }
#endif
  for (; done < count; done += 4) {
    for (int b = 0; b < 3; ++b) p[done + b] = fadedLevel(p[done + b], m);
    p[done + 3] = 255;
  }
}

void fadePixelsForTest(uint8_t* pixels, size_t count, uint16_t factor) { fadeBytes(pixels, count, factor); }
void addToPixelsForTest(uint8_t* pixels, int count, uint32_t levels) { addToPixels(pixels, count, levels); }

// --- The rules of a frame, per point.

uint16_t fadeFactorOf(float alpha) {
  float keep = 1.0f - alpha;
  float scaled = keep * 65536.0f + 0.5f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 65535.0f ? 65535 : static_cast<uint16_t>(scaled);
}

// round(255 · c · a), with c and a held to 0..1.
static uint32_t levelOf(float c, float a) {
  c = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
  return static_cast<uint32_t>(c * a * 255.0f + 0.5f);
}

uint32_t pointLevels(const float color[4], float weight, PixelOrder order) {
  float a = color[3] * weight;
  a = a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
  int red = order == PixelOrder::kBgra ? 2 : 0, blue = 2 - red;
  return levelOf(color[0], a) << (8 * red) | levelOf(color[1], a) << 8 | levelOf(color[2], a) << (8 * blue);
}

int drawnPointSize(float size) {
  int whole = static_cast<int>(std::ceil(size - 0.5f));  // halves down: 7.5 is 7, as llvmpipe draws it
  return whole < 1 ? 1 : whole > 255 ? 255 : whole;
}

// --- Stage A: fade, and place the squares.

// The picture's bands owned by thread t, faded (or, after a reset, first
// set to the flat level).
static void fadeOwnBands(int t) {
  size_t rowBytes = static_cast<size_t>(cpu.width) * 4u;
  for (int band = 0, first = 0; first < cpu.height; ++band, first += kBandRows) {
    if (cpu.bandOwner[band] != t) continue;
    int rows = std::min(kBandRows, cpu.height - first);
    uint8_t* start = cpu.pixels + static_cast<size_t>(first) * rowBytes;
    size_t bytes = static_cast<size_t>(rows) * rowBytes;
    if (cpu.startsFlat) std::memset(start, cpu.flatLevel, bytes);
    fadeBytes(start, bytes, cpu.fadeFactor);
  }
}

// Where a monitor's points go: its matrix, its viewport in GL's window
// coordinates (rows from the bottom of the drawable), its point size.
struct MonitorView {
  float clip[16];
  float halfWidth, halfHeight, centreX, centreY;
  int size;       // pixels across a point
  PointPlan plan;
};

static MonitorView viewOf(const MonitorArea& monitor) {
  MonitorView v;
  float projection[16];
  shapeProjectionMatrix(cpu.shape, monitor.width, monitor.height, projection);
  multiplyMatrices(projection, cpu.view, v.clip);
  v.halfWidth = 0.5f * static_cast<float>(monitor.width);
  v.halfHeight = 0.5f * static_cast<float>(monitor.height);
  v.centreX = static_cast<float>(monitor.x) + v.halfWidth;
  v.centreY = static_cast<float>(cpu.height - monitor.y - monitor.height) + v.halfHeight;
  float scale = monitor.pointScale > 0.0f ? monitor.pointScale : cpu.shape.pointScale;
  v.plan = planPoints(cpu.shape, monitor.width, monitor.height, scale);
  v.size = drawnPointSize(v.plan.size);
  return v;
}

// The squares of the points of chunk c: left and top pixel, or a top far
// above the picture where the point is not drawn (outside the view volume).
// Branch-free over separate arrays, so that several points go at once.
static void placeChunk(int c, const MonitorView& v, int* left, int* top) {
  int first = c * kBlendChunk;
  const float *s0 = cpu.slots[0] + first, *s1 = cpu.slots[1] + first, *s2 = cpu.slots[2] + first,
              *s3 = cpu.slots[3] + first;
  const float w0 = cpu.weights[0], w1 = cpu.weights[1], w2 = cpu.weights[2], w3 = cpu.weights[3];
  float m[16];
  std::memcpy(m, v.clip, sizeof m);
  const float halfWidth = v.halfWidth, halfHeight = v.halfHeight, centreX = v.centreX, centreY = v.centreY;
  const Float3* dirs = pointDirs + first;
  // firstCovered, unrolled: the half pixel an even size adds, and half the size.
  const int even = v.size % 2 == 0 ? 128 : 0, half = v.size / 2, below = cpu.height - v.size;
  float xs[kBlendChunk], ys[kBlendChunk], zs[kBlendChunk];
  for (int k = 0; k < kBlendChunk; ++k) {
    // blendChunk's sums, in its order: the same positions.
    float r = s0[k] * w0 + s1[k] * w1 + s3[k] * w3 + s2[k] * w2;
    xs[k] = dirs[k].x * r;
    ys[k] = dirs[k].y * r;
    zs[k] = dirs[k].z * r;
  }
  for (int k = 0; k < kBlendChunk; ++k) {
    float px = xs[k], py = ys[k], pz = zs[k];
    float cx = m[0] * px + m[4] * py + m[8] * pz + m[12];
    float cy = m[1] * px + m[5] * py + m[9] * pz + m[13];
    float cz = m[2] * px + m[6] * py + m[10] * pz + m[14];
    float cw = m[3] * px + m[7] * py + m[11] * pz + m[15];
    bool inside = (cw > 0.0f) & (cx >= -cw) & (cx <= cw) & (cy >= -cw) & (cy <= cw) & (cz >= -cw) & (cz <= cw);
    float inverse = 1.0f / (inside ? cw : 1.0f);
    // Outside, the window coordinates are anything; 0 is snapped instead.
    float xw = inside ? (cx * inverse) * halfWidth + centreX : 0.0f;
    float yw = inside ? (cy * inverse) * halfHeight + centreY : 0.0f;
    int x = static_cast<int>(xw * 256.0f + 0.5f), y = static_cast<int>(yw * 256.0f + 0.5f);
    left[k] = ((x + even) >> 8) - half;
    int fromTop = below - (((y + even) >> 8) - half);
    top[k] = inside ? fromTop : SHRT_MIN;
  }
}

// The bands of the drawable, and the rows of band b.
static int bandCount() { return (cpu.height + kBandRows - 1) / kBandRows; }

// pointLevels of the points of chunk c, with the picture's order, over
// separate arrays so that several points go at once.
static void levelsOfChunk(int c, float weight, uint32_t* levels) {
  const float(*colors)[4] = pointColors + c * kBlendChunk;
  const int red = 8 * cpu.redByte, blue = 8 * cpu.blueByte;
  for (int k = 0; k < kBlendChunk; ++k) {
    float a = colors[k][3] * weight;
    a = a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
    levels[k] = levelOf(colors[k][0], a) << red | levelOf(colors[k][1], a) << 8 | levelOf(colors[k][2], a) << blue;
  }
}

// Thread t's share of the points placed: the squares drawn, one after the
// other from placed[t's first point], and counted by the bands they touch
// within the monitor. Branch-free where a square touches at most two bands
// (half the points of a frame fall outside, in no order a branch could
// learn).
static void placeSquares(int t, const MonitorView& v, const MonitorArea& monitor) {
  int threads = cpu.threads;
  int firstChunk = kChunks * t / threads, endChunk = kChunks * (t + 1) / threads;
  int rowsFrom = monitor.y, rowsTo = monitor.y + monitor.height;
  int s = v.size;
  bool twoBandsAtMost = s <= kBandRows + 1;
  int counts[kMaxBands] = {};  // counted here, then handed over: the others' rows share cache lines
  int left[kBlendChunk], top[kBlendChunk];
  uint32_t levels[kBlendChunk];
  bool everyPoint = v.plan.share == kWholeShare;
  Square* placed = cpu.placed + firstChunk * kBlendChunk;
  int n = 0;
  for (int c = firstChunk; c < endChunk; ++c) {
    placeChunk(c, v, left, top);
    levelsOfChunk(c, v.plan.weight, levels);
    int first = c * kBlendChunk;
    for (int k = 0; k < kBlendChunk; ++k) {
      int from = std::max(top[k], rowsFrom), to = std::min(top[k] + s, rowsTo);
      bool drawn = from < to && (everyPoint || pointInShare(first + k, v.plan.share));
      placed[n] = {static_cast<int16_t>(left[k]), static_cast<int16_t>(top[k]), levels[k]};
      n += drawn;
      int firstBand = drawn ? from / kBandRows : 0, lastBand = drawn ? (to - 1) / kBandRows : 0;
      if (twoBandsAtMost) {
        counts[firstBand] += drawn;
        counts[lastBand] += lastBand != firstBand;
      } else {
        for (int band = firstBand + 1; band <= lastBand; ++band) ++counts[band];
        counts[firstBand] += drawn;
      }
    }
  }
  cpu.placedCount[t] = n;
  std::memcpy(cpu.counts[t], counts, sizeof counts);
}

// Where each band's squares start (the same for every thread: from every
// thread's counts), and thread t's own place in each band.
static void countBands(int t, int own[kMaxBands]) {
  int bands = bandCount(), at = 0;
  for (int band = 0; band < bands; ++band) {
    if (t == 0) cpu.bandStart[band] = at;
    for (int u = 0; u < cpu.threads; ++u) {
      if (u == t) own[band] = at;
      at += cpu.counts[u][band];
    }
  }
  if (t == 0) cpu.bandStart[bands] = at;
}

// Thread t's squares filed in every band they touch.
static void fileSquares(int t, const MonitorView& v, const MonitorArea& monitor) {
  int own[kMaxBands];
  countBands(t, own);
  const Square* q = cpu.placed + kChunks * t / cpu.threads * kBlendChunk;
  const Square* end = q + cpu.placedCount[t];
  int rowsFrom = monitor.y, rowsTo = monitor.y + monitor.height;
  for (; q < end; ++q) {
    int from = std::max<int>(q->top, rowsFrom), to = std::min<int>(q->top + v.size, rowsTo);
    int firstBand = from / kBandRows, lastBand = (to - 1) / kBandRows;
    cpu.filed[own[firstBand]++] = *q;
    for (int band = firstBand + 1; band <= lastBand; ++band) cpu.filed[own[band]++] = *q;
  }
}

// --- Stage B: draw.

// Thread u's bands, one after the other: each band's squares cut to the
// monitor and to the band's rows.
static void drawSquares(int u, const MonitorView& v, const MonitorArea& monitor) {
  int s = v.size, stride = cpu.width * 4;
  int columnsFrom = monitor.x, columnsTo = monitor.x + monitor.width;
  for (int band = u, bands = bandCount(); band < bands; band += cpu.threads) {
    int rowsFrom = std::max(monitor.y, band * kBandRows);
    int rowsTo = std::min(monitor.y + monitor.height, (band + 1) * kBandRows);
    const Square* q = cpu.filed + cpu.bandStart[band];
    const Square* end = cpu.filed + cpu.bandStart[band + 1];
    for (; q < end; ++q) {
      int from = std::max<int>(q->top, rowsFrom), to = std::min<int>(q->top + s, rowsTo);
      int x0 = std::max<int>(q->left, columnsFrom), x1 = std::min<int>(q->left + s, columnsTo);
      if (x1 <= x0) continue;
      uint8_t* p = cpu.pixels + static_cast<size_t>(from) * stride + x0 * 4;
      for (int row = from; row < to; ++row, p += stride) addToPixels(p, x1 - x0, q->levels);
    }
  }
}

// The gathered light of a monitor (thread 0 gathers it in stage A) added to
// the rows of u's bands: the levels' rows run from the monitor's bottom.
static void addGatheredLight(int u, const MonitorArea& monitor) {
  const GatheredLight& light = gatheredLight();
  for (int y = 0; y < monitor.height; ++y) {
    int row = monitor.y + monitor.height - 1 - y;
    if (cpu.bandOwner[row / kBandRows] != u) continue;
    uint8_t* p = cpu.pixels + (static_cast<size_t>(row) * cpu.width + monitor.x) * 4;
    const uint8_t(*levels)[3] = light.levels + static_cast<size_t>(y) * monitor.width;
    for (int x = 0; x < monitor.width; ++x, p += 4) {
      const uint8_t* l = levels[x];
      uint32_t add = static_cast<uint32_t>(l[0]) << (8 * cpu.redByte) | static_cast<uint32_t>(l[1]) << 8 |
                     static_cast<uint32_t>(l[2]) << (8 * cpu.blueByte);
      addToPixels(p, 1, add);
    }
  }
}

static void gatherMonitorLight(const MonitorView& v, const MonitorArea& monitor) {
  GatheredLight& light = gatheredLight();
  float fade = fadeAlpha();  // 0 before the frame time is known: no fade, nothing held
  gatherLight(v.clip, v.plan.coverage, fade > 0.0f ? fade : 1.0e30f, cpu.slots, cpu.weights, monitor.width,
              monitor.height, light.cells, kMaxGatheredCells, light.levels);
}

// --- The frame on the threads.

// A thread's signals to the others (a frame started, a frame's threads done,
// a barrier's last arrival) are atomics it changes and then wakes the others
// to look at. They wait on a condition variable rather than with
// std::atomic's own wait and notify, which lose wake-ups in libstdc++ 12
// where it has no futex (mingw-w64's: there the threads stopped for good
// within a few hundred frames). Made once and never destroyed: workers may
// be waiting on it as the process exits.
#if !defined(QUILLORA_NO_THREADS)
struct Wakes {
  std::mutex lock;
  std::condition_variable wake;
};
static Wakes& wakes() {
  static Wakes* made = new Wakes;
  return *made;
}
#endif

// Returns once value is no longer old: after a few looks (the others are
// usually moments away), asleep until woken.
template <typename T>
static void waitForChange(const std::atomic<T>& value, T old) {
#if defined(QUILLORA_NO_THREADS)
  (void)value;
  (void)old;
#else
  for (int look = 0; look < 64; ++look) {
    if (value.load(std::memory_order_acquire) != old) return;
    std::this_thread::yield();
  }
  Wakes& w = wakes();
  std::unique_lock<std::mutex> lock(w.lock);
  w.wake.wait(lock, [&] { return value.load(std::memory_order_acquire) != old; });
#endif
}

// After a signal changed: every waiting thread looks again. Taking the mutex
// first means no waiter is between its look and its sleep.
static void wakeWaiters() {
#if !defined(QUILLORA_NO_THREADS)
  Wakes& w = wakes();
  { std::lock_guard<std::mutex> lock(w.lock); }
  w.wake.notify_all();
#endif
}

static void meetAtBarrier() {
  if (cpu.threads == 1) return;
  uint32_t round = cpu.stage.round.load(std::memory_order_acquire);
  if (cpu.stage.arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == cpu.threads) {
    cpu.stage.arrived.store(0, std::memory_order_relaxed);
    cpu.stage.round.fetch_add(1, std::memory_order_release);
    wakeWaiters();
    return;
  }
  waitForChange(cpu.stage.round, round);
}

// Thread t's part of the frame: per monitor, stage A, A2 and B with
// barriers between, and one more before the next monitor's squares are
// placed.
static void drawFramePart(int t) {
  for (int i = 0; i < cpu.shape.monitorCount; ++i) {
    const MonitorArea& monitor = cpu.shape.monitors[i];
    MonitorView v = viewOf(monitor);
    bool gathered = v.plan.coverage > 0.0f;
    if (i == 0) fadeOwnBands(t);
    if (gathered) {
      if (t == 0) gatherMonitorLight(v, monitor);
      meetAtBarrier();
      addGatheredLight(t, monitor);
    } else {
      placeSquares(t, v, monitor);
      meetAtBarrier();
      fileSquares(t, v, monitor);
      meetAtBarrier();
      drawSquares(t, v, monitor);
    }
    if (i + 1 < cpu.shape.monitorCount) meetAtBarrier();
  }
}

#if !defined(QUILLORA_NO_THREADS)
// A worker: waits for each new frame signal and draws its part of the frame
// when it is among the frame's threads. Runs for the life of the process
// (made once, detached: a process may end at any moment, from an input
// handler or a signal). One made after frames were drawn sees the last
// frame's signal first, whose threads did not include it.
static void work(int t) {
  uint32_t seen = 0;
  for (;;) {
    waitForChange(cpu.frameSignal, seen);
    uint32_t signal = cpu.frameSignal.load(std::memory_order_acquire);
    seen = signal;
    if (t >= static_cast<int>(signal & 15u)) continue;
    drawFramePart(t);
    if (cpu.busy.fetch_sub(1, std::memory_order_acq_rel) == 1) wakeWaiters();
  }
}
#endif

// Up to wanted workers running; fewer where the system gives no more.
static int startWorkers(int wanted) {
#if defined(QUILLORA_NO_THREADS)
  (void)wanted;
  return 0;
#else
  while (cpu.started < wanted) {
    try {
      std::thread(work, cpu.started).detach();
    } catch (const std::system_error&) {
      break;
    }
    ++cpu.started;
  }
  return cpu.started;
#endif
}

static int machineThreads() {
#if defined(QUILLORA_NO_THREADS)
  return 1;
#else
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
#endif
}

// The threads of the frames from now on, each band's owner among them.
static void settleThreads(int wanted) {
  wanted = std::clamp(wanted, 1, kMaxThreads);
  int workers = startWorkers(wanted);
  cpu.onCaller = workers == 0;
  cpu.threads = cpu.onCaller ? 1 : std::min(wanted, workers);
  for (int band = 0; band < kMaxBands; ++band) cpu.bandOwner[band] = static_cast<uint8_t>(band % cpu.threads);
}

// Room for every point's square, filed in as many bands as a square of the
// largest size of the frame's monitors can touch. Allocates only where the
// points grow (a new scale), never frame by frame.
static bool makeRoomForSquares(const FrameShape& shape) {
  int largest = 1;
  for (int i = 0; i < shape.monitorCount; ++i) {
    const MonitorArea& m = shape.monitors[i];
    largest = std::max(largest, drawnPointSize(planPoints(shape, m.width, m.height,
                                                          m.pointScale > 0.0f ? m.pointScale : shape.pointScale).size));
  }
  size_t needed = static_cast<size_t>(kPointCount) * static_cast<size_t>(1 + (largest - 1 + kBandRows - 1) / kBandRows);
  if (cpu.placed == nullptr) cpu.placed = new (std::nothrow) Square[kPointCount];
  if (needed > cpu.filedCapacity) {
    delete[] cpu.filed;
    cpu.filed = new (std::nothrow) Square[needed];
    cpu.filedCapacity = cpu.filed != nullptr ? needed : 0;
  }
  return cpu.placed != nullptr && cpu.filed != nullptr;
}

// Threads are made only once the CPU drawer draws its first frame.
void setCpuThreads(int threads) {
  cpu.wantedThreads = std::clamp(threads, 1, kMaxThreads);
  if (cpu.threads != 0) settleThreads(cpu.wantedThreads);
}

static void settleThreadsOnce() {
  if (cpu.threads == 0) settleThreads(cpu.wantedThreads > 0 ? cpu.wantedThreads : machineThreads());
}

int cpuThreadCount() {
  settleThreadsOnce();
  return cpu.threads;
}

// --- The overlay's line: drawn over a finished frame, taken off again
// before the next one starts from the picture.

static void putBackUnderOverlay() {
  size_t stride = static_cast<size_t>(cpu.width) * 4u;
  for (int i = 0; i < cpu.overlaid; ++i) {
    const OverlayRect& r = cpu.underOverlay[i];
    const uint8_t* saved = cpu.savedUnderOverlay + static_cast<size_t>(i) * kMaxOverlayBytes;
    for (int y = 0; y < r.height; ++y)
      std::memcpy(cpu.pixels + (r.y + y) * stride + r.x * 4u, saved + static_cast<size_t>(y) * r.width * 4u,
                  static_cast<size_t>(r.width) * 4u);
  }
  cpu.overlaid = 0;
}

static void drawOverlay() {
  const FrameShape& shape = cpu.shape;
  if (shape.overlay[0] == '\0' || cpu.width == 0) return;
  if (cpu.savedUnderOverlay == nullptr) cpu.savedUnderOverlay = new (std::nothrow) uint8_t[kMaxMonitors * kMaxOverlayBytes];
  if (cpu.savedUnderOverlay == nullptr) return;
  size_t stride = static_cast<size_t>(cpu.width) * 4u;
  static OverlayRect rects[kMaxOverlayRects];
  for (int i = 0; i < shape.monitorCount; ++i) {
    const MonitorArea& monitor = shape.monitors[i];
    int cell = overlayCellSize(monitor.pointScale > 0.0f ? monitor.pointScale : shape.pointScale);
    OverlayRect bounds = overlayBounds(shape.overlay, monitor, cell);
    if (bounds.width == 0) continue;
    uint8_t* saved = cpu.savedUnderOverlay + static_cast<size_t>(cpu.overlaid) * kMaxOverlayBytes;
    for (int y = 0; y < bounds.height; ++y)
      std::memcpy(saved + static_cast<size_t>(y) * bounds.width * 4u, cpu.pixels + (bounds.y + y) * stride + bounds.x * 4u,
                  static_cast<size_t>(bounds.width) * 4u);
    cpu.underOverlay[cpu.overlaid++] = bounds;
    int count = overlayRects(shape.overlay, monitor, cell, rects, static_cast<int>(sizeof rects / sizeof rects[0]));
    for (int k = 0; k < count; ++k)
      for (int y = 0; y < rects[k].height; ++y)
        std::memset(cpu.pixels + (rects[k].y + y) * stride + rects[k].x * 4u, 255, static_cast<size_t>(rects[k].width) * 4u);
  }
}

// --- What render.cpp calls.

void cpuSetPixelOrder(PixelOrder order) {
  cpu.order = order;
  cpu.redByte = order == PixelOrder::kBgra ? 2 : 0;
  cpu.blueByte = 2 - cpu.redByte;
  cpu.greenByte = 1;
}

void cpuSetViewportLayout(const FrameShape& shape) {
  int width = shape.width > 0 ? shape.width : 0, height = shape.height > 0 ? shape.height : 0;
  if (width > 16384 || height > 16384) width = height = 0;  // no picture rather than one no screen has
  size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
  if (bytes > cpu.capacity) {
    std::free(cpu.pixels);
    cpu.pixels = static_cast<uint8_t*>(std::malloc(bytes));
    cpu.capacity = cpu.pixels != nullptr ? bytes : 0;
    if (cpu.pixels == nullptr) width = height = 0;
  }
  cpu.width = width;
  cpu.height = height;
  cpu.overlaid = 0;  // the picture starts again: nothing to put back
  cpu.startsFlat = width > 0 && height > 0;
  cpu.flatLevel = 0;
}

void cpuSetPictureLevel(uint8_t level) {
  if (cpu.width == 0) return;
  cpu.startsFlat = true;
  cpu.flatLevel = level;
}

void cpuStartFrame(const FrameShape& shape) {
  settleThreadsOnce();
  if (cpu.width == 0 || shape.monitorCount == 0 || !makeRoomForSquares(shape)) return;
  putBackUnderOverlay();
  cpu.shape = shape;
  cpu.fadeFactor = fadeFactorOf(fadeAlpha());
  splineWeights(cpu.weights);
  drawnKeys(cpu.slots);
  viewMatrix(cpu.view);
  if (cpu.onCaller) {
    drawFramePart(0);
    return;
  }
  cpu.busy.store(cpu.threads, std::memory_order_relaxed);
  uint32_t number = (cpu.frameSignal.load(std::memory_order_relaxed) >> 4) + 1;
  cpu.frameSignal.store(number << 4 | static_cast<uint32_t>(cpu.threads), std::memory_order_release);
  wakeWaiters();
}

void cpuFinishFrame() {
  int busy;
  while ((busy = cpu.busy.load(std::memory_order_acquire)) != 0) waitForChange(cpu.busy, busy);
  cpu.startsFlat = false;
  drawOverlay();
}

CpuPicture cpuPicture() {
  return {cpu.width > 0 ? cpu.pixels : nullptr, cpu.width, cpu.height, cpu.width * 4};
}
