/*
 * Counts the process's heap requests by replacing the allocation functions, each of which adds to
 * a shared total and passes the request on. The operator new forms go through two helpers that
 * take memory from the C allocator, so each operator delete can give it back with free. Where
 * malloc is replaced too, an ordinary new therefore raises both the new and the malloc totals. The
 * totals only grow, so a caller takes one reading before and one after and subtracts.
 */
#include "tests/reliability/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Constant-initialised, so the counters are ready for allocations made before main, during other
// static initialisation.
static std::atomic<uint64_t> newCalls{0};
static std::atomic<uint64_t> mallocCalls{0};
static std::atomic<uint64_t> programMallocCalls{0};

// Three separate loads: an allocation on another thread between them can show in one total and not
// another.
AllocCounts allocCounts() { return {newCalls.load(), mallocCalls.load(), programMallocCalls.load()}; }

#if defined(__SANITIZE_ADDRESS__)
bool countsMalloc() { return false; }
#else
bool countsMalloc() { return true; }

// The linker's bounds of the executable's own code: our libraries are linked
// in statically, the driver and the C++ runtime are shared libraries.
extern "C" char __executable_start[];
extern "C" char etext[];

static void countMalloc(const void* caller) {
  mallocCalls.fetch_add(1, std::memory_order_relaxed);
  // The range is half-open, as etext is the first address past the code.
  if (caller >= __executable_start && caller < etext) programMallocCalls.fetch_add(1, std::memory_order_relaxed);
}

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
  // The return address has to be read here: inside countMalloc it would point into this function,
  // and every call would look like the program's own.
  countMalloc(__builtin_return_address(0));
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  countMalloc(__builtin_return_address(0));
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  countMalloc(__builtin_return_address(0));
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}
#endif

static void* countedNew(size_t size) {
  newCalls.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for a failure below.
  if (size == 0) size = 1;
  void* p = std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

static void* countedAlignedNew(size_t size, std::align_val_t align) {
  newCalls.fetch_add(1, std::memory_order_relaxed);
  size_t a = static_cast<size_t>(align);
  // Rounds up to a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128. A size
  // of 0 stays 0 and then takes one whole alignment unit.
  size_t rounded = (size + a - 1) / a * a;
  void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* operator new(size_t size) { return countedNew(size); }
void* operator new[](size_t size) { return countedNew(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the process, so failure becomes null.
  try {
    return countedNew(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return countedNew(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(size_t size, std::align_val_t align) { return countedAlignedNew(size, align); }
void* operator new[](size_t size, std::align_val_t align) { return countedAlignedNew(size, align); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return countedAlignedNew(size, align);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return countedAlignedNew(size, align);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Memory from aligned_alloc is released by plain free, so the alignment isn't needed.
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
