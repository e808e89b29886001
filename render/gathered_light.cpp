// The light of points below a pixel, gathered on the CPU (frame_math.h).
//
// Points below a pixel (a preview pane) cannot be told apart, and drawing
// them costs what 400,000 points cost in a driver (some 0.6 µs each on Mesa's
// llvmpipe, its threads included), whatever the pixels. There the light is
// gathered instead: every point's light, its colour times its alpha times
// the (p·f)² of a pixel it covers, is added in floating point to the cell
// under its centre (each pixel cut into cells about a point across), each
// cell's light in the frame is held to the fade's alpha, the most that keeps
// a pixel white (a screen saturates per screen pixel, before the scaled-down
// picture averages its block: a pixel holding the block's whole light came
// out white where the block was half white, half dim), each pixel is the
// mean of its cells, and the drawer adds the frame's light to the picture
// (the OpenGL 1.1 drawer in one textured quad). Every point counts with its
// exact share, so a pixel sums some 20 points a frame (152x112 for
// 1920x1080) instead of holding one sample of them, and no blending rounds
// any point's light: the frame's light per pixel is rounded once. Its cost
// is a blend and a projection per point on one thread, the same for any pane
// size, and a pass over the pane's cells. Where it stops being exact: the
// frame's light is rounded to 8 bits per pixel where the screen rounds each
// point's (faint light the screen keeps a level of, or rounds away, goes the
// other way here); saturation is held per cell and frame, not per screen
// pixel over the trail; and a point gives its light to the one cell holding
// its centre, not in shares to those its square overlaps. Measured, the mean
// grey and the share of saturated pixels stay within a quarter of the
// scaled-down screen's (docs/monitors-and-sizes.md).
//
// Compiled with -fno-trapping-math (render/CMakeLists.txt): the compiler
// then takes four points at a time through the projection and the choice
// of cell, which it will not do where a comparison or a division might
// trap; no result changes (contraction stays off, nothing is reassociated).

#include "render/frame_math.h"

#include <cmath>
#include <cstring>

// Where each point of a chunk falls in a width × height grid over the
// viewport: its cell's index, or -1 outside the view volume. Point first + k
// is at radius r[k] along its direction. Branch-free, in separate arrays, so
// that several points go at once.
static void findCells(int first, const float* r, const float m[16], int width, int height, int* cell) {
  float halfWidth = 0.5f * static_cast<float>(width), halfHeight = 0.5f * static_cast<float>(height);
  float px[kBlendChunk], py[kBlendChunk], pz[kBlendChunk];
  const Float3* dirs = pointDirs + first;
  for (int k = 0; k < kBlendChunk; ++k) {
    px[k] = dirs[k].x * r[k];
    py[k] = dirs[k].y * r[k];
    pz[k] = dirs[k].z * r[k];
  }
  for (int k = 0; k < kBlendChunk; ++k) {
    float cw = m[3] * px[k] + m[7] * py[k] + m[11] * pz[k] + m[15];
    float cx = m[0] * px[k] + m[4] * py[k] + m[8] * pz[k] + m[12];
    float cy = m[1] * px[k] + m[5] * py[k] + m[9] * pz[k] + m[13];
    float cz = m[2] * px[k] + m[6] * py[k] + m[10] * pz[k] + m[14];
    // GL clips a point by its centre; the right and top edges belong to
    // the next pixel over, outside.
    bool inside = (cw > 0.0f) & (cx >= -cw) & (cx < cw) & (cy >= -cw) & (cy < cw) & (cz >= -cw) & (cz <= cw);
    // Every step for every point, chosen afterwards. Outside, the window
    // coordinates are anything; 0 is converted instead.
    float inverse = 1.0f / (inside ? cw : 1.0f);
    float fx = (cx * inverse + 1.0f) * halfWidth;
    float fy = (cy * inverse + 1.0f) * halfHeight;
    fx = inside ? fx : 0.0f;
    fy = inside ? fy : 0.0f;
    int x = static_cast<int>(fx), y = static_cast<int>(fy);
    x = x < width ? x : width - 1;  // a hair under the edge may round onto it
    y = y < height ? y : height - 1;
    cell[k] = inside ? y * width + x : -1;
  }
}

GatheredLight& gatheredLight() {
  static GatheredLight store;  // 13 MB of zero pages until a preview first gathers
  return store;
}

int gatherSubdivision(float coverage, int pixels, int cellCapacity) {
  if (!(coverage > 0.0f) || pixels <= 0) return 1;
  int side = static_cast<int>(std::lround(1.0 / std::sqrt(static_cast<double>(coverage))));
  while (side > 1 && static_cast<long long>(pixels) * side * side > cellCapacity) --side;
  return side < 1 ? 1 : side;
}

void gatherLight(const float viewProjection[16], float coverage, float cap, const float* const slots[4],
                 const float w[4], int width, int height, float (*cells)[3], int cellCapacity, uint8_t (*levels)[3]) {
  int side = gatherSubdivision(coverage, width * height, cellCapacity);
  int across = width * side, up = height * side, count = across * up;
  std::memset(cells, 0, sizeof(float) * 3u * static_cast<size_t>(count));
  // A cell is 1/side² of a pixel: a point's light there is side² times denser.
  float cellCoverage = coverage * static_cast<float>(side * side);
  float r[kBlendChunk];
  int cell[kBlendChunk], shown[kBlendChunk];
  for (int first = 0; first < kPointCount; first += kBlendChunk) {
    const float *s0 = slots[0] + first, *s1 = slots[1] + first, *s2 = slots[2] + first, *s3 = slots[3] + first;
    // blendChunk's sum, in its order: the same radii.
    for (int k = 0; k < kBlendChunk; ++k) r[k] = s0[k] * w[0] + s1[k] * w[1] + s3[k] * w[3] + s2[k] * w[2];
    findCells(first, r, viewProjection, across, up, cell);
    // The points inside, listed without a branch (about half the points of
    // a frame fall outside, in no order a branch could learn).
    int inside = 0;
    for (int k = 0; k < kBlendChunk; ++k) {
      shown[inside] = k;
      inside += cell[k] >= 0;
    }
    const float(*colors)[4] = pointColors + first;
    for (int n = 0; n < inside; ++n) {
      int k = shown[n];
      float a = colors[k][3] * cellCoverage;
      float* into = cells[cell[k]];
      into[0] += colors[k][0] * a;
      into[1] += colors[k][1] * a;
      into[2] += colors[k][2] * a;
    }
  }
  // Each pixel the mean of its cells, each held to the cap, in 8 bits.
  float share = 1.0f / static_cast<float>(side * side);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float sum[3] = {0.0f, 0.0f, 0.0f};
      for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
          const float* c = cells[(y * side + j) * across + x * side + i];
          for (int ch = 0; ch < 3; ++ch) sum[ch] += c[ch] < cap ? c[ch] : cap;
        }
      for (int ch = 0; ch < 3; ++ch) {
        float level = sum[ch] * share * 255.0f + 0.5f;
        levels[y * width + x][ch] = static_cast<uint8_t>(level >= 255.0f ? 255.0f : level);
      }
    }
}
