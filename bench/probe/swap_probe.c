/* Preloaded into a GLUT program (LD_PRELOAD) to time it from the outside.
 * It wraps glXSwapBuffers: on the Nth swap (QUILLORA_PROBE_FRAMES, default 1)
 * it waits until the X server has the frame (XSync), then writes one line to
 * the file named by QUILLORA_PROBE_OUT and ends the process at once:
 *   <CLOCK_MONOTONIC ns> <VmHWM kB> <viewport width> <viewport height>
 * With QUILLORA_PROBE_SMAPS set it also copies /proc/self/smaps to the file
 * it names, to see where the resident memory is.
 * With QUILLORA_PROBE_SECONDS=S it measures a steady run instead: from the
 * first swap one second after the first frame, for S seconds, it counts the
 * swaps and the process's CPU time (every thread: the driver's rasteriser
 * threads too) and the swapping thread's own, and at the first swap after
 * that writes
 *   <swaps> <wall seconds> <CPU seconds> <viewport width> <viewport height> <swapping thread's CPU seconds>
 * and ends the process.
 * The program itself is not changed and gets no switches; whoever starts it
 * reads the clock just before the exec and subtracts. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <GL/glx.h>

static long swaps;
static long target = 1;
static const char* outPath;
static double steadySeconds;  /* QUILLORA_PROBE_SECONDS; 0: the swap-count mode */

__attribute__((constructor)) static void readSettings(void) {
  const char* frames = getenv("QUILLORA_PROBE_FRAMES");
  if (frames != NULL && atol(frames) > 0) target = atol(frames);
  outPath = getenv("QUILLORA_PROBE_OUT");
  const char* seconds = getenv("QUILLORA_PROBE_SECONDS");
  if (seconds != NULL && atof(seconds) > 0) steadySeconds = atof(seconds);
}

static double monotonicSeconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static double cpuSeconds(int who) {
  struct rusage usage;
  getrusage(who, &usage);
  return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 + (double)usage.ru_stime.tv_sec +
         (double)usage.ru_stime.tv_usec * 1e-6;
}

static void viewportSize(GLint viewport[4]) {
  void (*getIntegers)(GLenum, GLint*);
  *(void**)&getIntegers = dlsym(RTLD_DEFAULT, "glGetIntegerv");
  if (getIntegers != NULL) getIntegers(GL_VIEWPORT, viewport);
}

/* The steady-run mode, called after every swap. */
static void measureSteadyRun(void) {
  static double firstFrame, startWall, startCpu, startThreadCpu;
  static long startSwaps;
  double now = monotonicSeconds();
  if (swaps == 1) firstFrame = now;
  if (startSwaps == 0 && now - firstFrame >= 1.0) {
    startSwaps = swaps;
    startWall = now;
    startCpu = cpuSeconds(RUSAGE_SELF);
    startThreadCpu = cpuSeconds(RUSAGE_THREAD);
    return;
  }
  if (startSwaps == 0 || now - startWall < steadySeconds) return;
  double cpu = cpuSeconds(RUSAGE_SELF) - startCpu;
  double threadCpu = cpuSeconds(RUSAGE_THREAD) - startThreadCpu;
  GLint viewport[4] = {0, 0, 0, 0};
  viewportSize(viewport);
  FILE* out = outPath != NULL ? fopen(outPath, "w") : stderr;
  if (out != NULL) {
    fprintf(out, "%ld %.6f %.6f %d %d %.6f\n", swaps - startSwaps, now - startWall, cpu, viewport[2], viewport[3],
            threadCpu);
    fflush(out);
  }
  _exit(0);
}

static void copyFile(const char* from, const char* to) {
  FILE* in = fopen(from, "r");
  FILE* out = fopen(to, "w");
  char buffer[4096];
  size_t n;
  while (in != NULL && out != NULL && (n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, out);
  if (in != NULL) fclose(in);
  if (out != NULL) fclose(out);
}

static long peakResidentKb(void) {
  long kb = -1;
  FILE* f = fopen("/proc/self/status", "r");
  if (f == NULL) return kb;
  char line[256];
  while (fgets(line, sizeof line, f) != NULL)
    if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
  fclose(f);
  return kb;
}

void glXSwapBuffers(Display* display, GLXDrawable drawable) {
  static void (*realSwap)(Display*, GLXDrawable);
  if (realSwap == NULL) *(void**)&realSwap = dlsym(RTLD_NEXT, "glXSwapBuffers");
  realSwap(display, drawable);
  ++swaps;
  if (steadySeconds > 0) {
    measureSteadyRun();
    return;
  }
  if (swaps < target) return;

  int (*sync)(Display*, Bool);
  *(void**)&sync = dlsym(RTLD_DEFAULT, "XSync");
  if (sync != NULL) sync(display, False);
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long hwm = peakResidentKb();
  const char* smapsPath = getenv("QUILLORA_PROBE_SMAPS");
  if (smapsPath != NULL) copyFile("/proc/self/smaps", smapsPath);
  GLint viewport[4] = {0, 0, 0, 0};
  viewportSize(viewport);

  FILE* out = outPath != NULL ? fopen(outPath, "w") : stderr;
  if (out != NULL) {
    fprintf(out, "%lld %ld %d %d\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, hwm, viewport[2], viewport[3]);
    fflush(out);
  }
  _exit(0);
}
