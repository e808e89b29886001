// The CPU drawer's pixel arithmetic built with WebAssembly's vector
// instructions (-msimd128), run under node: its fade on every level under
// every factor and its saturating add on random pictures, against the rules,
// as tests/render/cpu_drawer_test.cpp checks the SSE2 and NEON paths. Prints
// one line and exits 0 when every byte is the rule's, 1 otherwise.

#include <cstdio>

#include "tests/support/pixel_sweeps.h"

static void print(const char* line) { std::printf("  %s\n", line); }

int main() {
#if !defined(__wasm_simd128__)
  std::printf("FAIL: built without WebAssembly's vector instructions\n");
  return 1;
#endif
  long fade = fadeSweepMisses(print), add = addSweepMisses(print);
  std::printf("%s: the fade's vector path %ld bytes from the rule, the add's %ld\n", fade + add == 0 ? "ok" : "FAIL", fade, add);
  return fade + add == 0 ? 0 : 1;
}
