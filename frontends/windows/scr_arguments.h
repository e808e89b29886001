#pragma once
// The command line Windows gives a screensaver (.scr), read without any
// window-system call so that it can be tested anywhere. Switches are
// case-insensitive and start with / or -; a window handle follows after a
// space or a colon, in decimal: "/s", "/p 1234", "/P:1234", "-c:99", "".
// A show (/s, /p) may end with /fps, which draws its frame rate in a corner
// ("/s /fps"); Windows itself never passes it.

#include <cstdint>

enum class ScrMode {
  kShow,       // /s: the show full screen
  kPreview,    // /p HWND: the show inside that window; no window given: nothing to draw into
  kConfigure,  // /c [HWND], or nothing at all: the settings (there are none)
  kPassword,   // /a [HWND]: change the password (not supported)
  kUsage,      // anything else
};

struct ScrCommand {
  ScrMode mode = ScrMode::kUsage;
  bool hasWindow = false;  // a handle was given and is a decimal number
  uint64_t window = 0;     // the handle, when hasWindow
  bool frameRate = false;  // /fps: the frames a second drawn in a corner
};

ScrCommand parseScrCommandLine(const char* commandLine);

// What a wrong command line is told.
inline constexpr char kScrUsageText[] =
    "Quillora does not understand these arguments.\n\n"
    "Accepted forms (case does not matter, - may replace /):\n"
    "  /s\t\tthe screensaver, full screen\n"
    "  /s /fps\tthe same with its frame rate in a corner\n"
    "  /p HWND, /p:HWND\ta preview inside window HWND\n"
    "  /c, /c:HWND, none\tsettings (Quillora has none)\n"
    "  /a\t\tpassword (not supported)";
