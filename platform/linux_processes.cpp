// Child processes on Linux: fork, waitpid, kill, and ppoll for waiting on a
// descriptor and the children at once.

#include "platform/processes.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

// The running children's ids, 0 where free. Read by the termination
// handler, which may run between any two statements of the main flow.
static volatile sig_atomic_t children[kMostChildren];
static bool watchingChildren = false;

static void onChildEnded(int) {}  // only so that a child's end interrupts ppoll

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

// Async-signal-safe: kill, waitpid and _exit only.
static void endEveryChild() {
  for (int i = 0; i < kMostChildren; ++i)
    if (children[i] != 0) kill(children[i], SIGTERM);
  for (int i = 0; i < kMostChildren; ++i) {
    pid_t id = children[i];
    if (id == 0) continue;
    while (waitpid(id, nullptr, 0) == -1 && errno == EINTR) {
    }
    children[i] = 0;
  }
}

static void onTerminationRequest(int) {
  endEveryChild();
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

bool platformEndedChild(int& child, int& status) {
  for (;;) {
    int how = 0;
    pid_t id = waitpid(-1, &how, WNOHANG);
    if (id <= 0) return false;
    if (!isChild(id)) continue;  // one ended by platformEndChild meanwhile
    forget(id);
    child = id;
    status = WIFEXITED(how) ? WEXITSTATUS(how) : 128 + WTERMSIG(how);
    return true;
  }
}

void platformEndChild(int child) {
  if (child <= 0 || !isChild(child)) return;
  kill(child, SIGTERM);
  while (waitpid(child, nullptr, 0) == -1 && errno == EINTR) {
  }
  forget(child);
}

void platformEndChildren() { endEveryChild(); }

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
