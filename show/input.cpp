// The input rules: once the idle step has armed them, any key, button or
// pointer movement ends the show. Nothing about the event is examined.

#include "show/show.h"
#include "show/show_internal.h"
#include "stores/stores.h"

int lastMouseX = 0;
int lastMouseY = 0;

bool pressEndsShow() { return exitArmed; }

bool motionEndsShow(int x, int y) {
  // A report that repeats the last position is not a movement (toolkits and
  // hosts send them on focus and map changes). Every position is remembered,
  // those before arming too, so the first report after arming compares
  // against the last one before it (and after disarmShow, a report where the
  // pointer already was is no movement either).
  bool moved = x != lastMouseX || y != lastMouseY;
  lastMouseX = x;
  lastMouseY = y;
  return moved && exitArmed;
}
