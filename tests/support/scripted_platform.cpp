#include "tests/support/scripted_platform.h"

#include "platform/platform.h"
#include "platform/rand15.h"

uint32_t scriptedNowMs = 0;
uint32_t scriptedWallSeconds = 0;
int scriptedSleepCalls = 0;
uint64_t scriptedSleptMs = 0;
bool scriptedCursorHidden = false;
uint64_t scriptedDrawCount = 0;

static constexpr int kQueueSize = 4096;
static int queue[kQueueSize];
static int queueHead = 0;
static int queueTail = 0;
static uint32_t randState = kRand15StartState;

void scriptDraws(std::initializer_list<int> draws) {
  for (int d : draws) {
    if (queueTail < kQueueSize) queue[queueTail++] = d;
  }
}

int scriptedDrawsLeft() { return queueTail - queueHead; }

void resetScriptedPlatform() {
  scriptedNowMs = 0;
  scriptedWallSeconds = 0;
  scriptedSleepCalls = 0;
  scriptedSleptMs = 0;
  scriptedCursorHidden = false;
  scriptedDrawCount = 0;
  queueHead = queueTail = 0;
  randState = kRand15StartState;
}

uint32_t platformMilliseconds() { return scriptedNowMs; }

void platformSleep(uint32_t ms) {
  ++scriptedSleepCalls;
  scriptedSleptMs += ms;
}

uint32_t platformWallSeconds() { return scriptedWallSeconds; }

void platformHideCursor() { scriptedCursorHidden = true; }

int platformRand() {
  ++scriptedDrawCount;
  if (queueHead < queueTail) {
    int d = queue[queueHead++];
    if (queueHead == queueTail) queueHead = queueTail = 0;
    return d;
  }
  return rand15Next(randState);
}

void platformSeedRandom(uint32_t seed) { randState = seed; }
