// Child processes on Linux: fork, waitpid, kill, and ppoll for waiting on a
// descriptor and the children at once; SIGUSR1 for the parent's nudge; a
// memfd for memory shared with the compositor.

#include "platform/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// The running children's ids, 0 where free. Read by the termination
// handler, which may run between any two statements of the main flow.
static volatile sig_atomic_t children[kMostChildren];
static bool watchingChildren = false;

static void onChildEnded(int) {}  // only so that a child's end interrupts ppoll

static volatile sig_atomic_t nudged = 0;
static void onNudge(int) { nudged = 1; }

// Set before the first fork, so that a child has it from its first
// instruction: SIGUSR1's default would end it.
static void watchNudges() {
  struct sigaction action = {};
  action.sa_handler = onNudge;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
}

// SIGCHLD is blocked except inside platformWaitForInput's ppoll, so a child
// that ends between two waits still cuts the next wait short.
static void watchChildren() {
  if (watchingChildren) return;
  watchingChildren = true;
  struct sigaction action = {};
  action.sa_handler = onChildEnded;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGCHLD, &action, nullptr);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
}

// The copy starts with this process's signal state and table: it has no
// children of its own, SIGCHLD back to its default, and the termination
// signals ending it as they end any of the programs.
static void becomeChild(pid_t parent) {
  for (int i = 0; i < kMostChildren; ++i) children[i] = 0;
  watchingChildren = false;
  nudged = 0;
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  const int defaults[] = {SIGCHLD, SIGTERM, SIGINT, SIGHUP};
  for (int signal : defaults) sigaction(signal, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The parent may be killed outright (SIGKILL) and could then end no one:
  // the kernel sends SIGTERM instead. If it went before this line, no signal
  // will come, so end now.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(0);
}

bool platformStartChild(int (*run)(uint32_t), uint32_t argument, int& child) {
  int slot = 0;
  while (slot < kMostChildren && children[slot] != 0) ++slot;
  if (slot == kMostChildren) return false;
  watchChildren();
  watchNudges();
  pid_t parent = getpid();
  pid_t id = fork();
  if (id < 0) return false;
  if (id == 0) {
    becomeChild(parent);
    std::exit(run(argument));
  }
  children[slot] = id;
  child = id;
  return true;
}

static void forget(pid_t id) {
  for (int i = 0; i < kMostChildren; ++i)
    if (children[i] == id) children[i] = 0;
}

static bool isChild(pid_t id) {
  for (int i = 0; i < kMostChildren; ++i)
    if (children[i] == id) return true;
  return false;
}

static long monotonicMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000L + now.tv_nsec / 1000000L;
}

// Reaps the children chosen (only, or every one when only is 0) that have
// gone, until none is left (true) or the deadline passes (false). Polled
// every 5 ms: a wait without limit would hang on a child that is stopped or
// stuck, and this runs in the termination handler too.
static bool reapUntil(pid_t only, long deadline) {
  for (;;) {
    bool left = false;
    for (int i = 0; i < kMostChildren; ++i) {
      pid_t id = children[i];
      if (id == 0 || (only != 0 && id != only)) continue;
      pid_t reaped = waitpid(id, nullptr, WNOHANG);
      if (reaped == id || (reaped == -1 && errno == ECHILD)) children[i] = 0;
      else left = true;
    }
    if (!left) return true;
    if (monotonicMs() >= deadline) return false;
    timespec pause = {0, 5000000L};
    nanosleep(&pause, nullptr);
  }
}

static void signalChildren(pid_t only, int signal) {
  for (int i = 0; i < kMostChildren; ++i)
    if (children[i] != 0 && (only == 0 || children[i] == only)) kill(children[i], signal);
}

// Async-signal-safe: kill, waitpid, clock_gettime and nanosleep only. A
// child killed that has still not gone after the second grace is stuck in
// the kernel: it is forgotten, and init reaps it once this process exits.
static void endChildren(pid_t only) {
  signalChildren(only, SIGTERM);
  signalChildren(only, SIGCONT);
  if (reapUntil(only, monotonicMs() + kChildEndGraceMs)) return;
  signalChildren(only, SIGKILL);
  if (reapUntil(only, monotonicMs() + kChildKillGraceMs)) return;
  for (int i = 0; i < kMostChildren; ++i)
    if (only == 0 || children[i] == only) children[i] = 0;
}

static void onTerminationRequest(int) {
  endChildren(0);
  _exit(0);
}

void platformEndWithChildrenOnTerminationSignals() {
  struct sigaction action = {};
  action.sa_handler = onTerminationRequest;
  sigemptyset(&action.sa_mask);
  const int ending[] = {SIGTERM, SIGINT, SIGHUP};
  sigset_t signals;
  sigemptyset(&signals);
  // One handler at a time: a second request while the first ends the
  // children waits for it.
  for (int signal : ending) sigaddset(&action.sa_mask, signal);
  for (int signal : ending) {
    sigaction(signal, &action, nullptr);
    sigaddset(&signals, signal);
  }
  // Inherited ignored or blocked from the parent (a shell's background job,
  // nohup), they would otherwise never arrive.
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

bool platformEndedChild(ChildEnd& end) {
  for (;;) {
    int how = 0;
    pid_t id = waitpid(-1, &how, WNOHANG);
    if (id <= 0) return false;
    if (!isChild(id)) continue;  // one ended by platformEndChild meanwhile
    forget(id);
    end.child = id;
    end.status = WIFEXITED(how) ? WEXITSTATUS(how) : -1;
    end.signal = WIFSIGNALED(how) ? WTERMSIG(how) : 0;
    end.askedToEnd = end.signal == SIGTERM || end.signal == SIGINT || end.signal == SIGHUP;
    return true;
  }
}

const char* platformSignalName(int signal) {
  // sigabbrev_np names it without the prefix ("KILL"), or not at all.
  static char name[32];
  const char* bare = sigabbrev_np(signal);
  if (bare == nullptr) return "an unknown signal";
  std::snprintf(name, sizeof name, "SIG%s", bare);
  return name;
}

void platformEndChild(int child) {
  if (child <= 0 || !isChild(child)) return;
  endChildren(child);
}

void platformEndChildren() { endChildren(0); }

void platformNudgeChild(int child) {
  if (child > 0 && isChild(child)) kill(child, SIGUSR1);
}

bool platformWasNudged() {
  if (nudged == 0) return false;
  nudged = 0;
  return true;
}

uint32_t platformProcessSeconds() { return static_cast<uint32_t>(monotonicMs() / 1000); }

bool platformWaitForInput(int fd, int timeoutMs) {
  pollfd watched = {fd, POLLIN, 0};
  timespec limit = {timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  // SIGCHLD, blocked elsewhere, is let through for the wait only.
  sigset_t during;
  sigprocmask(SIG_BLOCK, nullptr, &during);
  sigdelset(&during, SIGCHLD);
  int ready = ppoll(&watched, 1, timeoutMs < 0 ? nullptr : &limit, &during);
  // A hang-up or error counts as something to read: the read then finds
  // the connection gone.
  return ready > 0 && (watched.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void platformCloseDescriptor(int fd) {
  if (fd >= 0) close(fd);
}

bool platformMakeSharedMemory(size_t size, SharedMemory& memory) {
  memory = {nullptr, 0, -1};
  // Closed on exec: a child started later must not hold the picture's memory.
  int fd = memfd_create("quillora-pictures", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return false;
  // Sealed against shrinking, so that the other process's reads can never
  // fall off the end of the file (SIGBUS).
  if (ftruncate(fd, static_cast<off_t>(size)) != 0 || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    close(fd);
    return false;
  }
  void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (bytes == MAP_FAILED) {
    close(fd);
    return false;
  }
  memory = {static_cast<uint8_t*>(bytes), size, fd};
  return true;
}

void platformFreeSharedMemory(SharedMemory& memory) {
  if (memory.bytes != nullptr) munmap(memory.bytes, memory.size);
  if (memory.fd >= 0) close(memory.fd);
  memory = {nullptr, 0, -1};
}
