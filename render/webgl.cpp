// The frame renderer for WebGL 1 (the web build), in place of render.cpp:
// the same frame as the OpenGL 1.1 renderer, drawn with what WebGL has. No
// fixed-function pipeline and no immediate mode, so the points' blended
// positions (frame_math.h, the same bits as on the desktop) go into a vertex
// buffer each frame, beside their colours, uploaded once; a small shader puts
// each through the same two matrices, model-view then projection, and draws
// it as a point of the fixed size. The fade and the flat picture of a reset
// are one quad over the viewport.
//
// The picture lives in the canvas's own drawing buffer: the context is made
// with preserveDrawingBuffer (frontends/web), which keeps what was drawn from
// one frame to the next, so every frame is drawn in place on the one before,
// as on a desktop surface whose swap copies. Nothing is ever cleared.
//
// Where the CPU drawer draws and its pictures are to go through WebGL (the
// page's ?present=webgl; the page puts them on a 2D canvas otherwise), each
// finished picture is one texture upload and one quad over the canvas.
//
// Implements the GL drawer of drawers.h for render.cpp, and picturePath; the
// desktop's offscreen picture and its swap proof have no meaning here.

#include <GLES2/gl2.h>

#include <cstdint>
#include <cstdio>

#include "render/drawers.h"
#include "render/frame_math.h"
#include "render/render.h"
#include "stores/stores.h"

// Positions of every point for the frame being drawn, written by blendChunk
// and uploaded whole; static, so nothing is allocated while running.
static Float3 positions[kPointCount];

static GLuint pointProgram = 0, quadProgram = 0;
static GLuint positionBuffer = 0, colorBuffer = 0, quadBuffer = 0;
static GLint pointPosition = -1, pointColor = -1, pointView = -1, pointProjection = -1, pointSizeUniform = -1;
static GLint quadCorner = -1, quadColor = -1;
static bool colorsUploaded = false;  // pointColors are written by the world build, after setFixedGlState
// The CPU drawer's picture, where it draws (glShowCpuPicture): made at its
// first picture on each context; 0 until then.
static GLuint cpuPictureProgram = 0, cpuTexture = 0;
static GLint cpuPictureCorner = -1;
static int cpuTextureWidth = 0, cpuTextureHeight = 0;  // the texture's size as last given

// Each monitor's projection (the layout is render.cpp's FrameShape).
static float projections[kMaxMonitors][16];
static bool sized = false;       // the viewport has both sides above 0: there is a picture to start
static bool startsFlat = false;  // the next frame starts from flatLevel in every channel of every pixel
static uint8_t flatLevel = 0;

// highp in the fragment shader where the device has it: the colour is
// 0.008 × up to 1, two or three steps of an 8-bit channel, and mediump's
// 10 bits would move it by a hundredth of a step at most, but there is no
// reason to take even that.
static const char kPointVertexShader[] = R"(
attribute vec3 position;
attribute vec4 color;
uniform mat4 view;
uniform mat4 projection;
uniform float pointSize;
varying vec4 pointColor;
void main() {
  gl_Position = projection * (view * vec4(position, 1.0));
  gl_PointSize = pointSize;
  pointColor = color;
}
)";

static const char kPointFragmentShader[] = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec4 pointColor;
void main() { gl_FragColor = pointColor; }
)";

static const char kQuadVertexShader[] = R"(
attribute vec2 corner;
void main() { gl_Position = vec4(corner, 0.0, 1.0); }
)";

static const char kQuadFragmentShader[] = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec4 color;
void main() { gl_FragColor = color; }
)";

// The CPU drawer's picture: the quad's corner (−1..1) to texture
// coordinates, rows from the top.
static const char kPictureVertexShader[] = R"(
attribute vec2 corner;
varying vec2 place;
void main() {
  place = vec2(0.5 + 0.5 * corner.x, 0.5 - 0.5 * corner.y);
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

static const char kPictureFragmentShader[] = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D picture;
varying vec2 place;
void main() { gl_FragColor = texture2D(picture, place); }
)";

// One shader, or 0 with its log on stderr (the browser's console).
static GLuint compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  char log[1024] = "";
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  std::fprintf(stderr, "quillora: a shader does not compile: %s\n", log);
  glDeleteShader(shader);
  return 0;
}

static GLuint link(const char* vertexSource, const char* fragmentSource) {
  GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
  GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[1024] = "";
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "quillora: the shaders do not link: %s\n", log);
  }
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  return program;
}

void glSetFixedState(const FrameShape&) {
  pointProgram = link(kPointVertexShader, kPointFragmentShader);
  pointPosition = glGetAttribLocation(pointProgram, "position");
  pointColor = glGetAttribLocation(pointProgram, "color");
  pointView = glGetUniformLocation(pointProgram, "view");
  pointProjection = glGetUniformLocation(pointProgram, "projection");
  pointSizeUniform = glGetUniformLocation(pointProgram, "pointSize");
  quadProgram = link(kQuadVertexShader, kQuadFragmentShader);
  quadCorner = glGetAttribLocation(quadProgram, "corner");
  quadColor = glGetUniformLocation(quadProgram, "color");

  glGenBuffers(1, &positionBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof positions, nullptr, GL_STREAM_DRAW);
  glGenBuffers(1, &colorBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, colorBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof pointColors, nullptr, GL_STATIC_DRAW);
  // The quad's corners in the fade's order, as a strip: (−1, −1), (1, −1),
  // (−1, 1), (1, 1) covers the same square.
  static const float corners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
  glGenBuffers(1, &quadBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  colorsUploaded = false;
  cpuPictureProgram = cpuTexture = 0;  // a new context (or one given back) has neither

  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_DITHER);
}

void glSetPointScale(const FrameShape&) {}
void glSetPictureStandsFor(const FrameShape&) {}

void glSetViewportLayout(const FrameShape& shape) {
  int width = shape.width, height = shape.height;
  for (int i = 0; i < shape.monitorCount; ++i)
    projectionMatrix(shape.monitors[i].width, shape.monitors[i].height, projections[i]);
  glViewport(0, 0, width, height);
  // The canvas's buffer is new and black after a change of size, and the
  // next frame starts from black whatever it holds.
  sized = width > 0 && height > 0;
  startsFlat = sized;
  flatLevel = 0;
}

void glSetPictureLevel(uint8_t level) {
  if (!sized) return;
  startsFlat = true;
  flatLevel = level;
}

PicturePath picturePath() { return PicturePath::kInPlace; }

static void drawQuad(float r, float g, float b, float a) {
  glUseProgram(quadProgram);
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
  glEnableVertexAttribArray(quadCorner);
  glVertexAttribPointer(quadCorner, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glUniform4f(quadColor, r, g, b, a);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(quadCorner);
}

// After a reset or setPictureLevel: one level over every pixel, drawn in the
// fade's state with alpha 1, which keeps none of the old picture. A level of
// L is the colour L/255, which the 8-bit buffer holds as exactly L.
static void drawFlatPicture() {
  if (!startsFlat) return;
  startsFlat = false;
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  float v = static_cast<float>(flatLevel) / 255.0f;
  drawQuad(v, v, v, 1.0f);
}

static void fadePicture() {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  drawQuad(0.0f, 0.0f, 0.0f, fadeAlpha());
}

static void uploadPositions() {
  float w[4];
  splineWeights(w);
  const float* slots[4];
  drawnKeys(slots);
  for (int first = 0; first < kPointCount; first += kBlendChunk) blendChunk(positions + first, first, slots, w);
  glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof positions, positions);
}

// Every point adds its colour, weighted by its alpha, to what is there:
// uploaded once, drawn on each monitor of the layout at its own viewport
// (and a scissor of the same rectangle: a wide point near the edge would
// spill onto the next monitor), projection and point size. One monitor
// covering the drawable is the whole canvas, as before layouts.
static void drawPoints(const FrameShape& shape) {
  uploadPositions();
  if (!colorsUploaded) {
    glBindBuffer(GL_ARRAY_BUFFER, colorBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof pointColors, pointColors);
    colorsUploaded = true;
  }
  float view[16];
  viewMatrix(view);
  glUseProgram(pointProgram);
  glUniformMatrix4fv(pointView, 1, GL_FALSE, view);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
  glEnableVertexAttribArray(pointPosition);
  glVertexAttribPointer(pointPosition, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, colorBuffer);
  glEnableVertexAttribArray(pointColor);
  glVertexAttribPointer(pointColor, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnable(GL_SCISSOR_TEST);
  for (int i = 0; i < shape.monitorCount; ++i) {
    const MonitorArea& monitor = shape.monitors[i];
    int bottom = shape.height - monitor.y - monitor.height;  // GL counts rows from the bottom
    glViewport(monitor.x, bottom, monitor.width, monitor.height);
    glScissor(monitor.x, bottom, monitor.width, monitor.height);
    glUniformMatrix4fv(pointProjection, 1, GL_FALSE, projections[i]);
    glUniform1f(pointSizeUniform, kPointSize * (monitor.pointScale > 0.0f ? monitor.pointScale : shape.pointScale));
    glDrawArrays(GL_POINTS, 0, kPointCount);
  }
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, shape.width, shape.height);
  glDisableVertexAttribArray(pointPosition);
  glDisableVertexAttribArray(pointColor);
}

void glRenderFrame(const FrameShape& shape) {
  drawFlatPicture();
  fadePicture();
  drawPoints(shape);
}

// The browser presents the canvas when the animation frame's callback
// returns, and preserveDrawingBuffer keeps it there for the next frame: there
// is nothing to keep after presenting.
void glRenderFrameToPresent(const FrameShape& shape) { glRenderFrame(shape); }
void glKeepPresentedPicture(const FrameShape&) {}

// The CPU drawer's picture as WebGL takes it: RGBA, rows from the top.
PixelOrder glPixelOrder() { return PixelOrder::kRgba; }

// The CPU drawer's finished picture over the whole canvas: uploaded into a
// texture of its own size (WebGL takes any size without mipmaps, clamped at
// the edges) and drawn as one quad, blending off, one texel per pixel at
// nearest. The picture's first row is the texture's first, which GL puts at
// the bottom, so the quad's texture rows run from its top: each pixel's
// centre samples the centre of its own texel.
static void makeCpuPictureObjects() {
  cpuPictureProgram = link(kPictureVertexShader, kPictureFragmentShader);
  cpuPictureCorner = glGetAttribLocation(cpuPictureProgram, "corner");
  glUseProgram(cpuPictureProgram);
  glUniform1i(glGetUniformLocation(cpuPictureProgram, "picture"), 0);
  glGenTextures(1, &cpuTexture);
  glBindTexture(GL_TEXTURE_2D, cpuTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);  // rows of whole pixels: no padding between them
  cpuTextureWidth = cpuTextureHeight = 0;
}

void glShowCpuPicture(const CpuPicture& picture) {
  if (picture.pixels == nullptr) return;
  if (cpuTexture == 0) makeCpuPictureObjects();
  glBindTexture(GL_TEXTURE_2D, cpuTexture);
  if (picture.width != cpuTextureWidth || picture.height != cpuTextureHeight) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    cpuTextureWidth = picture.width;
    cpuTextureHeight = picture.height;
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels);
  glViewport(0, 0, picture.width, picture.height);
  glDisable(GL_BLEND);
  glUseProgram(cpuPictureProgram);
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
  glEnableVertexAttribArray(cpuPictureCorner);
  glVertexAttribPointer(cpuPictureCorner, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(cpuPictureCorner);
  glEnable(GL_BLEND);
}
