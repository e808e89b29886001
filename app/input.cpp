// Input handlers: once the idle handler has armed them, any key, button or
// pointer movement ends the program. Nothing about the event is examined.

#include <cstdlib>

#include "app/shell.h"
#include "app/state.h"

int lastMouseX = 0;
int lastMouseY = 0;

static void exitIfArmed() {
  if (exitArmed) std::exit(0);
}

void onKeyboard(unsigned char, int, int) { exitIfArmed(); }

void onSpecialKey(int, int, int) { exitIfArmed(); }

void onMouseButton(int, int, int, int) { exitIfArmed(); }

void onMouseMove(int x, int y) {
  // A report that repeats the last position is not a movement (toolkits and
  // hosts send them on focus and map changes). Positions seen before arming
  // are remembered, so the first report after arming compares against them.
  if ((x != lastMouseX || y != lastMouseY) && exitArmed) std::exit(0);
  lastMouseX = x;
  lastMouseY = y;
}
