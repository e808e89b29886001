#pragma once
// Command line of quillora-still.

#include <cstdint>

inline constexpr int kMinSide = 16;             // pixels, either side of --size
inline constexpr int kMaxSide = 8192;
inline constexpr int kMaxFrames = 99999;        // file numbers have five digits
inline constexpr double kMaxSeconds = 86400.0;  // one day of show; longer runs are surely a typo

struct StillOptions {
  bool seedGiven = false;
  uint32_t seed = 0;
  uint32_t atMs = 25000;  // --seconds, truncated to whole milliseconds
  int width = 1280;
  int height = 720;
  int seenOnWidth = 0;    // --as-seen-on: the screen the picture stands for (0: the picture's own size)
  int seenOnHeight = 0;
  bool sequence = false;  // --frames given: numbered file names
  int frames = 1;
  int trailFrames = 0;    // --trail: frames drawn before T (0: every frame from the start)
  const char* output = nullptr;
};

enum class ParseResult { kRun, kHelp, kVersion, kError };

// Fills options from argv. On kError, message holds one line (no newline)
// that names the offending argument; on kVersion, the version's lines (no
// final newline).
ParseResult parseOptions(int argc, char** argv, StillOptions& options, char* message, int messageSize);

extern const char kUsageText[];
