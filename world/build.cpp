// The start-up build of the world, spread over the machine's cores with the
// bits of the one-pass build: ring table, point cloud, then key slots 2 and
// 3 from the first two wave sets drawn after the cloud.
//
// Only the wave sets need the generator's draws in sequence, and they are
// cheap, so they are drawn first on this thread, from the place in the
// sequence where the cloud's 800,000 draws end (the generator can jump ahead
// by any count). The table's columns and the cloud's points are then
// independent pieces, and so are the radii of each point once both exist.
// Threads are used here only, at start-up, before anything is drawn; the
// build may run while the caller opens its window.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "math/random.h"
#include "stores/stores.h"
#include "world/world.h"
#include "world/world_internal.h"

// libstdc++ built for mingw-w64's win32 thread model (before GCC 13) has no
// std::thread, and WebAssembly built without threads has none that can run
// (wasm threads need SharedArrayBuffer, which a browser gives only to pages
// served with cross-origin isolation headers); there the pieces simply run
// one after another.
#if (defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)) || \
    (defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__))
#define QUILLORA_NO_THREADS 1
#endif

static constexpr int kColumnPiece = 512;
static constexpr int kCloudPiece = 25000;
static constexpr int kRadiiPiece = 16384;
static_assert(kRingColumns % kColumnPiece == 0 && kPointCount % kCloudPiece == 0);

static int pieceCount(int total, int piece) { return (total + piece - 1) / piece; }

// Runs work(0) ... work(count − 1), each exactly once, on this thread and up
// to kMaxThreads − 1 helpers. If the system gives no helper, this thread
// does it all.
template <typename Work>
static void runPieces(int count, const Work& work) {
  std::atomic<int> next{0};
  auto worker = [&] {
    for (int p; (p = next.fetch_add(1)) < count;) work(p);
  };
#if defined(QUILLORA_NO_THREADS)
  worker();
#else
  constexpr int kMaxThreads = 8;  // enough to take the build off the path to the first frame
  int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
  std::thread helpers[kMaxThreads];
  for (int t = 1; t < threads; ++t) {
    try {
      helpers[t] = std::thread(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  worker();
  for (std::thread& helper : helpers)
    if (helper.joinable()) helper.join();
#endif
}

// The pieces of one build, drawn and sized by startWorldBuild.
static uint32_t cloudStart = 0;
static Float3 firstDirs[kWaveCount];
static float firstAmps[kWaveCount];

static void buildPieces() {
  const WaveSet sets[2] = {{firstDirs, firstAmps}, currentWaveSet()};
  const int columnPieces = kRingColumns / kColumnPiece;
  runPieces(columnPieces + kPointCount / kCloudPiece, [&](int p) {
    if (p < columnPieces) buildRingColumns(p * kColumnPiece, (p + 1) * kColumnPiece);
    else buildCloudPoints(cloudStart, (p - columnPieces) * kCloudPiece, (p - columnPieces + 1) * kCloudPiece);
  });
  const int radiiPieces = pieceCount(kPointCount, kRadiiPiece);
  runPieces(2 * radiiPieces, [&](int p) {
    int key = p / radiiPieces, first = (p % radiiPieces) * kRadiiPiece;
    evaluateRadiiOf(sets[key], 2 + key, first, std::min(first + kRadiiPiece, kPointCount));
  });
}

#if !defined(QUILLORA_NO_THREADS)
// The thread that runs a build started by startWorldBuild, joined by
// finishWorldBuild. Made once and never destroyed, so that a process that
// exits while it runs (no display, say) has no joinable thread to destroy.
static std::thread& backgroundBuild() {
  static std::thread* thread = new std::thread;
  return *thread;
}
#endif

void startWorldBuild() {
  cloudStart = randomState();
  seedRandom(advanceRandomState(cloudStart, 2u * kPointCount));
  generateWaveSet();
  std::memcpy(firstDirs, waveDirs, sizeof firstDirs);
  std::memcpy(firstAmps, waveAmps, sizeof firstAmps);
  generateWaveSet();  // the second set stays the current one, as after the one-pass build
#if defined(QUILLORA_NO_THREADS)
  buildPieces();
#else
  try {
    backgroundBuild() = std::thread(buildPieces);
  } catch (const std::system_error&) {
    buildPieces();
  }
#endif
}

void finishWorldBuild() {
#if !defined(QUILLORA_NO_THREADS)
  if (backgroundBuild().joinable()) backgroundBuild().join();
#endif
}

void buildWorld() {
  startWorldBuild();
  finishWorldBuild();
}
