#pragma once
// The leak check of the sanitizer build, moved before the toolkit's own exit
// handler. freeglut closes the display at exit, and Mesa then unloads its
// driver, whose data still points at the driver's allocations: checked after
// that, those show up as leaks from an unknown module. Checked first, every
// allocation of the program and the libraries is still accounted for, and a
// leak of ours is still reported. Call once, after the window is open (exit
// handlers run in reverse order of registration). Does nothing elsewhere.
//
// keepLibrariesLoaded is the same cure for a program that lets EGL go while
// it runs (quillora-wayland, once the CPU drawer draws): eglTerminate
// unloads Mesa's driver then. Every library loaded at the call stays loaded
// until exit, so its data, and what it points at, is still seen by the leak
// check. Does nothing elsewhere: the release build frees the driver's code.

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstdlib>

inline void checkLeaksBeforeToolkitExit() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::atexit([] { __lsan_do_leak_check(); });
}

// One more reference to each library loaded (never let go), and each marked
// never to be unloaded.
inline void keepLibrariesLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
#else
inline void checkLeaksBeforeToolkitExit() {}
inline void keepLibrariesLoaded() {}
#endif
