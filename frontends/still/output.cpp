#include "frontends/still/output.h"
#include "frontends/still/output_internal.h"

#include <png.h>

#include <csetjmp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontends/still/options.h"
#include "platform/platform.h"

static FILE* partial = nullptr;  // the file in progress, open for writing

static void sayErrno(char* message, int size, const char* what, const char* path) {
  std::snprintf(message, static_cast<size_t>(size), "cannot %s '%s': %s", what, path, std::strerror(errno));
}

bool beginOutput(const char* path, char* message, int size) {
  partial = platformOpenPartialFile(path);
  if (partial == nullptr) {
    sayErrno(message, size, "write", path);
    return false;
  }
  return true;
}

void abandonOutput() {
  if (partial != nullptr) std::fclose(partial);
  partial = nullptr;
  platformRemovePartialFile();
}

void removeOutputOnSignals() { platformRemovePartialFileOnEnding(); }

// libpng's errors end the read through its jump buffer, silently: the
// caller says what went wrong.
static void onReadError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void onReadWarning(png_structp, png_const_charp) {}

// Reads the file back with libpng and compares it, pixel for pixel, with the
// picture meant (rgb, rows bottom-up): anything else in the file, a stray
// write into its descriptor or a short write nobody reported, is a failure
// and never a success. The rows can all be there with the file cut short or
// damaged after them (the last data chunk's checksum, the end chunk), which
// only the read to the end finds.
bool fileHoldsPicture(const char* path, const uint8_t* rgb, int width, int height) {
  static uint8_t row[kMaxSide * 3];
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onReadError, onReadWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  volatile bool same = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    bool header = png_get_image_width(png, info) == static_cast<png_uint_32>(width) &&
                  png_get_image_height(png, info) == static_cast<png_uint_32>(height) &&
                  png_get_bit_depth(png, info) == 8 && png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB &&
                  png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
    bool rows = header;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; rows && y < height; ++y) {
      png_read_row(png, row, nullptr);
      rows = std::memcmp(row, rgb + static_cast<size_t>(height - 1 - y) * rowBytes, rowBytes) == 0;
    }
    if (rows) {
      png_read_end(png, nullptr);  // the rest of the file, checksums included
      same = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return same;
}

bool finishOutput(const char* path, const uint8_t* rgb, int width, int height, char* message, int size) {
  FILE* file = partial;
  partial = nullptr;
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
  if (ok && !fileHoldsPicture(platformPartialFilePath(), rgb, width, height)) {
    ok = false;
    why = "the file does not read back as the picture";
  }
  if (!ok) {
    std::snprintf(message, static_cast<size_t>(size), "cannot write '%s': %s", path, why);
    platformRemovePartialFile();
    return false;
  }
  if (!platformKeepPartialFile(path)) {
    sayErrno(message, size, "write", path);
    return false;
  }
  return true;
}

void numberedName(const char* base, int number, char* name, int nameSize) {
  int stem = static_cast<int>(std::strlen(base)) - 4;
  std::snprintf(name, static_cast<size_t>(nameSize), "%.*s-%05d%s", stem, base, number, base + stem);
}
