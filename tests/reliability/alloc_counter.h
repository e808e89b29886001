#pragma once
// Counts heap allocations made anywhere in the test process: every form of
// operator new is replaced here, and outside the sanitizer build malloc,
// calloc and realloc are too (forwarded to glibc's own allocator). Under the
// address sanitizer the C allocator belongs to the sanitizer runtime, so only
// operator new is counted there.

#include <cstdint>

struct AllocCounts {
  uint64_t news = 0;     // operator new, every form
  uint64_t mallocs = 0;  // malloc, calloc, realloc (0 when not counted)
  uint64_t programMallocs = 0;  // of those, the ones called from the test program's own code
                                //   (operator new's included), not from a shared library
};

AllocCounts allocCounts();
bool countsMalloc();  // whether mallocs are counted in this build
