// Quillora: a full-screen cloud of 400,000 glowing points forming four
// wrinkled shells that morph for ever, seen from a camera on a spring.

#include <GL/freeglut.h>

#include "app/shell.h"
#include "camera/camera.h"
#include "platform/platform.h"
#include "world/world.h"

int main() {
  resetCamera();  // before seeding: the first attractor is the same on every run
  openWindow();
  setFixedGlState();
  platformHideCursor();
  platformSeedRandom(platformWallSeconds());
  buildWorld();
  startClock();   // right after the build, so the first idle call measures from here
  registerHandlers();
  glutMainLoop();
  return 0;
}
