#include "tests/support/scripted_platform.h"

#include "math/random.h"

uint64_t scriptedDrawCount = 0;

static constexpr int kQueueSize = 4096;
static int queue[kQueueSize];
static int queueHead = 0;
static int queueTail = 0;
static uint32_t state = kRandomStartState;

void scriptDraws(std::initializer_list<int> draws) {
  for (int d : draws) {
    if (queueTail < kQueueSize) queue[queueTail++] = d;
  }
}

int scriptedDrawsLeft() { return queueTail - queueHead; }

void resetScriptedPlatform() {
  virtualNowMs = 0;
  virtualSleepCalls = 0;
  virtualSleptMs = 0;
  scriptedDrawCount = 0;
  queueHead = queueTail = 0;
  state = kRandomStartState;
}

void seedRandom(uint32_t seed) { state = seed; }

// The real sequence's state; queued draws are not part of it.
uint32_t randomState() { return state; }

int drawRandom() {
  ++scriptedDrawCount;
  if (queueHead < queueTail) {
    int d = queue[queueHead++];
    if (queueHead == queueTail) queueHead = queueTail = 0;
    return d;
  }
  return nextRandom(state);
}
