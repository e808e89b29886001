#include "frontends/still/output.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static char tempPath[PATH_MAX];
static int tempFd = -1;
static volatile sig_atomic_t tempExists = 0;  // tempPath names a file of ours; read by the signal handler

static void sayErrno(char* message, int size, const char* what, const char* path) {
  std::snprintf(message, static_cast<size_t>(size), "cannot %s '%s': %s", what, path, std::strerror(errno));
}

bool beginOutput(const char* path, char* message, int size) {
  const char* slash = std::strrchr(path, '/');
  int dirLength = slash == nullptr ? 0 : static_cast<int>(slash - path) + 1;
  static const char kTempName[] = ".quillora-still-XXXXXX";
  if (dirLength + static_cast<int>(sizeof kTempName) > PATH_MAX) {
    errno = ENAMETOOLONG;
    sayErrno(message, size, "write", path);
    return false;
  }
  // An existing directory would only be found out by the rename, after
  // all the rendering.
  struct stat existing;
  if (stat(path, &existing) == 0 && S_ISDIR(existing.st_mode)) {
    errno = EISDIR;
    sayErrno(message, size, "write", path);
    return false;
  }
  std::snprintf(tempPath, sizeof tempPath, "%.*s%s", dirLength, path, kTempName);
  tempFd = mkstemp(tempPath);
  if (tempFd < 0) {
    sayErrno(message, size, "write", path);
    return false;
  }
  tempExists = 1;
  // mkstemp makes the file private (0600); the picture gets the permissions
  // any new file of this user would have.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(tempFd, 0666 & ~mask);
  return true;
}

static void removeTemp() {
  tempExists = 0;
  unlink(tempPath);
}

void abandonOutput() {
  if (tempFd >= 0) close(tempFd);
  tempFd = -1;
  if (tempExists) removeTemp();
}

static void onFatalSignal(int sig) {
  if (tempExists) unlink(tempPath);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void removeOutputOnSignals() {
  std::signal(SIGINT, onFatalSignal);
  std::signal(SIGTERM, onFatalSignal);
  std::signal(SIGHUP, onFatalSignal);
}

bool finishOutput(const char* path, const uint8_t* rgb, int width, int height, char* message, int size) {
  FILE* file = fdopen(tempFd, "wb");
  if (file == nullptr) {
    sayErrno(message, size, "write", path);
    abandonOutput();
    return false;
  }
  tempFd = -1;  // the stream owns the descriptor now
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // A negative stride tells libpng the rows run bottom-up, as glReadPixels gives them.
  png_int_32 stride = -static_cast<png_int_32>(width) * 3;
  errno = 0;
  bool ok = png_image_write_to_stdio(&image, file, 0, rgb, stride, nullptr) != 0;
  // A failed write (a full disk) leaves errno set; libpng's own message only
  // says which of its steps failed.
  const char* why = ok ? nullptr : errno != 0 ? std::strerror(errno) : image.message;
  if (ok && std::fflush(file) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  png_image_free(&image);
  if (!ok) {
    std::snprintf(message, static_cast<size_t>(size), "cannot write '%s': %s", path, why);
    removeTemp();
    return false;
  }
  if (std::rename(tempPath, path) != 0) {
    sayErrno(message, size, "write", path);
    removeTemp();
    return false;
  }
  tempExists = 0;
  return true;
}

void numberedName(const char* base, int number, char* name, int nameSize) {
  int stem = static_cast<int>(std::strlen(base)) - 4;
  std::snprintf(name, static_cast<size_t>(nameSize), "%.*s-%05d%s", stem, base, number, base + stem);
}
