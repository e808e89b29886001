// Whole-process figures, the screensaver side by side with the driver's
// floor (bench/floor/points_floor.cpp), both started afresh for every sample
// with bench/probe/swap_probe.c preloaded:
// - start-up: from just before the exec to the first frame on screen (the
//   first buffer swap, once the X server has it);
// - peak resident size (VmHWM) of the running program after a number of
//   frames;
// - a steady run of the XScreenSaver display mode against quillora at the
//   same size: CPU time per second of show and frames per second.
// Needs an X display; the window goes full screen, so the screen size is the
// frame size (tests/support/with-xvfb 1280x720 quillora_bench
// --benchmark_filter=Process). The programs' own stdout and stderr are kept.

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

struct ProbeReport {
  bool ok = false;
  double seconds = 0.0;  // exec to the probed swap
  double peakMiB = 0.0;  // VmHWM at that swap
  int width = 0, height = 0;
};

static long long monotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Runs program (with up to two arguments) with the probe preloaded and
// the probe's settings added to the environment; gives up after 60 s.
// Returns what the probe wrote, or "" if it wrote nothing.
static std::string runWithProbe(const char* program, const char* argument, const std::vector<std::string>& settings,
                                const char* argument2 = nullptr) {
  char outTemplate[] = "/tmp/quillora-probe-XXXXXX";
  int fd = mkstemp(outTemplate);
  if (fd < 0) return "";
  close(fd);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("QUILLORA_PROBE_", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back(std::string("LD_PRELOAD=") + QUILLORA_SWAP_PROBE);
  env.push_back(std::string("QUILLORA_PROBE_OUT=") + outTemplate);
  env.insert(env.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program;
  std::string arg = argument != nullptr ? argument : "";
  std::string arg2 = argument2 != nullptr ? argument2 : "";
  char* argv[] = {path.data(), argument != nullptr ? arg.data() : nullptr,
                  argument != nullptr && argument2 != nullptr ? arg2.data() : nullptr, nullptr};

  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) {
    unlink(outTemplate);
    return "";
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::string text;
  if (FILE* f = std::fopen(outTemplate, "r")) {
    char line[256];
    if (std::fgets(line, sizeof line, f) != nullptr) text = line;
    std::fclose(f);
  }
  unlink(outTemplate);
  return text;
}

// The screensaver on either home of the picture: on Xvfb freeglut's
// configuration does not promise a copying swap, so quillora keeps its
// picture; the in-place figures are those of the same front end built with
// the frame seam (tests/support/frame_seam.cpp), told to take the copy path
// (it proves the swap first, as the front ends do: two swaps before its
// first frame, which the probe must not count as frames).
struct Screensaver {
  const char* program;
  std::vector<std::string> settings;
  int proofSwaps;
};
static Screensaver screensaverOnPath(bool inPlace) {
  if (!inPlace) return {QUILLORA_PROGRAM, {}, 0};
  return {QUILLORA_SEAM_PROGRAM, {"QUILLORA_TEST_PICTURE_PATH=in-place"}, 2};
}

// Runs program until its frames-th swap; the clock is read just before the exec.
static ProbeReport runProbed(const char* program, int frames, std::vector<std::string> settings = {}) {
  ProbeReport report;
  long long start = monotonicNs();
  settings.push_back("QUILLORA_PROBE_FRAMES=" + std::to_string(frames));
  std::string text = runWithProbe(program, nullptr, settings);
  long long at = 0;
  long hwmKb = 0;
  if (std::sscanf(text.c_str(), "%lld %ld %d %d", &at, &hwmKb, &report.width, &report.height) == 4) {
    report.ok = true;
    report.seconds = static_cast<double>(at - start) * 1e-9;
    report.peakMiB = static_cast<double>(hwmKb) / 1024.0;
  }
  return report;
}

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
static double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

static bool haveDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY") != nullptr) return true;
  state.SkipWithError("no DISPLAY: run under an X server, e.g. tests/support/with-xvfb 1280x720 quillora_bench");
  return false;
}

// Runs both programs once per iteration, in alternating order, to the given
// swap; false (benchmark skipped) if either did not report.
static bool sampleBoth(benchmark::State& state, int frames, std::vector<ProbeReport>& ours,
                       std::vector<ProbeReport>& floor, const Screensaver& screensaver) {
  bool oursFirst = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      bool runOurs = (k == 0) == oursFirst;
      ProbeReport r = runOurs ? runProbed(screensaver.program, frames + screensaver.proofSwaps, screensaver.settings)
                              : runProbed(QUILLORA_FLOOR_PROGRAM, frames);
      if (!r.ok) {
        state.SkipWithError(runOurs ? "the screensaver did not reach the probed frame" : "the floor program did not reach the probed frame");
        return false;
      }
      (runOurs ? ours : floor).push_back(r);
    }
    oursFirst = !oursFirst;
  }
  state.counters["width"] = ours.back().width;
  state.counters["height"] = ours.back().height;
  return true;
}

static std::vector<double> field(const std::vector<ProbeReport>& reports, double ProbeReport::*member) {
  std::vector<double> v;
  for (const auto& r : reports) v.push_back(r.*member);
  return v;
}

// Argument: 1 for the in-place path, 0 for the kept picture.
static void BM_ProcessStartUp(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  std::vector<ProbeReport> ours, floor;
  if (!sampleBoth(state, 1, ours, floor, screensaverOnPath(state.range(0) != 0))) return;
  auto o = field(ours, &ProbeReport::seconds), f = field(floor, &ProbeReport::seconds);
  std::vector<double> ratios;
  for (size_t i = 0; i < o.size(); ++i) ratios.push_back(o[i] / f[i]);
  state.counters["ours_s"] = median(o);
  state.counters["floor_s"] = median(f);
  state.counters["ours_min_s"] = minimum(o);
  state.counters["floor_min_s"] = minimum(f);
  state.counters["ratio"] = median(ratios);
  state.counters["ratio_min"] = minimum(o) / minimum(f);
}
BENCHMARK(BM_ProcessStartUp)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak resident size after the given number of frames, on the kept picture
// (second argument 0) or in place (1).
static void BM_ProcessPeakMemory(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  std::vector<ProbeReport> ours, floor;
  if (!sampleBoth(state, static_cast<int>(state.range(0)), ours, floor, screensaverOnPath(state.range(1) != 0))) return;
  auto o = field(ours, &ProbeReport::peakMiB), f = field(floor, &ProbeReport::peakMiB);
  state.counters["ours_MiB"] = median(o);
  state.counters["floor_MiB"] = median(f);
  state.counters["over_MB"] = (median(o) - median(f)) * 1.048576;
  state.counters["ours_max_MiB"] = *std::max_element(o.begin(), o.end());
  state.counters["floor_max_MiB"] = *std::max_element(f.begin(), f.end());
}
BENCHMARK(BM_ProcessPeakMemory)->Args({30, 0})->Args({30, 1})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A steady run of one program, measured by the probe from one second after
// its first frame.
struct SteadyRun {
  bool ok = false;
  double framesPerSecond = 0.0;
  double cpuPerSecond = 0.0;  // CPU seconds (all threads) per second of show
  int width = 0, height = 0;
};

static SteadyRun runSteady(const char* program, const char* argument, double seconds, const char* argument2 = nullptr) {
  SteadyRun run;
  std::string text = runWithProbe(program, argument, {"QUILLORA_PROBE_SECONDS=" + std::to_string(seconds)}, argument2);
  long frames = 0;
  double wall = 0.0, cpu = 0.0;
  if (std::sscanf(text.c_str(), "%ld %lf %lf %d %d", &frames, &wall, &cpu, &run.width, &run.height) == 5 && wall > 0) {
    run.ok = true;
    run.framesPerSecond = static_cast<double>(frames) / wall;
    run.cpuPerSecond = cpu / wall;
  }
  return run;
}

// The XScreenSaver display mode against quillora (full screen) at the same
// size, in turn, each started afresh: CPU time per second of show and frames
// per second. The display mode runs twice: with --root, on the root window
// and so the screen's default visual, which is also the one XScreenSaver
// picks for GL modes (on Xvfb it has a 24-bit depth and 8-bit stencil
// buffer); and in a 1280x720 window of its own, on the same visual as
// quillora's (no depth, stencil or alpha), for a like-for-like figure. The X
// server's own work (taking each frame from the driver) is not counted.
static void BM_HackAgainstGlut(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  const double seconds = static_cast<double>(state.range(0));
  std::vector<double> rootCpu, ownCpu, glutCpu, rootFps, ownFps, glutFps;
  int turn = 0;
  for (auto _ : state) {
    SteadyRun root, own, glut;
    for (int k = 0; k < 3; ++k) {
      switch ((k + turn) % 3) {
        case 0: root = runSteady(QUILLORA_HACK_PROGRAM, "--root", seconds); break;
        case 1: own = runSteady(QUILLORA_HACK_PROGRAM, nullptr, seconds); break;
        default: glut = runSteady(QUILLORA_PROGRAM, nullptr, seconds); break;
      }
    }
    ++turn;
    if (!root.ok || !own.ok || !glut.ok) {
      state.SkipWithError(!glut.ok ? "quillora did not finish its run" : "quillora-xscreensaver did not finish its run");
      return;
    }
    if (root.width != glut.width || root.height != glut.height || own.width != glut.width || own.height != glut.height) {
      state.SkipWithError("the programs drew different sizes (the screen must be 1280x720)");
      return;
    }
    rootCpu.push_back(root.cpuPerSecond);
    ownCpu.push_back(own.cpuPerSecond);
    glutCpu.push_back(glut.cpuPerSecond);
    rootFps.push_back(root.framesPerSecond);
    ownFps.push_back(own.framesPerSecond);
    glutFps.push_back(glut.framesPerSecond);
    state.counters["width"] = glut.width;
    state.counters["height"] = glut.height;
  }
  double glutPerFrame = median(glutCpu) / median(glutFps);
  state.counters["glut_cpu_s_per_s"] = median(glutCpu);
  state.counters["glut_fps"] = median(glutFps);
  state.counters["root_cpu_s_per_s"] = median(rootCpu);
  state.counters["root_fps"] = median(rootFps);
  state.counters["own_cpu_s_per_s"] = median(ownCpu);
  state.counters["own_fps"] = median(ownFps);
  // CPU per frame against quillora's: the cost of the same work.
  state.counters["root_cpu_per_frame_ratio"] = median(rootCpu) / median(rootFps) / glutPerFrame;
  state.counters["own_cpu_per_frame_ratio"] = median(ownCpu) / median(ownFps) / glutPerFrame;
}
BENCHMARK(BM_HackAgainstGlut)->Arg(5)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// A preview against the full screen, in turn, each started afresh: the
// XScreenSaver display mode in a pane of the given size inside a dialog-like
// window (a child of a top-level window, as a settings dialog's preview is)
// and on the root window, the full screen (1920x1080 for the figures in
// docs/monitors-and-sizes.md). The pane of 152x112 has the pixels of Windows' Screen Saver
// Settings preview. A preview draws the screen's picture scaled down and only
// the points its pixels can show; the goal is at most 0.25 of the full
// screen's CPU time per second.
static void BM_PreviewAgainstFullScreen(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  const double seconds = 5.0;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    state.SkipWithError("cannot open the display");
    return;
  }
  int screen = DefaultScreen(display);
  Window dialog = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 640, 480, 0, 0, WhitePixel(display, screen));
  Window pane = XCreateSimpleWindow(display, dialog, 20, 20, static_cast<unsigned>(state.range(0)),
                                    static_cast<unsigned>(state.range(1)), 0, 0, BlackPixel(display, screen));
  XMapWindow(display, pane);
  XMapWindow(display, dialog);
  XSync(display, False);
  char paneId[32];
  std::snprintf(paneId, sizeof paneId, "0x%lx", pane);
  std::vector<double> fullCpu, previewCpu, previewFps;
  bool previewFirst = false;
  for (auto _ : state) {
    SteadyRun full, preview;
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == previewFirst) preview = runSteady(QUILLORA_HACK_PROGRAM, "--window-id", seconds, paneId);
      else full = runSteady(QUILLORA_HACK_PROGRAM, "--root", seconds);
    }
    previewFirst = !previewFirst;
    if (!full.ok || !preview.ok) {
      state.SkipWithError("quillora-xscreensaver did not finish its run");
      break;
    }
    fullCpu.push_back(full.cpuPerSecond);
    previewCpu.push_back(preview.cpuPerSecond);
    previewFps.push_back(preview.framesPerSecond);
    state.counters["full_width"] = full.width;
    state.counters["full_height"] = full.height;
  }
  XDestroyWindow(display, dialog);
  XCloseDisplay(display);
  if (fullCpu.empty()) return;
  state.counters["full_cpu_s_per_s"] = median(fullCpu);
  state.counters["preview_cpu_s_per_s"] = median(previewCpu);
  state.counters["preview_fps"] = median(previewFps);
  state.counters["ratio"] = median(previewCpu) / median(fullCpu);
}
BENCHMARK(BM_PreviewAgainstFullScreen)->Args({152, 112})->Args({300, 169})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
