// The whole process with each drawer: quillora full screen on the display
// (tests/support/with-xvfb 1920x1080 for the figures of docs/performance.md),
// held to two processors (taskset -c 0,1) as on a 2-core machine, with the
// CPU drawer (QUILLORA_RENDERER=software) and with llvmpipe's GL
// (QUILLORA_RENDERER=gl), in turn, each started afresh. Its frames a second
// are those its own --fps reports give (whatever way it presents them); its
// CPU time is read from /proc over the same seconds, every thread of it. The
// X server's own CPU time over them is given beside it where the server is
// this benchmark's sibling (run under with-xvfb). Goals for the CPU drawer:
// at least 55 frames a second (the show paces itself at 62 at most) and at
// most 1.0 CPU second a second.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_window.h"

extern char** environ;

namespace {

// The X server started beside this process (its parent's child named Xvfb),
// or 0.
pid_t siblingXServer() {
  pid_t parent = getppid();
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  pid_t found = 0;
  while (dirent* entry = readdir(proc)) {
    int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    char path[64], text[512] = {};
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) continue;
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    int ppid = 0;
    const char* after = std::strrchr(text, ')');
    if (std::strstr(text, "(Xvfb)") != nullptr && after != nullptr && std::sscanf(after + 2, "%*c %d", &ppid) == 1 &&
        ppid == parent)
      found = pid;
  }
  closedir(proc);
  return found;
}

struct Run {
  bool ok = false;
  double framesPerSecond = 0.0;  // the median of its reports over the measured seconds
  double cpuPerSecond = 0.0;     // its CPU seconds a second over them
  double serverPerSecond = -1.0; // the X server's, where found
  double slowestReport = 0.0;
  std::string renderer;          // from its reports
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// quillora --fps on processors 0 and 1 with QUILLORA_RENDERER=drawer, until
// its (skip + count)-th report; the last count reports are measured.
Run runQuillora(const char* drawer, int skip, int count) {
  Run run;
  int out[2];
  if (pipe(out) != 0) return run;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "QUILLORA_RENDERER=", 18) != 0) env.emplace_back(*e);
  env.push_back(std::string("QUILLORA_RENDERER=") + drawer);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string taskset = "/usr/bin/taskset", cpus = "-c", which = "0,1", program = QUILLORA_PROGRAM, fps = "--fps";
  char* argv[] = {taskset.data(), cpus.data(), which.data(), program.data(), fps.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  bool spawned = posix_spawn(&pid, taskset.c_str(), &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (!spawned) {
    close(out[0]);
    return run;
  }
  FILE* reports = fdopen(out[0], "r");
  pid_t server = siblingXServer();
  std::vector<double> rates;
  double cpu0 = 0.0, serverCpu0 = 0.0;
  auto t0 = std::chrono::steady_clock::now();
  int seen = 0;
  char line[256];
  while (seen < skip + count && std::fgets(line, sizeof line, reports) != nullptr) {
    double rate = 0.0, ms = 0.0;
    char kind[32] = {};
    if (std::sscanf(line, "quillora: %lf frames/s, %lf ms of CPU a frame, %31s", &rate, &ms, kind) != 3) continue;
    ++seen;
    if (seen == skip) {  // the start of the measured seconds
      cpu0 = processCpuSeconds(pid);
      serverCpu0 = server != 0 ? processCpuSeconds(server) : 0.0;
      t0 = std::chrono::steady_clock::now();
      run.renderer = kind;
    } else if (seen > skip) {
      rates.push_back(rate);
    }
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double cpu1 = processCpuSeconds(pid), serverCpu1 = server != 0 ? processCpuSeconds(server) : 0.0;
  kill(pid, SIGTERM);
  fclose(reports);
  int status = 0;
  waitpid(pid, &status, 0);
  if (seen < skip + count || cpu1 < 0.0 || wall <= 0.0) return run;
  run.ok = true;
  run.framesPerSecond = median(rates);
  run.slowestReport = *std::min_element(rates.begin(), rates.end());
  run.cpuPerSecond = (cpu1 - cpu0) / wall;
  if (server != 0 && serverCpu1 >= 0.0) run.serverPerSecond = (serverCpu1 - serverCpu0) / wall;
  return run;
}

void BM_DrawersWholeProcess(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY: run under an X server, e.g. tests/support/with-xvfb 1920x1080 quillora_bench");
    return;
  }
  std::vector<double> cpuFps, cpuCpu, cpuServer, glFps, glCpu, glServer, slowest;
  bool cpuFirst = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      bool cpu = (k == 0) == cpuFirst;
      // Two seconds to settle, then five measured.
      Run r = runQuillora(cpu ? "software" : "gl", 2, 5);
      if (!r.ok) {
        state.SkipWithError(cpu ? "quillora with the CPU drawer gave no reports" : "quillora with GL gave no reports");
        return;
      }
      if (r.renderer != (cpu ? "software" : "GL")) {
        state.SkipWithError(("quillora drew with the " + r.renderer + " renderer").c_str());
        return;
      }
      (cpu ? cpuFps : glFps).push_back(r.framesPerSecond);
      (cpu ? cpuCpu : glCpu).push_back(r.cpuPerSecond);
      if (r.serverPerSecond >= 0.0) (cpu ? cpuServer : glServer).push_back(r.serverPerSecond);
      if (cpu) slowest.push_back(r.slowestReport);
    }
    cpuFirst = !cpuFirst;
  }
  state.counters["cpu_drawer_fps"] = median(cpuFps);
  state.counters["cpu_drawer_slowest_fps"] = *std::min_element(slowest.begin(), slowest.end());
  state.counters["cpu_drawer_cpu_s_per_s"] = median(cpuCpu);
  state.counters["gl_fps"] = median(glFps);
  state.counters["gl_cpu_s_per_s"] = median(glCpu);
  if (!cpuServer.empty()) state.counters["cpu_drawer_xserver_cpu_s_per_s"] = median(cpuServer);
  if (!glServer.empty()) state.counters["gl_xserver_cpu_s_per_s"] = median(glServer);
  state.counters["fps_ratio"] = median(cpuFps) / median(glFps);
}
BENCHMARK(BM_DrawersWholeProcess)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
