#pragma once
// Test helper: the world's stores are process globals, so every test that
// depends on their contents starts from the zero-filled start state.

#include <cstring>

#include "stores/stores.h"
#include "tests/support/scripted_platform.h"

inline void resetWorldStores() {
  std::memset(pointDirs, 0, sizeof pointDirs);
  std::memset(pointColors, 0, sizeof pointColors);
  std::memset(ringTable, 0, sizeof ringTable);
  std::memset(waveDirs, 0, sizeof waveDirs);
  std::memset(waveAmps, 0, sizeof waveAmps);
  std::memset(keyRadii, 0, sizeof keyRadii);
  keySlot = 4;
  phase = 0;
  stepCount = 0;
  resetScriptedPlatform();
}
