#include "camera/camera.h"
#include "camera/camera_internal.h"

#include <cstdint>

#include "math/elementary.h"
#include "math/random.h"
#include "math/sampling.h"
#include "stores/stores.h"

// The blend weights' complements, written as the single-precision results of
// 1 − 0.95 and 1 − 0.8 rather than as 0.05 and 0.2 (which round differently).
static_assert(1.0f - 0.95f == 0.050000012f);
static_assert(1.0f - 0.8f == 0.19999999f);

static Float3 velocity = {0.0f, 0.0f, 0.0f};
static Float3 attractor = {0.0f, 0.0f, 0.0f};
static Float3 kickOffset = {0.0f, 0.0f, 0.0f};
// Steps after which the next attractor jump and kick redraw are due. Like
// stepCount they run modulo 2^32; see eventDue.
static uint32_t nextAttractorStep = 0;
static uint32_t nextKickStep = 0;

// An event is due once stepCount has passed its stored step. The difference is
// read as signed 32-bit so the test stays right when stepCount wraps past 2^32
// (a plain unsigned comparison would fire on every step just before the wrap).
static bool eventDue(uint32_t next) {
  return static_cast<int32_t>(stepCount - next) > 0;
}

void resetCamera() {
  eye = {0.0f, 0.0f, 0.2f};
  velocity = {0.0f, 0.0f, 0.0f};
  lookTarget = {0.0f, 0.0f, 0.0f};
  attractor = randomUnitVector();
  // Already zero at process start; cleared here too so that a second reset
  // (tests, tools) starts the same flight: both events first due at step 1.
  kickOffset = {0.0f, 0.0f, 0.0f};
  nextAttractorStep = 0;
  nextKickStep = 0;
}

Float3 cameraVelocity() { return velocity; }
Float3 cameraKickOffset() { return kickOffset; }

float kickMultiplier(float c) {
  // c^100 as (c·c)^50: the square in single precision, the power in double,
  // rounded back. c enters only squared, so a reversal counts as no turn.
  float q = roundedPow(c * c, 50);
  float m = (1.0f - q) * 200.0f;
  // Upper limit only: a c·c that rounds above 1 leaves m a little under 0.25.
  if (m > 10.0f) m = 10.0f;
  return m + 0.25f;
}

void updateCamera() {
  const float dt = kStepSeconds;

  Float3 oldView = normalize(lookTarget - eye);
  // Look goal from the eye and velocity as they were before this step: one
  // sixteenth of the way from the centre to ten velocity units ahead.
  Float3 lookGoal = (eye + velocity * 10.0f) * 0.0625f;

  // Undamped spring toward the attractor plus the kick.
  velocity += ((attractor + kickOffset) - eye) * 0.2f * dt;
  eye += velocity * dt;
  // Soft orbit: 5% of the way to the point at distance 2 in the eye's direction.
  eye = eye * 0.95f + (eye * (1.0f / length(eye))) * 2.0f * 0.050000012f;
  lookTarget = lookTarget * 0.8f + lookGoal * 0.19999999f;

  Float3 newView = normalize(lookTarget - eye);

  // The attractor event comes first; the order of the random draws depends on it.
  if (eventDue(nextAttractorStep)) {
    Float3 u = randomUnitVector();
    // Half way toward a random point at distance 2, so it never leaves that sphere.
    attractor = attractor * 0.5f + (u * 2.0f) * 0.5f;
    // Next jump 201..700 steps from now.
    nextAttractorStep = stepCount + 200u + static_cast<uint32_t>(drawRandom() % 500);
  }

  if (eventDue(nextKickStep)) {
    float m = kickMultiplier(dot(newView, oldView));
    Float3 u = randomUnitVector();
    float s = length(velocity) * 0.33f + 0.25f;
    kickOffset = u * s * m;
    // Next redraw 3..6 steps from now.
    nextKickStep = stepCount + 2u + static_cast<uint32_t>(drawRandom() % 4);
  }
}
