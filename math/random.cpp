/*
 * Keeps one generator state that all callers share.
 */
#include "math/random.h"

static uint32_t state = kRandomStartState;

void seedRandom(uint32_t seed) { state = seed; }

// Advances the state, so call order matters.
int drawRandom() { return nextRandom(state); }

uint32_t randomState() { return state; }
