#pragma once
// The leak check of the sanitizer build, moved before the toolkit's own exit
// handler. freeglut closes the display at exit, and Mesa then unloads its
// driver, whose data still points at the driver's allocations: checked after
// that, those show up as leaks from an unknown module. Checked first, every
// allocation of the program and the libraries is still accounted for, and a
// leak of ours is still reported. Call once, after the window is open (exit
// handlers run in reverse order of registration). Does nothing elsewhere.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

#include <cstdlib>

inline void checkLeaksBeforeToolkitExit() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::atexit([] { __lsan_do_leak_check(); });
}
#else
inline void checkLeaksBeforeToolkitExit() {}
#endif
