// CPU time per second of a screensaver whose window nobody can see, against
// the same program seen: quillora (full screen) and quillora-xscreensaver
// (its own window), each started afresh, measured for a few seconds seen,
// then with its window unmapped, then mapped again under a covering window
// of the screen's size (VisibilityFullyObscured). CPU is the process's
// (every thread: the driver's rasteriser threads too), from /proc.
// Needs an X display: tests/support/with-xvfb 1280x720 quillora_bench --benchmark_filter=BM_Unseen

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench_window.h"
#include "show/show.h"

extern char** environ;

// The show's window among the root's children, by its title.
static Window findShowWindow(Display* display) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (std::strcmp(name, kShowTitle) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

static double cpuPerSecondOver(pid_t pid, double seconds) {
  double c0 = processCpuSeconds(pid);
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return (processCpuSeconds(pid) - c0) / wall;
}

struct UnseenRun {
  bool ok = false;
  double seen = 0.0, unmapped = 0.0, covered = 0.0;  // CPU s per s
};

static UnseenRun runUnseen(Display* display, const char* program, double seconds) {
  UnseenRun run;
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return run;
  Window window = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((window = findShowWindow(display)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (window != 0) {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past start-up and the full-screen switch
    run.seen = cpuPerSecondOver(pid, seconds);
    XUnmapWindow(display, window);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.unmapped = cpuPerSecondOver(pid, seconds);
    XMapWindow(display, window);
    XSetWindowAttributes set = {};
    set.override_redirect = True;
    set.background_pixel = BlackPixel(display, DefaultScreen(display));
    Window cover = XCreateWindow(display, DefaultRootWindow(display), 0, 0,
                                 static_cast<unsigned>(DisplayWidth(display, DefaultScreen(display))),
                                 static_cast<unsigned>(DisplayHeight(display, DefaultScreen(display))), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
    XMapRaised(display, cover);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.covered = cpuPerSecondOver(pid, seconds);
    XDestroyWindow(display, cover);
    XSync(display, False);
    run.ok = run.seen >= 0.0 && run.unmapped >= 0.0 && run.covered >= 0.0;
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return run;
}

static void BM_UnseenCpu(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    state.SkipWithError("no X display: run under an X server, e.g. tests/support/with-xvfb 1280x720 quillora_bench");
    return;
  }
  const char* program = state.range(0) == 0 ? QUILLORA_PROGRAM : QUILLORA_HACK_PROGRAM;
  UnseenRun run;
  for (auto _ : state) {
    run = runUnseen(display, program, static_cast<double>(state.range(1)));
    if (!run.ok) {
      state.SkipWithError("the program's window did not appear");
      break;
    }
  }
  XCloseDisplay(display);
  state.counters["seen_cpu_s_per_s"] = run.seen;
  state.counters["unmapped_cpu_s_per_s"] = run.unmapped;
  state.counters["covered_cpu_s_per_s"] = run.covered;
}
// Arguments: 0 quillora, 1 quillora-xscreensaver; seconds per measurement.
BENCHMARK(BM_UnseenCpu)->Args({0, 3})->Args({1, 3})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
