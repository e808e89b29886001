// quillora-still: deterministic offscreen stills and frame sequences of the
// Quillora show. See kUsageText (options.cpp) for what it does.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontends/still/options.h"
#include "frontends/still/still.h"
#include "platform/platform.h"

// The help or the version on stdout. A write that fails (stdout a full
// disk, /dev/full) is the tool's failure, said on stderr: status 1.
static int printText(const char* text, const char* end) {
  std::fputs(text, stdout);
  std::fputs(end, stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "quillora-still: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

int main(int argc, char** argv) {
  platformOpenStandardStreams();  // before any file is opened: none may become stderr
  StillOptions options;
  char message[1024];
  switch (parseOptions(argc, argv, options, message, sizeof message)) {
    case ParseResult::kHelp:
      return printText(kUsageText, "");
    case ParseResult::kVersion:
      return printText(message, "\n");
    case ParseResult::kError:
      std::fprintf(stderr, "quillora-still: %s (see --help)\n", message);
      return 2;
    case ParseResult::kRun:
      break;
  }
  return runStill(options, SurfaceChoice::kAny);
}
