#include "bench_window.h"

#include <GL/freeglut.h>

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "math/random.h"
#include "show/show.h"
#include "show/show_internal.h"
#include "render/render.h"
#include "stores/stores.h"
#include "world/world.h"
#include "world/world_internal.h"

bool benchWindowOfSize(benchmark::State& state, int width, int height) {
  static bool open = false;
  if (!open) {
    if (std::getenv("DISPLAY") == nullptr) {
      state.SkipWithError("no DISPLAY: run under an X server, e.g. tests/support/with-xvfb 1920x1080 quillora_bench");
      return false;
    }
    static char name[] = "quillora-bench";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    glutInitWindowSize(width, height);
    glutInitWindowPosition(0, 0);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow("quillora-bench");
    glutDisplayFunc([] {});
    glutReshapeFunc(resizeShow);
    setFixedGlState();
    open = true;
  }
  glutReshapeWindow(width, height);
  for (int i = 0; i < 400; ++i) {
    glutMainLoopEvent();
    if (glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height) break;
  }
  if (glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height) {
    state.SkipWithError("the window did not take the size (is the screen large enough?)");
    return false;
  }
  resizeShow(width, height);
  glutSwapBuffers();  // the first swap after a resize reallocates the buffers
  return true;
}

int rasteriserThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
      char name[32] = {};
      if (FILE* f = std::fopen(path.c_str(), "r")) {
        if (std::fgets(name, sizeof name, f) != nullptr && std::strncmp(name, "llvmpipe-", 9) == 0) ++count;
        std::fclose(f);
      }
    }
    closedir(dir);
  }
  return count;
}

void fillBenchCloud(unsigned seed, float eyeDistance) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int j = 0; j < kPointCount; ++j) {
    float z = 2.0f * unit(rng) - 1.0f;
    float a = 6.2831853f * unit(rng);
    float s = std::sqrt(1.0f - z * z);
    pointDirs[j] = {s * std::cos(a), s * std::sin(a), z};
    for (int c = 0; c < 3; ++c) pointColors[j][c] = 0.1f + unit(rng);
    pointColors[j][3] = 0.008f;
    for (int slot = 0; slot < kKeySlotCount; ++slot) keyRadii[slot][j] = 0.8f + 0.4f * unit(rng);
  }
  keySlot = 0;
  phase = 600;
  eye = {0.0f, 0.3f, eyeDistance};
  lookTarget = {0.0f, 0.0f, 0.0f};
  smoothedFrameTime = 0.0167f;
}

void loadBenchScene() {
  static bool built = false;
  static std::vector<float> radii;
  static Float3 savedEye, savedTarget;
  if (!built) {
    resetCamera();
    seedRandom(12345);
    keySlot = 4;
    buildWorld();
    for (int slot : {0, 1, 4}) {
      generateWaveSet();
      evaluateRadii(slot, 0, kPointCount);
    }
    for (stepCount = 0; stepCount < 2000; ++stepCount) updateCamera();
    savedEye = eye;
    savedTarget = lookTarget;
    radii.assign(&keyRadii[0][0], &keyRadii[0][0] + kKeySlotCount * kPointCount);
    built = true;
  }
  // Other benchmarks in this executable draw their own clouds.
  static_assert(sizeof(keyRadii) == sizeof(float) * kKeySlotCount * kPointCount);
  std::memcpy(keyRadii, radii.data(), sizeof(keyRadii));
  seedRandom(12345);
  buildPointCloud();
  eye = savedEye;
  lookTarget = savedTarget;
  keySlot = 0;
  phase = 600;
  smoothedFrameTime = 0.0167f;
}

double processCpuSeconds(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return -1.0;
  char text[1024] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  // Fields after the command's closing parenthesis (the name may hold
  // spaces): state is the 3rd field, utime the 14th and stime the 15th.
  const char* at = std::strrchr(text, ')');
  if (at == nullptr) return -1.0;
  unsigned long long utime = 0, stime = 0;
  if (std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return -1.0;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
