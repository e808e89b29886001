// The still tool's PNG output in-process, on a real EGL surface: a picture
// that is not symmetric top to bottom comes out the right way up, GL's
// bottom row as the file's last; the file has the properties a picture
// file should: 8-bit RGB, the size asked, the permissions of any new file;
// and the check that reads it back takes a file damaged after its rows for
// no picture.

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/still/offscreen.h"
#include "frontends/still/output.h"
#include "frontends/still/output_internal.h"

namespace {

constexpr int kWidth = 48, kHeight = 32;

// The top quarter of the picture white, the rest black, drawn in GL (whose
// rows count from the bottom).
void drawTopBand() {
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, kHeight - kHeight / 4, kWidth, kHeight / 4);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glFinish();
}

struct PngFile {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = -1, interlace = -1;
  std::vector<std::vector<uint8_t>> rows;  // top row first, as stored
};

PngFile readRaw(const std::string& path) {
  PngFile f;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return f;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    f.width = png_get_image_width(png, info);
    f.height = png_get_image_height(png, info);
    f.bitDepth = png_get_bit_depth(png, info);
    f.colourType = png_get_color_type(png, info);
    f.interlace = png_get_interlace_type(png, info);
    f.rows.assign(f.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto& row : f.rows) png_read_row(png, row.data(), nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return f;
}

class StillOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char message[256];
    ASSERT_TRUE(openOffscreen(kWidth, kHeight, SurfaceChoice::kAny, message, sizeof message)) << message;
  }
  std::string path = testing::TempDir() + "quillora-output-test-" + std::to_string(getpid()) + ".png";
  void TearDown() override { unlink(path.c_str()); }

  std::vector<uint8_t> rgb = std::vector<uint8_t>(kWidth * kHeight * 3);
  bool writePicture(char* message, int size) {
    readFrame(rgb.data(), kWidth, kHeight);
    return beginOutput(path.c_str(), message, size) &&
           finishOutput(path.c_str(), rgb.data(), kWidth, kHeight, message, size);
  }
};

TEST_F(StillOutput, ThePictureIsTheRightWayUp) {
  drawTopBand();
  // What GL holds, read in its own row order: row 0 is the bottom.
  uint8_t bottom[3] = {}, top[3] = {};
  glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, bottom);
  glReadPixels(0, kHeight - 1, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, top);
  ASSERT_EQ(bottom[0], 0);
  ASSERT_EQ(top[0], 255);

  char message[512];
  ASSERT_TRUE(writePicture(message, sizeof message)) << message;
  PngFile f = readRaw(path);
  ASSERT_EQ(f.rows.size(), static_cast<size_t>(kHeight));
  // The file stores the top row first: the first quarter of its rows white.
  for (int y = 0; y < kHeight; ++y) {
    int expected = y < kHeight / 4 ? 255 : 0;
    for (int x = 0; x < kWidth * 3; ++x) ASSERT_EQ(f.rows[y][x], expected) << "file row " << y << ", byte " << x;
  }
}

TEST_F(StillOutput, TheFileIsAnEightBitRgbPngWithTheUsersPermissions) {
  drawTopBand();
  for (mode_t mask : {022, 077, 002}) {
    SCOPED_TRACE(mask);
    mode_t old = umask(mask);
    char message[512];
    bool written = writePicture(message, sizeof message);
    umask(old);
    ASSERT_TRUE(written) << message;
    PngFile f = readRaw(path);
    EXPECT_EQ(f.width, static_cast<png_uint_32>(kWidth));
    EXPECT_EQ(f.height, static_cast<png_uint_32>(kHeight));
    EXPECT_EQ(f.bitDepth, 8);
    EXPECT_EQ(f.colourType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(f.interlace, PNG_INTERLACE_NONE);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    unlink(path.c_str());
  }
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A PNG ends with the checksum of its last data chunk and then the end
// chunk, 12 bytes: length 0, "IEND", its checksum (AE 42 60 82). Damage
// there leaves every row readable; the file is still no whole picture.
TEST_F(StillOutput, TheReadBackTakesAFileDamagedAfterItsRowsForNoPicture) {
  drawTopBand();
  char message[512];
  ASSERT_TRUE(writePicture(message, sizeof message)) << message;
  const std::string whole = readBytes(path);
  ASSERT_GT(whole.size(), 12u);
  ASSERT_EQ(whole.substr(whole.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
  EXPECT_TRUE(fileHoldsPicture(path.c_str(), rgb.data(), kWidth, kHeight)) << "the file as written";
  struct Damage {
    const char* what;
    size_t keep;  // bytes kept from the start
    long flip;    // the byte inverted, counted from the end (-1: none)
  } damages[] = {
      {"the end chunk's checksum wrong", whole.size(), 1},
      {"the end chunk missing", whole.size() - 12, -1},
      {"the file cut inside the end chunk", whole.size() - 6, -1},
      {"the last data chunk's checksum wrong", whole.size(), 13},
  };
  std::string damagedPath = path + ".damaged.png";
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bytes = whole;
    if (d.flip > 0) bytes[bytes.size() - static_cast<size_t>(d.flip)] ^= '\xff';
    bytes.resize(d.keep);
    std::ofstream(damagedPath, std::ios::binary) << bytes;
    EXPECT_FALSE(fileHoldsPicture(damagedPath.c_str(), rgb.data(), kWidth, kHeight));
  }
  unlink(damagedPath.c_str());
}

}  // namespace
