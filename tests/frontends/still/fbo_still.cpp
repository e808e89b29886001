// quillora-still with its surface fixed to a framebuffer object on a
// surfaceless context; otherwise the same program.

#include <cstdio>

#include "frontends/still/options.h"
#include "frontends/still/still.h"

int main(int argc, char** argv) {
  StillOptions options;
  char message[1024];
  if (parseOptions(argc, argv, options, message, sizeof message) != ParseResult::kRun) {
    std::fprintf(stderr, "quillora_still_fbo: %s\n", message);
    return 2;
  }
  return runStill(options, SurfaceChoice::kFramebufferObject);
}
