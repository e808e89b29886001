#include "frontends/still/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

// The picture must be built in 8 bits per channel, as on a 24-bit desktop:
// each point adds only 0.0008–0.0088 of full scale, so the rounding of the
// buffer is part of how the shells look.
static const EGLint kColourAttribs[] = {
    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
};

static EGLint configValue(EGLDisplay display, EGLConfig config, EGLint attribute) {
  EGLint value = 0;
  eglGetConfigAttrib(display, config, attribute, &value);
  return value;
}

// An 8-8-8 pbuffer config for desktop GL that can hold width × height,
// preferring no alpha, depth, stencil or multisampling (the window the
// screensaver asks for has none of them).
static bool choosePbufferConfig(EGLDisplay display, int width, int height, EGLConfig& chosen) {
  const EGLint attribs[] = {
      EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER,
      kColourAttribs[0], kColourAttribs[1], kColourAttribs[2], kColourAttribs[3], kColourAttribs[4], kColourAttribs[5],
      EGL_NONE,
  };
  EGLConfig configs[256];
  EGLint count = 0;
  if (!eglChooseConfig(display, attribs, configs, 256, &count)) return false;
  int bestScore = -1;
  for (EGLint i = 0; i < count; ++i) {
    EGLConfig c = configs[i];
    if (configValue(display, c, EGL_RED_SIZE) != 8 || configValue(display, c, EGL_GREEN_SIZE) != 8 ||
        configValue(display, c, EGL_BLUE_SIZE) != 8)
      continue;
    if (configValue(display, c, EGL_MAX_PBUFFER_WIDTH) < width ||
        configValue(display, c, EGL_MAX_PBUFFER_HEIGHT) < height)
      continue;
    int score = 0;
    if (configValue(display, c, EGL_ALPHA_SIZE) == 0) score += 8;
    if (configValue(display, c, EGL_SAMPLES) == 0) score += 4;
    if (configValue(display, c, EGL_DEPTH_SIZE) == 0) score += 2;
    if (configValue(display, c, EGL_STENCIL_SIZE) == 0) score += 1;
    if (score > bestScore) {
      bestScore = score;
      chosen = c;
    }
  }
  return bestScore >= 0;
}

static bool hasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  size_t n = std::strlen(name);
  for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + n, name)) {
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

// A colour renderbuffer bound as the draw and read target, on a context that
// has no surface of its own.
static bool makeFramebufferObject(int width, int height, char* message, int size) {
  auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eglGetProcAddress("glGenFramebuffers"));
  auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
  auto genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(eglGetProcAddress("glGenRenderbuffers"));
  auto bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(eglGetProcAddress("glBindRenderbuffer"));
  auto renderbufferStorage =
      reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(eglGetProcAddress("glRenderbufferStorage"));
  auto framebufferRenderbuffer =
      reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(eglGetProcAddress("glFramebufferRenderbuffer"));
  auto checkFramebufferStatus =
      reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(eglGetProcAddress("glCheckFramebufferStatus"));
  if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer || !renderbufferStorage ||
      !framebufferRenderbuffer || !checkFramebufferStatus) {
    std::snprintf(message, static_cast<size_t>(size), "the GL context has no framebuffer objects");
    return false;
  }
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSide);
  if (width > maxSide || height > maxSide) {
    std::snprintf(message, static_cast<size_t>(size), "%dx%d is larger than this GL can render (%d pixels a side)",
                  width, height, maxSide);
    return false;
  }
  GLuint framebuffer = 0, colour = 0;
  genFramebuffers(1, &framebuffer);
  bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  genRenderbuffers(1, &colour);
  bindRenderbuffer(GL_RENDERBUFFER, colour);
  renderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
  framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  if (checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::snprintf(message, static_cast<size_t>(size), "the GL context cannot render into an 8-bit RGB framebuffer");
    return false;
  }
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  return true;
}

bool openOffscreen(int width, int height, SurfaceChoice choice, char* message, int size) {
  auto fail = [&](const char* what) {
    std::snprintf(message, static_cast<size_t>(size), "%s", what);
    return false;
  };
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
    return fail("no EGL with Mesa's surfaceless platform (EGL_MESA_platform_surfaceless) is installed");
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    return fail("cannot open an EGL display on the surfaceless platform");
  if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL offers no desktop OpenGL");

  EGLConfig config = nullptr;
  bool pbuffer = choice == SurfaceChoice::kAny && choosePbufferConfig(display, width, height, config);
  const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!pbuffer && (!hasExtension(displayExtensions, "EGL_KHR_surfaceless_context") ||
                   !hasExtension(displayExtensions, "EGL_KHR_no_config_context")))
    return fail("EGL offers neither an 8-bit RGB pbuffer nor a surfaceless context for OpenGL");

  // No attributes: a compatibility context, which keeps the fixed-function
  // pipeline and immediate mode the renderer is written for.
  EGLContext context = eglCreateContext(display, pbuffer ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) return fail("EGL cannot create a desktop OpenGL context");

  EGLSurface surface = EGL_NO_SURFACE;
  if (pbuffer) {
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) return fail("EGL cannot create a pbuffer of that size");
  }
  if (!eglMakeCurrent(display, surface, surface, context)) return fail("EGL cannot make the OpenGL context current");
  if (glGetString(GL_VERSION) == nullptr) return fail("the OpenGL context does not answer");

  if (!pbuffer && !makeFramebufferObject(width, height, message, size)) return false;
  // A new surface holds whatever the driver left in it; the show starts on
  // black, as a freshly mapped full-screen window does.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  return true;
}

const char* offscreenRenderer() { return reinterpret_cast<const char*>(glGetString(GL_RENDERER)); }

// The CPU drawer's picture is R, G, B, A, rows from the top (still.cpp asks for that order).
static void readCpuPicture(uint8_t* rgb, int width, int height) {
  CpuPicture picture = finishedCpuPicture();
  if (picture.pixels == nullptr || picture.width != width || picture.height != height) return;
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = picture.pixels + static_cast<size_t>(height - 1 - y) * picture.stride;
    uint8_t* to = rgb + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, from += 4, to += 3) std::memcpy(to, from, 3);
  }
}

void readFrame(uint8_t* rgb, int width, int height) {
  if (currentDrawer() == Drawer::kCpu) {
    readCpuPicture(rgb, width, height);
    return;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

GlFunction lookUpOffscreenGl(const char* name) { return eglGetProcAddress(name); }
