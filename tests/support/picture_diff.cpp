// picture_diff: two pictures of the same size (PNG, 8 bits a channel) side
// by side, for the tests and runs that compare the drawers' pictures.
//   picture_diff A.png B.png
// prints one line of figures, each as name=value:
//   mean_abs_pct    the mean absolute difference of every channel of every
//                   pixel, in % of full scale (255)
//   over3_pct       the share of pixels, in %, with some channel more than 3
//                   levels apart
//   a_above_pct     the share of pixels, in %, with some channel of A more
//                   than 3 levels above B's; b_above_pct the same of B over A
//   magenta_a/_b    pixels of A and of B whose green is below 0.70 of the
//                   larger of red and blue: every point's colour has green
//                   at least 0.711 of it, and sums of such colours keep that,
//                   so a drawer that adds each point's light rounded once
//                   makes none (measured: none in any still drawn so), and
//                   one that rounds each point's colour to 8 bits first
//                   (llvmpipe) makes hundreds
//   mean_a/_b       the mean level of A and of B over every channel, in % of
//                   full scale
//   brightness_pct  mean_b against mean_a: (mean_b − mean_a) / mean_a in %
// Exit status 0 with the line, 1 when a picture cannot be read, 2 for bad
// arguments or pictures of different sizes.

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

bool readPicture(const char* path, Picture& picture) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) {
    std::fprintf(stderr, "picture_diff: %s: %s\n", path, png.message);
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(png.width);
  picture.height = static_cast<int>(png.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, picture.rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "picture_diff: %s: %s\n", path, png.message);
    return false;
  }
  return true;
}

bool isMagenta(const unsigned char* p) {
  int strongest = p[0] > p[2] ? p[0] : p[2];
  return p[1] * 100 < strongest * 70;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: picture_diff A.png B.png\n");
    return 2;
  }
  Picture a, b;
  if (!readPicture(argv[1], a) || !readPicture(argv[2], b)) return 1;
  if (a.width != b.width || a.height != b.height) {
    std::fprintf(stderr, "picture_diff: %dx%d against %dx%d\n", a.width, a.height, b.width, b.height);
    return 2;
  }
  size_t pixels = static_cast<size_t>(a.width) * static_cast<size_t>(a.height);
  unsigned long long absolute = 0, sumA = 0, sumB = 0;
  size_t over3 = 0, aAbove = 0, bAbove = 0, magentaA = 0, magentaB = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const unsigned char *p = &a.rgb[3 * i], *q = &b.rgb[3 * i];
    bool aOver = false, bOver = false;
    for (int c = 0; c < 3; ++c) {
      absolute += static_cast<unsigned>(std::abs(p[c] - q[c]));
      aOver = aOver || p[c] > q[c] + 3;
      bOver = bOver || q[c] > p[c] + 3;
      sumA += p[c];
      sumB += q[c];
    }
    over3 += aOver || bOver;
    aAbove += aOver;
    bAbove += bOver;
    magentaA += isMagenta(p);
    magentaB += isMagenta(q);
  }
  double channels = 3.0 * static_cast<double>(pixels);
  double meanA = static_cast<double>(sumA) / channels / 255.0 * 100.0;
  double meanB = static_cast<double>(sumB) / channels / 255.0 * 100.0;
  auto share = [pixels](size_t n) { return static_cast<double>(n) / static_cast<double>(pixels) * 100.0; };
  std::printf(
      "mean_abs_pct=%.4f over3_pct=%.3f a_above_pct=%.3f b_above_pct=%.3f magenta_a=%zu magenta_b=%zu mean_a=%.4f "
      "mean_b=%.4f brightness_pct=%+.3f\n",
      static_cast<double>(absolute) / channels / 255.0 * 100.0, share(over3), share(aAbove), share(bAbove), magentaA,
      magentaB, meanA, meanB, meanA > 0.0 ? (meanB - meanA) / meanA * 100.0 : 0.0);
  return 0;
}
