#pragma once
// Command line of quillora, and of quillora-wayland, which takes the same
// options in its own words. Screensaver hosts (xss-lock, xautolock, a
// desktop's autostart, swayidle) run them with no arguments, and that is the
// show; the options answer someone at a terminal, before any display is
// opened.

#include <cstdint>

// What the options set for the show (--help and --version answer and end).
struct QuilloraOptions {
  bool frameRate = false;  // --fps: the frame rate in a corner, and once a second on stderr
  bool seedGiven = false;  // --seed N: the show of seed N, not of the current time
  uint32_t seed = 0;
};

// A program's own words: its name (in the usage line, the version and every
// message), what it does and its exit statuses, as --help gives them.
struct ProgramText {
  const char* name;         // "quillora"
  const char* description;  // lines, each ending in '\n'
  const char* exitStatus;   // the same
};
extern const ProgramText kQuilloraText;

// Reads argv. Returns true when the command line has been answered and the
// program is to end with status: after --help or --version (0, or 1 when
// stdout cannot be written), or after a bad argument, said in one line on
// stderr (2). Returns false when the show is to run, with options filled.
bool answerCommandLine(const ProgramText& program, int argc, char** argv, QuilloraOptions& options, int& status);
