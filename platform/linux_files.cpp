// Partial files on Linux: written under a private name beside their
// destination, renamed over it once whole, and removed however the process
// ends before that (but SIGKILL, which nothing can catch).
//
// The removal on a signal runs in a handler, which may only make
// async-signal-safe calls: it unlinks a path prepared beforehand and ends the
// process with the action the signal had before. The GL driver's threads
// share the process, and a signal sent to the process may be handled on any
// of them while the main thread is creating or renaming the file. So the main
// thread marks those two steps (`changing`) with every handled signal blocked
// on it, and a handler first marks the process as ending and then waits for
// the step to finish: either the handler sees the step's result (a path that
// names the file, or none), or the main thread sees that the process is
// ending and starts no step. Both marks are sequentially consistent atomics,
// so one of the two always sees the other's.

#include "platform/platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads these flags");

char partialPath[PATH_MAX];           // the partial file's name, while `named`
std::atomic<bool> named{false};       // partialPath names a file of ours
std::atomic<bool> changing{false};    // the main thread is creating or renaming that file
std::atomic<bool> ending{false};      // a handler has begun to end the process
struct sigaction previous[NSIG];      // each handled signal's action before ours
sigset_t handled;                     // the signals whose handler is ours

// Every signal whose default action ends the process, but SIGKILL and SIGSTOP,
// which cannot be caught; the real-time signals are added from SIGRTMIN on.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                                  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};

void onEndingSignal(int sig, siginfo_t* info, void* context) {
  ending.store(true);
  while (changing.load()) {
    // Another thread is between creating (or renaming) the file and saying
    // so: a few system calls' time.
  }
  if (named.load()) unlink(partialPath);
  // End as the process would have without this handler: through the action
  // the signal had before (a sanitizer's report, say), then by the default.
  sigaction(sig, &previous[sig], nullptr);
  if (previous[sig].sa_flags & SA_SIGINFO) {
    previous[sig].sa_sigaction(sig, info, context);
  } else if (previous[sig].sa_handler != SIG_DFL && previous[sig].sa_handler != SIG_IGN) {
    previous[sig].sa_handler(sig);
  }
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(sig, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  raise(sig);  // pending until unblocked: the next line ends the process
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

// The start and end of a step that creates or renames the partial file, on
// the main thread. Once a handler has begun to end the process no step
// starts: the thread waits for the end, which comes within moments.
void beginChange(sigset_t* saved) {
  pthread_sigmask(SIG_BLOCK, &handled, saved);
  changing.store(true);
  if (!ending.load()) return;
  changing.store(false);
  pthread_sigmask(SIG_SETMASK, saved, nullptr);
  for (;;) pause();
}

void endChange(const sigset_t* saved) {
  changing.store(false);
  pthread_sigmask(SIG_SETMASK, saved, nullptr);
}

// A name no other process will have picked: six random letters or digits.
void randomTail(char* tail) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy source: the clock and pid still make clashes rare, and
    // O_EXCL below makes them harmless.
    uint64_t mix = static_cast<uint64_t>(getpid()) * 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(clock());
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(mix >>= 7);
  }
  for (int i = 0; i < 6; ++i) tail[i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
}

}  // namespace

void platformRemovePartialFileOnEnding() {
  sigemptyset(&handled);
  struct sigaction ours = {};
  ours.sa_sigaction = onEndingSignal;
  ours.sa_flags = SA_SIGINFO;
  auto handle = [&](int sig) {
    struct sigaction old;
    // A signal handed down ignored (nohup's SIGHUP, a background job's
    // SIGINT) is the caller's wish that it not end the process: it stays ignored.
    if (sigaction(sig, nullptr, &old) != 0 || (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)) return;
    previous[sig] = old;
    sigaddset(&handled, sig);
  };
  for (int sig : kEndingSignals) handle(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig);
  // No handled signal interrupts the handler: it runs once per thread at most.
  ours.sa_mask = handled;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&handled, sig) == 1) sigaction(sig, &ours, nullptr);
  // exit() from anywhere (a library giving up) removes the file too.
  std::atexit(platformRemovePartialFile);
}

FILE* platformOpenPartialFile(const char* destination) {
  static const char kPrefix[] = ".quillora-partial-";
  const char* slash = std::strrchr(destination, '/');
  int dirLength = slash == nullptr ? 0 : static_cast<int>(slash - destination) + 1;
  if (dirLength + static_cast<int>(sizeof kPrefix) + 6 > PATH_MAX) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  // A directory in the way would only be found out by the rename, after
  // all the work of making the file.
  struct stat existing;
  if (stat(destination, &existing) == 0 && S_ISDIR(existing.st_mode)) {
    errno = EISDIR;
    return nullptr;
  }
  int fd = -1;
  sigset_t saved;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    beginChange(&saved);
    std::snprintf(partialPath, sizeof partialPath, "%.*s%sXXXXXX", dirLength, destination, kPrefix);
    randomTail(partialPath + std::strlen(partialPath) - 6);
    // The permissions any new file of this user gets (umask, default ACLs).
    fd = open(partialPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    named.store(fd >= 0);
    int openError = errno;
    endChange(&saved);
    errno = openError;
    if (fd < 0 && errno != EEXIST) return nullptr;
  }
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    int fdopenError = errno;
    close(fd);
    platformRemovePartialFile();
    errno = fdopenError;
  }
  return file;
}

const char* platformPartialFilePath() { return partialPath; }

bool platformKeepPartialFile(const char* destination) {
  sigset_t saved;
  beginChange(&saved);
  bool kept = rename(partialPath, destination) == 0;
  int renameError = errno;
  if (kept) named.store(false);
  endChange(&saved);
  if (!kept) {
    platformRemovePartialFile();
    errno = renameError;
  }
  return kept;
}

void platformRemovePartialFile() {
  if (!named.load()) return;
  int saved = errno;
  // Unlinked before it is marked gone: a signal in between unlinks it again,
  // which does no harm, where the other order could leave it.
  unlink(partialPath);
  named.store(false);
  errno = saved;
}
