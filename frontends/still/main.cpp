// quillora-still: deterministic offscreen stills and frame sequences of the
// Quillora show. See kUsageText (options.cpp) for what it does.

#include <cstdio>

#include "frontends/still/options.h"
#include "frontends/still/still.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platformOpenStandardStreams();  // before any file is opened: none may become stderr
  StillOptions options;
  char message[1024];
  switch (parseOptions(argc, argv, options, message, sizeof message)) {
    case ParseResult::kHelp:
      std::fputs(kUsageText, stdout);
      return 0;
    case ParseResult::kVersion:
      std::puts(message);
      return 0;
    case ParseResult::kError:
      std::fprintf(stderr, "quillora-still: %s (see --help)\n", message);
      return 2;
    case ParseResult::kRun:
      break;
  }
  return runStill(options, SurfaceChoice::kAny);
}
