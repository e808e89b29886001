#pragma once
// One point put where a frame will draw it, for the tests of where points
// land: the camera at (0, 0, 3) looking at the centre (y up) and the blend at
// phase 0 with keySlot 0, so that point j sits at pointDirs[j] · keyRadii[1][j].
// A point (px, py, 0) is then 3 in front of the eye (w = 3) and lands at
// device coordinates (px · cot 30° / aspect / 3, py · cot 30° / 3).

#include "render/render.h"
#include "stores/stores.h"

// The camera and blend above; every point's place and colour as they were.
inline void lookFromThreeUnits() {
  keySlot = 0;
  phase = 0;
  eye = {0.0f, 0.0f, 3.0f};
  lookTarget = {0.0f, 0.0f, 0.0f};
}

// Point j at (px, py, pz), in grey c at alpha a.
inline void setPoint(int j, float px, float py, float pz, float c = 1.0f, float a = 1.0f) {
  pointDirs[j] = {px, py, pz};
  keyRadii[1][j] = 1.0f;
  pointColors[j][0] = pointColors[j][1] = pointColors[j][2] = c;
  pointColors[j][3] = a;
}

// Point j at window position (x, y) of monitor m of a drawable height pixels
// tall, in GL's window coordinates: x from the drawable's left, y from its
// bottom.
inline void placePoint(int j, double x, double y, const MonitorArea& m, int height, float c = 1.0f, float a = 1.0f) {
  constexpr double kCot30 = 1.7320508075688772;  // the projection's y scale, cot(60° / 2)
  double aspect = static_cast<double>(m.width) / m.height;
  double ndcX = (x - m.x) / (m.width / 2.0) - 1.0;
  double ndcY = (y - (height - m.y - m.height)) / (m.height / 2.0) - 1.0;
  setPoint(j, static_cast<float>(ndcX * 3.0 * aspect / kCot30), static_cast<float>(ndcY * 3.0 / kCot30), 0.0f, c, a);
}

// Point j back at the centre, adding nothing.
inline void dimPoint(int j) {
  pointDirs[j] = {0.0f, 0.0f, 0.0f};
  pointColors[j][0] = pointColors[j][1] = pointColors[j][2] = pointColors[j][3] = 0.0f;
}
