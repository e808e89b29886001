// quillora-still with the wait that bounds its frames in flight chosen on
// the command line, for bench/still_bench.cpp:
//   quillora_still_waits none|every-frame|finish-halfway|frame-before-last STILL-ARGS...
// "none" is the floor (nothing waited for, memory unbounded); the tool
// itself is "frame-before-last". Otherwise the same program, always drawing
// with GL (the waits are the GL drawer's; on llvmpipe the tool would choose
// its CPU drawer).

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/still/options.h"
#include "frontends/still/still.h"
#include "render/render_internal.h"

int main(int argc, char** argv) {
  setenv("QUILLORA_RENDERER", "gl", 1);
  static const struct {
    const char* name;
    UnswappedWait wait;
  } kWaits[] = {{"none", UnswappedWait::kNone},
                {"every-frame", UnswappedWait::kEveryFrame},
                {"finish-halfway", UnswappedWait::kFinishHalfway},
                {"frame-before-last", UnswappedWait::kFrameBeforeLast}};
  bool known = false;
  for (const auto& w : kWaits)
    if (argc > 1 && std::strcmp(argv[1], w.name) == 0) {
      setUnswappedWait(w.wait);
      known = true;
    }
  StillOptions options;
  char message[1024];
  if (!known || parseOptions(argc - 1, argv + 1, options, message, sizeof message) != ParseResult::kRun) {
    std::fprintf(stderr, "usage: quillora_still_waits none|every-frame|finish-halfway|frame-before-last STILL-ARGS...\n");
    return 2;
  }
  return runStill(options, SurfaceChoice::kAny);
}
