// quillora-still's frames in flight: the tool's wait (each frame waits for
// the one before it) against the floor (no wait at all, the frames queued
// without bound), both as whole processes of bench/floor/still_waits.cpp,
// alternating run by run, the order swapped every iteration, so that a
// change in the machine's load falls on both. Two renders: a still a day in,
// seed 7 at 640x360 with --trail 40 (arg 0: stepped for 86,400 s, 41 frames
// drawn; goal <= 1.10), and a full 2 s render at the tool's default
// 1280x720, 120 frames (arg 1; goal <= 1.05). Reported: the median and the
// best seconds of each, the ratio of the medians, of the bests and the
// median of the pairs' ratios, the peak resident size of each (goal:
// at most one frame's + 64 MiB) and the CPUs the process may run on. The
// runs inherit its CPU affinity and LP_NUM_THREADS: bench/run-all runs the
// day in on three CPUs with three llvmpipe threads, and again on every CPU
// with llvmpipe's default. The waits the tool did not take are measured the
// same way for comparison (arg 2: a finish every frame, the old wait; a
// finish halfway through the next frame, the fallback for a driver without
// fences), 2 s renders only. Needs no display. Below, the same tool with
// each drawer.

#include <benchmark/benchmark.h>

#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct StillRun {
  bool ok = false;
  double seconds = 0.0;
  double peakMiB = 0.0;
};

StillRun runStillWith(const char* wait, const std::vector<std::string>& args) {
  std::string out = "/tmp/quillora-still-bench-" + std::to_string(getpid()) + ".png";
  std::vector<std::string> all = {QUILLORA_STILL_WAITS, wait, "--output", out};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  StillRun r;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, QUILLORA_STILL_WAITS, nullptr, nullptr, argv.data(), environ) != 0) return r;
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  unlink(out.c_str());
  return r;
}

// The 2 s renders' seed: a show started at midnight UTC on 22 December 2025.
constexpr const char* kRenderSeed = "1766361600";

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// One sample of each of the waits named per iteration, in turn, starting
// one further on each iteration (with two: ours first, then the floor first).
void sample(benchmark::State& state, const std::vector<const char*>& waits, const std::vector<std::string>& args,
            const std::vector<const char*>& names) {
  std::vector<std::vector<double>> seconds(waits.size()), peaks(waits.size());
  size_t iteration = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < waits.size(); ++k) {
      size_t i = (iteration + k) % waits.size();
      StillRun r = runStillWith(waits[i], args);
      if (!r.ok) {
        state.SkipWithError((std::string("quillora_still_waits ") + waits[i] + " failed").c_str());
        return;
      }
      seconds[i].push_back(r.seconds);
      peaks[i].push_back(r.peakMiB);
    }
    ++iteration;
  }
  for (size_t i = 0; i < waits.size(); ++i) {
    state.counters[std::string(names[i]) + "_s"] = median(seconds[i]);
    state.counters[std::string(names[i]) + "_min_s"] = minimum(seconds[i]);
    state.counters[std::string(names[i]) + "_MiB"] = *std::max_element(peaks[i].begin(), peaks[i].end());
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  state.counters["cpus"] = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
  state.counters["ratio"] = median(seconds[0]) / median(seconds[1]);
  state.counters["ratio_min"] = minimum(seconds[0]) / minimum(seconds[1]);
  // The median of each iteration's own ratio: the two runs of a pair are
  // next to each other in time and share the machine's load.
  std::vector<double> pairs;
  for (size_t n = 0; n < seconds[0].size(); ++n) pairs.push_back(seconds[0][n] / seconds[1][n]);
  state.counters["ratio_pairs"] = median(pairs);
}

void BM_StillWaits(benchmark::State& state) {
  switch (state.range(0)) {
    case 0:
      sample(state, {"frame-before-last", "none"},
             {"--seed", "7", "--seconds", "86400", "--size", "640x360", "--trail", "40"}, {"ours", "floor"});
      break;
    case 1:
      sample(state, {"frame-before-last", "none"}, {"--seed", kRenderSeed, "--seconds", "2"}, {"ours", "floor"});
      break;
    default:
      sample(state, {"every-frame", "none", "finish-halfway"}, {"--seed", kRenderSeed, "--seconds", "2"},
             {"each", "floor", "halfway"});
      break;
  }
}
BENCHMARK(BM_StillWaits)->Arg(0)->Iterations(10)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_StillWaits)->Arg(1)->Arg(2)->Iterations(6)->Unit(benchmark::kSecond)->UseRealTime();

// quillora-still at 1920x1080, its last 240 frames (--trail 240, 25 s in),
// drawn by the CPU drawer and by llvmpipe (QUILLORA_RENDERER=software and
// gl), in turn, both held to processors 0 and 1 (taskset -c 0,1). Goal: the
// CPU drawer at least 6 times as fast.
double secondsOfStill(const char* drawer) {
  std::string out = "/tmp/quillora-still-drawers-" + std::to_string(getpid()) + ".png";
  std::vector<std::string> all = {"/usr/bin/taskset", "-c", "0,1", QUILLORA_STILL_PROGRAM, "--seed", "1766361600",
                                  "--size", "1920x1080", "--trail", "240", "--output", out};
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("QUILLORA_RENDERER=", 0) != 0) env.emplace_back(*e);
  env.push_back(std::string("QUILLORA_RENDERER=") + drawer);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1.0;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  unlink(out.c_str());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StillDrawers(benchmark::State& state) {
  std::vector<double> cpu, gl;
  bool cpuFirst = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      bool onCpu = (k == 0) == cpuFirst;
      double s = secondsOfStill(onCpu ? "software" : "gl");
      if (s < 0.0) {
        state.SkipWithError(onCpu ? "quillora-still with the CPU drawer failed" : "quillora-still with GL failed");
        return;
      }
      (onCpu ? cpu : gl).push_back(s);
    }
    cpuFirst = !cpuFirst;
  }
  state.counters["cpu_drawer_s"] = median(cpu);
  state.counters["gl_s"] = median(gl);
  state.counters["cpu_drawer_min_s"] = minimum(cpu);
  state.counters["gl_min_s"] = minimum(gl);
  state.counters["speed_up"] = median(gl) / median(cpu);
}
BENCHMARK(BM_StillDrawers)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
