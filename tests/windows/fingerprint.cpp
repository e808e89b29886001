// quillora-fingerprint SEED: hashes of every store after the show's start-up
// with that seed (the camera reset before seeding, then the world build) and
// again after 10,000 simulation steps, one line per store and moment. Built
// for Linux and for Windows, so that the two systems can be compared bit for
// bit; no GL, no clock: the steps are run as the idle step runs them.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "camera/camera.h"
#include "camera/camera_internal.h"
#include "math/random.h"
#include "stores/stores.h"
#include "world/world.h"

static constexpr int kSteps = 10000;

// FNV-1a, 64 bits, over the bytes of one store.
static uint64_t hashBytes(const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

static void printStore(const char* moment, const char* name, const void* data, size_t size) {
  std::printf("%s %-16s %016llx\n", moment, name, static_cast<unsigned long long>(hashBytes(data, size)));
}

static void printStores(const char* moment) {
  Float3 velocity = cameraVelocity();
  printStore(moment, "pointDirs", pointDirs, sizeof pointDirs);
  printStore(moment, "pointColors", pointColors, sizeof pointColors);
  printStore(moment, "ringTable", ringTable, sizeof ringTable);
  printStore(moment, "waveDirs", waveDirs, sizeof waveDirs);
  printStore(moment, "waveAmps", waveAmps, sizeof waveAmps);
  printStore(moment, "keyRadii", keyRadii, sizeof keyRadii);
  printStore(moment, "keySlot", &keySlot, sizeof keySlot);
  printStore(moment, "phase", &phase, sizeof phase);
  printStore(moment, "stepCount", &stepCount, sizeof stepCount);
  printStore(moment, "eye", &eye, sizeof eye);
  printStore(moment, "lookTarget", &lookTarget, sizeof lookTarget);
  printStore(moment, "cameraVelocity", &velocity, sizeof velocity);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillora-fingerprint SEED\n");
    return 2;
  }
  uint32_t seed = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  resetCamera();  // before seeding, as at start-up
  seedRandom(seed);
  buildWorld();
  printStores("start");
  for (int n = 0; n < kSteps; ++n) {
    updateCamera();
    advanceKeyRing();
    ++stepCount;
  }
  printStores("steps");
  return 0;
}
