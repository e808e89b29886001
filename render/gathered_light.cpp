// The light of points below a pixel, gathered on the CPU (frame_math.h).
// Compiled with -fno-trapping-math (render/CMakeLists.txt): the compiler
// then takes four points at a time through the projection and the choice
// of pixel, which it will not do where a comparison or a division might
// trap; no result changes (contraction stays off, nothing is reassociated).

#include "render/frame_math.h"

#include <cstring>

// Where each point of a chunk falls in a width × height viewport: its
// pixel's index, or sink (one past the last pixel) outside the view volume.
// Point first + k is at radius r[k] along its direction. Branch-free, in
// separate arrays: about half the points of a frame fall outside, in no
// order a branch could learn.
static void findPixels(int first, const float* r, const float m[16], int width, int height, int sink, int* pixel) {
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
    pixel[k] = inside ? y * width + x : sink;
  }
}

void gatherLight(const float viewProjection[16], float coverage, const float* const slots[4], const float w[4],
                 int width, int height, float (*light)[3], uint8_t (*levels)[3]) {
  int count = width * height;
  std::memset(light, 0, sizeof(float) * 3u * static_cast<size_t>(count + 1));
  float r[kBlendChunk];
  int pixel[kBlendChunk];
  for (int first = 0; first < kPointCount; first += kBlendChunk) {
    const float *s0 = slots[0] + first, *s1 = slots[1] + first, *s2 = slots[2] + first, *s3 = slots[3] + first;
    // blendChunk's sum, in its order: the same radii.
    for (int k = 0; k < kBlendChunk; ++k) r[k] = s0[k] * w[0] + s1[k] * w[1] + s3[k] * w[3] + s2[k] * w[2];
    findPixels(first, r, viewProjection, width, height, count, pixel);
    const float(*colors)[4] = pointColors + first;
    for (int k = 0; k < kBlendChunk; ++k) {
      float a = colors[k][3] * coverage;
      float* into = light[pixel[k]];
      into[0] += colors[k][0] * a;
      into[1] += colors[k][1] * a;
      into[2] += colors[k][2] * a;
    }
  }
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) {
      float level = light[i][c] * 255.0f + 0.5f;
      levels[i][c] = static_cast<uint8_t>(level >= 255.0f ? 255.0f : level);
    }
}
