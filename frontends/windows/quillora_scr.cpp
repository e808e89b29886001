// quillora.scr: the show as a Windows screensaver. Windows starts it with
// /s (full screen), /p HWND (a preview inside a window of the Screen Saver
// Settings dialog), /c or nothing (settings) and /a (password).

#include <windows.h>
#include <windowsx.h>

#include <GL/gl.h>
#include <GL/wglext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/windows/scr_arguments.h"
#include "frontends/windows/scr_drawer.h"
#include "platform/platform.h"
#include "platform/windows.h"
#include "render/render.h"
#include "show/show.h"
#if defined(QUILLORA_SCR_PROBE)
#include "render/render_internal.h"  // drawnPointSize: the CPU drawer's points
#endif

static constexpr char kWindowClass[] = "QuilloraShow";
static constexpr char kOnlyShowToken[] = "Quillora screensaver, full screen";
static constexpr char kDialogTitle[] = "Quillora";
static constexpr char kNoSettingsText[] = "Quillora has no settings.";
static constexpr char kNoGlText[] = "Quillora cannot draw: this display offers no OpenGL.";
static constexpr char kBadRendererText[] =
    "Quillora cannot start: the environment variable QUILLORA_RENDERER must be gl, software or empty.";
static constexpr char kNoEightBitsText[] =
    "Quillora cannot draw: this display has fewer than 8 bits per colour channel, "
    "and its OpenGL has no framebuffer objects to draw the picture in instead.";
static constexpr float kDesignDpi = 96.0f;  // the pixels the picture was designed for: scale 1

// Not in every SDK's headers (Windows 8.1 and later).
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

static HDC drawable = nullptr;
static bool showStarted = false;
static bool spansMonitors = false;  // the full-screen window, over the virtual screen: each monitor its own show
static bool fullScreen = false;  // input and the session's messages end only the full-screen show
static float pointScale = 0.0f;  // the one set last; 0 before any
// The CPU drawer's pictures are put on the window with GDI: the window has
// no pixel format and no GL context.
static bool paintsCpuPicture = false;
// The CPU drawer's picture of the last frame presented is still the show's
// (no layout change since): what WM_PAINT puts back.
static bool cpuPictureCurrent = false;

#if defined(QUILLORA_SCR_STEPPED)
// The tests' stepped build (on the still tool's clock, tests/windows) keeps
// the picture of frame QUILLORA_TEST_FRAMES as a binary PPM at
// QUILLORA_TEST_PICTURE: read from the back buffer before the swap, which
// holds it on every GL path (in place, swapped or copied from offscreen), or
// from the CPU drawer's picture where that is put on the window; where a
// screenshot cannot see it (wine shows no other process's child window on
// the X screen). Written under another name and renamed, so the file
// appears whole or not at all.
static unsigned long long framesPresented = 0;
static constexpr int kKeptSide = 2048;  // the largest picture kept, either way
static unsigned char keptPixels[kKeptSide * kKeptSide * 3];

// The CPU drawer's picture as RGB rows, top down; false when it is not the window's size.
static bool readCpuPicture(int width, int height) {
  CpuPicture picture = finishedCpuPicture();
  if (picture.pixels == nullptr || picture.width != width || picture.height != height) return false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* bgra = picture.pixels + static_cast<size_t>(y) * picture.stride + x * 4;
      unsigned char* rgb = keptPixels + (static_cast<size_t>(y) * width + x) * 3;
      rgb[0] = bgra[2];
      rgb[1] = bgra[1];
      rgb[2] = bgra[0];
    }
  return true;
}

// The back buffer as RGB rows, top down (GL's rows run bottom up).
static void readBackBuffer(int width, int height) {
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, keptPixels);
  size_t rowBytes = static_cast<size_t>(width) * 3;
  static unsigned char row[kKeptSide * 3];
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::memcpy(row, keptPixels + top * rowBytes, rowBytes);
    std::memcpy(keptPixels + top * rowBytes, keptPixels + bottom * rowBytes, rowBytes);
    std::memcpy(keptPixels + bottom * rowBytes, row, rowBytes);
  }
}

static void keepPictureOfLastFrame() {
  const char* frames = std::getenv("QUILLORA_TEST_FRAMES");
  const char* path = std::getenv("QUILLORA_TEST_PICTURE");
  if (frames == nullptr || path == nullptr || ++framesPresented != std::strtoull(frames, nullptr, 10)) return;
  RECT client;
  GetClientRect(WindowFromDC(drawable), &client);
  int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0 || width > kKeptSide || height > kKeptSide) return;
  if (paintsCpuPicture) {
    if (!readCpuPicture(width, height)) return;
  } else {
    readBackBuffer(width, height);
  }
  char partial[1024];
  std::snprintf(partial, sizeof partial, "%s.partial", path);
  std::FILE* file = std::fopen(partial, "wb");
  if (file == nullptr) return;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  std::fwrite(keptPixels, 1, static_cast<size_t>(width) * height * 3, file);
  if (std::fclose(file) == 0) std::rename(partial, path);
}
#endif

// The CPU drawer's finished picture onto the window's client area, from the
// drawer's own memory: one SetDIBitsToDevice of a top-down 32-bit DIB (its
// bytes B, G, R and 255, as the drawer was asked for them), which GDI
// converts for a display of any depth.
static void putCpuPicture() {
  CpuPicture picture = finishedCpuPicture();
  if (picture.pixels == nullptr) return;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // negative: the first row is the top one
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(drawable, 0, 0, static_cast<DWORD>(picture.width), static_cast<DWORD>(picture.height), 0, 0, 0,
                    static_cast<UINT>(picture.height), picture.pixels, &info, DIB_RGB_COLORS);
  GdiFlush();  // GDI may hold a thread's drawing back until it next waits
}

static void present() {
  if (paintsCpuPicture) {
#if defined(QUILLORA_SCR_STEPPED)
    keepPictureOfLastFrame();
#endif
    putCpuPicture();
    cpuPictureCurrent = true;
    return;
  }
  presentOffscreenPicture();  // nothing unless the picture is offscreen
#if defined(QUILLORA_SCR_STEPPED)
  keepPictureOfLastFrame();
#endif
  SwapBuffers(drawable);
}

// The buffer swap alone, for the test of whether a swap keeps the buffer.
static void swapBuffers() { SwapBuffers(drawable); }

// Every change of the drawable's size or monitors goes through here: the
// picture restarts from black, and the CPU drawer's last one is no more.
static void showOnLayout(int width, int height, const MonitorArea* monitors, int count) {
  cpuPictureCurrent = false;
  resizeShowOnMonitors(width, height, monitors, count);
}

static void endIf(bool ends) {
  if (ends) std::exit(0);
}

#if defined(QUILLORA_SCR_PROBE)
// The tests' build says what GL now draws with. (Wine treats every process
// as per-monitor aware, with or without the manifest, so the DPI it reports
// here is the system's either way; the manifest is checked on its own.)
static void reportPointSize(UINT dpi) {
  GLfloat size = static_cast<GLfloat>(drawnPointSize(kPointSize * pointScale));
  if (currentDrawer() == Drawer::kGl) glGetFloatv(GL_POINT_SIZE, &size);
  std::fprintf(stderr, "point size %g at %u dpi\n", static_cast<double>(size), dpi);
  std::fflush(stderr);
}
#endif

// Points of 6 of the display's logical pixels: 6 × dpi / 96 physical ones.
// (The probe build says the size drawn: GL's point size, or the CPU drawer's.)
static void followDpi(UINT dpi) {
  if (dpi == 0) dpi = static_cast<UINT>(kDesignDpi);
  float scale = static_cast<float>(dpi) / kDesignDpi;
  if (scale == pointScale) return;
  pointScale = scale;
  setPointScale(scale);
#if defined(QUILLORA_SCR_PROBE)
  reportPointSize(dpi);
#endif
}

// The DPI a window is drawn at: its monitor's on Windows 10 (1607) and
// later, where a per-monitor aware program sees each monitor's own; the
// system's before, which is the same on every monitor.
static UINT dpiOfWindow(HWND window) {
  using DpiForWindow = UINT(WINAPI*)(HWND);
  static DpiForWindow dpiForWindow =
      reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (dpiForWindow != nullptr) return dpiForWindow(window);
  HDC screen = GetDC(nullptr);
  UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The DPI of one monitor: its own where the system tells it (Windows 8.1
// and later, shcore.dll's GetDpiForMonitor, looked up once at run time), the
// system's otherwise, which is then the same on every monitor.
static UINT dpiOfMonitor(HMONITOR monitor) {
  using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI: the DPI the monitor's scaling setting gives
  static HMODULE shcore = LoadLibraryA("shcore.dll");
  static DpiForMonitor dpiForMonitor = shcore != nullptr ? reinterpret_cast<DpiForMonitor>(reinterpret_cast<void*>(
                                                               GetProcAddress(shcore, "GetDpiForMonitor")))
                                                         : nullptr;
  UINT x = 0, y = 0;
  if (dpiForMonitor != nullptr && dpiForMonitor(monitor, kEffectiveDpi, &x, &y) == S_OK && x != 0) return x;
  HDC screen = GetDC(nullptr);
  UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The full-screen window's size and the monitors it covers entirely, in its
// client area's pixels, each with the point scale of its own DPI.
struct MonitorLayout {
  int width = 0, height = 0;
  int count = 0;
  MonitorArea areas[kMaxMonitors] = {};
};
static MonitorLayout shownLayout;

struct MonitorSearch {
  POINT origin;  // the client area's top-left corner on the virtual screen
  MonitorLayout* layout;
};

static BOOL CALLBACK addCoveredMonitor(HMONITOR monitor, HDC, LPRECT rect, LPARAM data) {
  MonitorSearch& search = *reinterpret_cast<MonitorSearch*>(data);
  MonitorLayout& layout = *search.layout;
  if (layout.count == kMaxMonitors) return FALSE;
  MonitorArea area = {rect->left - search.origin.x, rect->top - search.origin.y, rect->right - rect->left,
                      rect->bottom - rect->top, 0.0f};
  bool covered = area.width > 0 && area.height > 0 && area.x >= 0 && area.y >= 0 &&
                 area.x + area.width <= layout.width && area.y + area.height <= layout.height;
  if (!covered) return TRUE;
  UINT dpi = dpiOfMonitor(monitor);
  area.pointScale = static_cast<float>(dpi != 0 ? dpi : static_cast<UINT>(kDesignDpi)) / kDesignDpi;
  layout.areas[layout.count++] = area;
  return TRUE;
}

static bool sameLayout(const MonitorLayout& a, const MonitorLayout& b) {
  if (a.width != b.width || a.height != b.height || a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i) {
    const MonitorArea &p = a.areas[i], &q = b.areas[i];
    if (p.x != q.x || p.y != q.y || p.width != q.width || p.height != q.height || p.pointScale != q.pointScale)
      return false;
  }
  return true;
}

// The show follows the full-screen window's size and the monitors it
// covers: on a new size always, otherwise (after a display or DPI change)
// only when the monitors differ from those shown; the picture then restarts
// from black.
static void fitShowToMonitors(HWND window, bool newSize) {
  RECT client;
  GetClientRect(window, &client);
  MonitorLayout read;
  read.width = client.right;
  read.height = client.bottom;
  MonitorSearch search = {{0, 0}, &read};
  ClientToScreen(window, &search.origin);
  EnumDisplayMonitors(nullptr, nullptr, addCoveredMonitor, reinterpret_cast<LPARAM>(&search));
  if (!newSize && sameLayout(read, shownLayout)) return;
  shownLayout = read;
  showOnLayout(read.width, read.height, read.areas, read.count);
#if defined(QUILLORA_SCR_PROBE)
  for (int i = 0; i < read.count; ++i)
    std::fprintf(stderr, "monitor %d: %dx%d at %d,%d, point scale %g\n", i, read.areas[i].width, read.areas[i].height,
                 read.areas[i].x, read.areas[i].y, static_cast<double>(read.areas[i].pointScale));
  std::fflush(stderr);
#endif
}

// The show's new size: over the virtual screen, with its monitors.
static void followSize(HWND window, int width, int height) {
  if (spansMonitors) fitShowToMonitors(window, true);
  else showOnLayout(width, height, nullptr, 0);
}

// A display change told of by WM_DISPLAYCHANGE: the primary display's new
// size, and until when the window keeps being fitted to the virtual screen.
// The system's metrics in this process may still describe the old screen
// when the message arrives (they are refreshed from what the display's owner
// writes), so the fitting goes on in the idle calls until they show the new
// primary size, or for at most kDisplayChangeSettleMs.
static constexpr uint32_t kDisplayChangeSettleMs = 5000;
static bool displayChanging = false;
static int newPrimaryWidth = 0, newPrimaryHeight = 0;
static uint32_t displayChangeEndsMs = 0;

static void coverVirtualScreen(HWND window) {
  RECT want = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  want.right = want.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  want.bottom = want.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  RECT have;
  GetWindowRect(window, &have);
  if (EqualRect(&want, &have)) return;
  SetWindowPos(window, HWND_TOPMOST, want.left, want.top, want.right - want.left, want.bottom - want.top, SWP_NOACTIVATE);
}

static void startDisplayChange(HWND window, LPARAM newSize) {
  displayChanging = true;
  newPrimaryWidth = LOWORD(newSize);
  newPrimaryHeight = HIWORD(newSize);
  displayChangeEndsMs = platformMilliseconds() + kDisplayChangeSettleMs;
  coverVirtualScreen(window);  // its WM_SIZE resizes the show
}

// In the idle calls after a display change: fitted again until the metrics
// have caught up with the message.
static void followDisplayChange(HWND window) {
  if (!displayChanging) return;
  coverVirtualScreen(window);
  fitShowToMonitors(window, false);  // monitors may change where the virtual screen keeps its size
  bool settled = GetSystemMetrics(SM_CXSCREEN) == newPrimaryWidth && GetSystemMetrics(SM_CYSCREEN) == newPrimaryHeight;
  if (settled || static_cast<int32_t>(platformMilliseconds() - displayChangeEndsMs) >= 0) displayChanging = false;
}

// What the session tells a full-screen screensaver: another program (or the
// secure desktop) taking the foreground ends it, and so does the session's
// end; the system's own "start the screensaver" is swallowed, as this is
// it; a changed screen is covered again. Returns true when it handled the
// message, with its result in result.
static bool onSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_ACTIVATEAPP:
      endIf(wParam == FALSE);
      return false;
    case WM_SYSCOMMAND:
      return (wParam & 0xFFF0) == SC_SCREENSAVE;
    case WM_SETCURSOR:
      SetCursor(nullptr);  // the pointer stays hidden over the show
      result = TRUE;
      return true;
    case WM_DISPLAYCHANGE:
      startDisplayChange(window, lParam);
      return true;
    case WM_DPICHANGED:
      // The window covers the virtual screen wherever it is: the suggested
      // rectangle is not taken, only the new scale.
      followDpi(HIWORD(wParam));
      fitShowToMonitors(window, false);  // each monitor's own scale
      return true;
    default:
      return false;
  }
}

// Frames are drawn when idle, not on demand; a part of the window uncovered
// between frames gets the CPU drawer's last picture back at once (GL's
// buffers are its driver's: the next frame covers it).
static void onPaint(HWND window) {
  if (!paintsCpuPicture) {
    ValidateRect(window, nullptr);
    return;
  }
  PAINTSTRUCT paint;
  BeginPaint(window, &paint);
  if (cpuPictureCurrent) putCpuPicture();
  EndPaint(window, &paint);
}

static LRESULT CALLBACK onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (fullScreen && onSessionMessage(window, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
      if (fullScreen) endIf(pressEndsShow());
      return 0;
    case WM_MOUSEMOVE:
      if (fullScreen) endIf(motionEndsShow(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      return 0;
    case WM_SIZE:
      if (showStarted) followSize(window, LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture is the renderer's: nothing paints over it
    case WM_PAINT:
      onPaint(window);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
    case WM_CLOSE:
    case WM_DESTROY:
      std::exit(0);
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

static void registerWindowClass(HINSTANCE instance) {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_OWNDC;  // the GL context keeps its device context
  windowClass.lpfnWndProc = onMessage;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);  // the preview's; full screen hides it
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);
}

// What the display's OpenGL is, asked before the show's window has a pixel
// format (a window's is set once, for good, and a window whose pictures GDI
// puts needs none), on a throwaway context of a hidden window of a stock class (whose
// destruction ends nothing here): the renderer's name, and a pixel format
// whose swap copies the back buffer and leaves it as it was
// (WGL_SWAP_COPY_ARB), double-buffered RGB of 8 bits per channel and the
// driver's own (never Windows' generic software renderer, which copies but
// has only GL 1.1), or 0 where the driver offers none or no
// WGL_ARB_pixel_format.
struct DisplayGl {
  bool found = false;  // a context could be made and answered
  char renderer[256] = {};
  int swapCopyFormat = 0;
};

static PIXELFORMATDESCRIPTOR showPixelFormat() {
  PIXELFORMATDESCRIPTOR wanted = {};
  wanted.nSize = sizeof wanted;
  wanted.nVersion = 1;
  wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  wanted.iPixelType = PFD_TYPE_RGBA;
  wanted.cColorBits = 24;
  wanted.cRedBits = wanted.cGreenBits = wanted.cBlueBits = 8;
  wanted.iLayerType = PFD_MAIN_PLANE;
  return wanted;
}

static int chooseSwapCopyFormat(HDC dc) {
  auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
      reinterpret_cast<void (*)()>(wglGetProcAddress("wglChoosePixelFormatARB")));
  const int copying[] = {WGL_DRAW_TO_WINDOW_ARB, TRUE, WGL_SUPPORT_OPENGL_ARB, TRUE, WGL_DOUBLE_BUFFER_ARB, TRUE,
                         WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB, WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
                         WGL_RED_BITS_ARB, 8, WGL_GREEN_BITS_ARB, 8, WGL_BLUE_BITS_ARB, 8,
                         WGL_SWAP_METHOD_ARB, WGL_SWAP_COPY_ARB, 0};
  int format = 0;
  UINT count = 0;
  if (choose == nullptr || !choose(dc, copying, nullptr, 1, &format, &count) || count == 0) return 0;
  return format;
}

static DisplayGl askDisplaysGl(HDC dc) {
  DisplayGl gl;
  HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (probe == nullptr) return gl;
  HDC probeDc = GetDC(probe);
  PIXELFORMATDESCRIPTOR wanted = showPixelFormat();
  int plain = ChoosePixelFormat(probeDc, &wanted);
  HGLRC context = plain != 0 && SetPixelFormat(probeDc, plain, &wanted) ? wglCreateContext(probeDc) : nullptr;
  if (context != nullptr && wglMakeCurrent(probeDc, context)) {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    gl.found = renderer != nullptr;
    std::snprintf(gl.renderer, sizeof gl.renderer, "%s", renderer != nullptr ? renderer : "");
    gl.swapCopyFormat = chooseSwapCopyFormat(dc);
    wglMakeCurrent(nullptr, nullptr);
  }
  if (context != nullptr) wglDeleteContext(context);
  ReleaseDC(probe, probeDc);
  DestroyWindow(probe);
  return gl;
}

// A double-buffered RGBA OpenGL pixel format for the device context, 8 bits
// per channel where the display has them (ChoosePixelFormat picks the
// nearest, so a 16-bit display gets its own 5-6-5), the one whose swap
// copies where there is one (frames are then drawn in place once the swap
// is seen to keep the buffer); 0 when there is none.
static int chooseShowPixelFormat(HDC device, int swapCopyFormat, PIXELFORMATDESCRIPTOR& got) {
  PIXELFORMATDESCRIPTOR wanted = showPixelFormat();
  int format = swapCopyFormat != 0 ? swapCopyFormat : ChoosePixelFormat(device, &wanted);
  got = {};
  if (format == 0 || DescribePixelFormat(device, format, sizeof got, &got) == 0) return 0;
  const DWORD needed = PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_DRAW_TO_WINDOW;
  if ((got.dwFlags & needed) != needed || got.iPixelType != PFD_TYPE_RGBA) return 0;
  return format;
}

// A context current on the window's device context; false when the driver
// offers no OpenGL for it.
static bool makeGlContext(const DisplayGl& gl) {
  PIXELFORMATDESCRIPTOR format = {};
  int number = chooseShowPixelFormat(drawable, gl.swapCopyFormat, format);
  if (number == 0 || !SetPixelFormat(drawable, number, &format)) return false;
  HGLRC context = wglCreateContext(drawable);
  if (context == nullptr || !wglMakeCurrent(drawable, context)) return false;
  return glGetString(GL_VERSION) != nullptr;
}

// GL's entry points: wglGetProcAddress knows those beyond GL 1.1 and answers
// NULL (or, from some drivers, 1, 2, 3 or -1) for the 1.1 ones that
// opengl32.dll exports itself.
static GlFunction lookUpGl(const char* name) {
  PROC found = wglGetProcAddress(name);
  intptr_t value = reinterpret_cast<intptr_t>(found);
  if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1)
    found = GetProcAddress(GetModuleHandleA("opengl32.dll"), name);
  return reinterpret_cast<GlFunction>(reinterpret_cast<void*>(found));
}

[[noreturn]] static void failWith(HWND window, const char* text) {
  ShowWindow(window, SW_HIDE);  // a topmost full-screen window would hide the message
  MessageBoxA(nullptr, text, kDialogTitle, MB_OK | MB_ICONERROR);
  std::exit(1);
}

// Fewer than 8 bits per colour channel (a 16-bit display) would leave the
// screen black; the picture is then built offscreen and copied to the window.
static void choosePictureBuffer(HWND window) {
  if (drawBufferHoldsEightBits()) return;
  if (!startOffscreenPicture(lookUpGl)) failWith(window, kNoEightBitsText);
}

// GL draws on a context of the window, keeping its picture in place where
// the swap copies and is seen to keep the buffer, offscreen where the
// display has fewer than 8 bits a channel.
static void drawWithGl(HWND window, const DisplayGl& gl) {
  if (!makeGlContext(gl)) failWith(window, kNoGlText);
  drawInPlaceIfSwapKeepsBuffer(gl.swapCopyFormat != 0, swapBuffers);
  choosePictureBuffer(window);
}

// The CPU drawer draws, and its pictures go straight to the window: no GL,
// no pixel format, and on every display (16-bit ones included, whose
// conversion is GDI's). The probe build can deliver them through GL instead
// (QUILLORA_TEST_CPU_DELIVERY=through-gl), as the X programs do, for the
// benchmark that compares the two (docs/performance.md).
static void drawOnCpu(HWND window, const DisplayGl& gl) {
#if defined(QUILLORA_SCR_PROBE)
  const char* delivery = std::getenv("QUILLORA_TEST_CPU_DELIVERY");
  if (gl.found && delivery != nullptr && std::strcmp(delivery, "through-gl") == 0) {
    if (!makeGlContext(gl)) failWith(window, kNoGlText);
    useCpuDrawer(CpuDelivery::kThroughGl, PixelOrder::kBgra);
    return;
  }
#else
  (void)window;
  (void)gl;
#endif
  useCpuDrawer(CpuDelivery::kToFrontEnd, PixelOrder::kBgra);
  paintsCpuPicture = true;
}

#if defined(QUILLORA_SCR_PROBE)
// The tests' build says when the show's clock started, in Unix
// milliseconds, so that a benchmark knows the moment a screenshot shows.
static void reportClockStart() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  uint64_t ticks = static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;  // 100 ns since 1601
  std::fprintf(stderr, "clock started at %llu ms\n",
               static_cast<unsigned long long>(ticks / 10000u - 11644473600000ull));
  std::fflush(stderr);
}

// The tests' build says who draws, with what GL_RENDERER, and how the
// pictures reach the window.
static void reportDrawer(const DisplayGl& gl) {
  const char* how = currentDrawer() == Drawer::kGl ? "gl" : paintsCpuPicture ? "software to the window" : "software through gl";
  std::fprintf(stderr, "drawer %s, GL_RENDERER '%s'\n", how, gl.found ? gl.renderer : "(none)");
  std::fflush(stderr);
}
#endif

// Who draws (scr_drawer.h): where the display's OpenGL is a software one
// ("GDI Generic" on a Windows without a display driver, llvmpipe under
// wine), or there is none, the renderer's own CPU drawer, ten times and more
// faster there; GL where a GPU's driver offers it. QUILLORA_RENDERER=gl or
// software forces either. Before the show is finished: the drawer is
// chosen before its state is set.
static void chooseDrawer(HWND window) {
  drawable = GetDC(window);
  const char* setting = std::getenv("QUILLORA_RENDERER");
  DisplayGl gl = scrAsksGl(setting) ? askDisplaysGl(drawable) : DisplayGl{};
  switch (chooseScrDrawer(setting, gl.found ? gl.renderer : nullptr)) {
    case ScrDrawer::kBadSetting: failWith(window, kBadRendererText);
    case ScrDrawer::kNoGl: failWith(window, kNoGlText);
    case ScrDrawer::kGl: drawWithGl(window, gl); break;
    case ScrDrawer::kCpuToWindow: drawOnCpu(window, gl); break;
  }
#if defined(QUILLORA_SCR_PROBE)
  reportDrawer(gl);
#endif
}

// The frame rate is drawn in a corner where the command line ends with
// /fps, or where the user has set the DWORD ShowFrameRate of
// HKCU\Software\Quillora to anything but 0 (Screen Saver Settings starts
// the show with /s alone).
static bool frameRateWanted(const ScrCommand& command) {
  if (command.frameRate) return true;
  DWORD value = 0, size = sizeof value;
  return RegGetValueA(HKEY_CURRENT_USER, "Software\\Quillora", "ShowFrameRate", RRF_RT_REG_DWORD, nullptr, &value,
                      &size) == ERROR_SUCCESS &&
         value != 0;
}

// With the frame rate shown, the second just past also on stderr, where
// there is one (a console, or wine's terminal).
static void sayFrameRate() {
  char line[128];
  if (!takeFrameRateLine(line, sizeof line)) return;
  std::fprintf(stderr, "quillora.scr: %s\n", line);
  std::fflush(stderr);
}

// The world has been building since beginShow; here the window gets its
// drawer (and GL context, where GL is used), picture buffer and point size,
// and the show is finished on it.
static void finishShowOn(HWND window, HWND scaleFrom, const ScrCommand& command) {
  chooseDrawer(window);
  finishShow();
#if defined(QUILLORA_SCR_PROBE)
  reportClockStart();
#endif
  if (frameRateWanted(command)) showFrameRate(FrameRateShown::kDrawn);
  showStarted = true;
  followDpi(dpiOfWindow(scaleFrom));
  RECT client;
  GetClientRect(window, &client);
  followSize(window, client.right, client.bottom);
}

// Hands every pending message to onMessage; between them the show runs.
static void handlePendingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// One idle call: a frame for a window that can be seen; for one that cannot
// (minimised, or a preview whose dialog is hidden) the clock and the steps go
// on and nothing is drawn.
static void idleFor(bool seen) {
  if (seen) idleShow(present);
  else idleShowUndrawn(0);
}

// The preview follows the size of its parent's client area, which sends it
// no message when it changes.
static void followParentSize(HWND window, HWND parent) {
  RECT want, have;
  GetClientRect(parent, &want);
  GetClientRect(window, &have);
  if (want.right != have.right || want.bottom != have.bottom) MoveWindow(window, 0, 0, want.right, want.bottom, FALSE);
}

// The dialog around the preview is on the screen: neither hidden nor minimised.
static bool parentSeen(HWND parent) { return IsWindowVisible(parent) && !IsIconic(GetAncestor(parent, GA_ROOT)); }

// The seed of the show: the wall clock in seconds (the probe build says it,
// so that a benchmark can make stills of the same show).
static uint32_t showSeed() {
  uint32_t seed = platformWallSeconds();
#if defined(QUILLORA_SCR_PROBE)
  std::fprintf(stderr, "seed %u\n", seed);
  std::fflush(stderr);
#endif
  return seed;
}

static int runFullScreen(HINSTANCE instance, const ScrCommand& command) {
  // A second show would fight the first for the screen.
  if (!platformClaimNamedToken(kOnlyShowToken)) return 0;
  beginShow(showSeed());  // the world is built while the window opens
  registerWindowClass(instance);
  HWND window = CreateWindowExA(WS_EX_TOPMOST, kWindowClass, kShowTitle, WS_POPUP | WS_VISIBLE,
                                GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowCursor(FALSE);
  spansMonitors = true;
  finishShowOn(window, window, command);
  fullScreen = true;
  for (;;) {
    handlePendingMessages();
    followDisplayChange(window);
    idleFor(!IsIconic(window));
    sayFrameRate();
  }
}

// A preview stands for the monitor its settings dialog is on (the nearest,
// should the dialog be off every monitor): it shows that monitor's picture
// scaled down to the preview. The monitor's size is in physical pixels, as
// the preview's is (the program is per-monitor DPI aware). A change (the
// dialog moved to another monitor, or the monitor's mode changed) restarts
// the picture at the new scale.
static int previewScreenWidth = 0, previewScreenHeight = 0;
static void standForMonitorOf(HWND window, HWND parent) {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromWindow(parent, MONITOR_DEFAULTTONEAREST);
  if (monitor == nullptr || !GetMonitorInfoA(monitor, &info)) return;
  int width = info.rcMonitor.right - info.rcMonitor.left, height = info.rcMonitor.bottom - info.rcMonitor.top;
  if (width == previewScreenWidth && height == previewScreenHeight) return;
  previewScreenWidth = width;
  previewScreenHeight = height;
  setPictureStandsFor(width, height);
#if defined(QUILLORA_SCR_PROBE)
  std::fprintf(stderr, "preview stands for %dx%d\n", width, height);
  std::fflush(stderr);
#endif
  if (!showStarted) return;  // finishShowOn sets the viewport
  RECT client;
  GetClientRect(window, &client);
  showOnLayout(client.right, client.bottom, nullptr, 0);
}

static int runPreview(HINSTANCE instance, const ScrCommand& command) {
  HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(command.window));
  if (!command.hasWindow || !IsWindow(parent)) return 1;
  beginShow(showSeed());
  registerWindowClass(instance);
  RECT client;
  GetClientRect(parent, &client);
  HWND window = CreateWindowExA(0, kWindowClass, kShowTitle, WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                client.bottom, parent, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  standForMonitorOf(window, parent);
  finishShowOn(window, parent, command);
  for (;;) {
    handlePendingMessages();
    if (!IsWindow(parent)) return 0;  // the settings dialog went away
    followParentSize(window, parent);
    standForMonitorOf(window, parent);
    followDpi(dpiOfWindow(parent));  // the dialog's scale: it may have moved to another monitor
    idleFor(parentSeen(parent));
    sayFrameRate();
  }
}

static int showNoSettings(const ScrCommand& command) {
  HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(command.window));
  if (!command.hasWindow || !IsWindow(owner)) owner = nullptr;
  MessageBoxA(owner, kNoSettingsText, kDialogTitle, MB_OK | MB_ICONINFORMATION);
  return 0;
}

static int showUsage() {
  MessageBoxA(nullptr, kScrUsageText, kDialogTitle, MB_OK | MB_ICONERROR);
  return 1;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  ScrCommand command = parseScrCommandLine(commandLine);
  switch (command.mode) {
    case ScrMode::kShow: return runFullScreen(instance, command);
    case ScrMode::kPreview: return runPreview(instance, command);
    case ScrMode::kConfigure: return showNoSettings(command);
    case ScrMode::kPassword: return 0;  // no password support
    case ScrMode::kUsage: return showUsage();
  }
  return 1;
}
