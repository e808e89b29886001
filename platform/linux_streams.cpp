// Standard descriptors on Linux, shared by the real and the virtual platform.

#include "platform/platform.h"

#include <fcntl.h>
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
