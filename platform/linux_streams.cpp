// Standard descriptors and the ending signals on Linux, shared by the real
// and the virtual platform (and the test builds' stepped clock).

#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

void platformOpenStandardStreams() {
  // A program started with 0, 1 or 2 closed (from cron, a daemon, `2>&-`)
  // would hand the lowest free descriptor to the first file it opens, and
  // every later message "to stderr" would land in that file or socket.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // Descriptors are handed out lowest first, so this lands on fd itself.
    if (opened > 2) close(opened);
  }
}

void platformEndOnTerminationSignals() {
  // The default action, not a handler: the kernel ends the process in the
  // middle of a world build or inside the driver's frame alike, and the
  // process holds nothing that outlives it (the X server frees its windows,
  // contexts and shared images when the connection closes). A shell's
  // background job starts with SIGINT ignored and nohup ignores SIGHUP, and
  // both are inherited through exec, so the default is set again here.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigset_t signals;
  sigemptyset(&signals);
  const int ending[] = {SIGTERM, SIGINT, SIGHUP};
  for (int signal : ending) {
    sigaction(signal, &action, nullptr);
    sigaddset(&signals, signal);
  }
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}
