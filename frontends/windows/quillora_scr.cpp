// quillora.scr: the show as a Windows screensaver. Windows starts it with
// /s (full screen), /p HWND (a preview inside a window of the Screen Saver
// Settings dialog), /c or nothing (settings) and /a (password).

#include <windows.h>
#include <windowsx.h>

#include <GL/gl.h>
#include <GL/wglext.h>

#include <cstdlib>

#include "frontends/windows/scr_arguments.h"
#include "platform/platform.h"
#include "platform/windows.h"
#include "render/render.h"
#include "show/show.h"

static constexpr char kWindowClass[] = "QuilloraShow";
static constexpr char kOnlyShowToken[] = "Quillora screensaver, full screen";
static constexpr char kDialogTitle[] = "Quillora";
static constexpr char kNoSettingsText[] = "Quillora has no settings.";
static constexpr char kNoGlText[] = "Quillora cannot draw: this display offers no OpenGL.";

static HDC drawable = nullptr;
static bool showStarted = false;
static bool endsOnInput = false;  // full screen only; a preview ignores input

static void present() { SwapBuffers(drawable); }

static void endIf(bool ends) {
  if (ends) std::exit(0);
}

static LRESULT CALLBACK onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
      if (endsOnInput) endIf(pressEndsShow());
      return 0;
    case WM_MOUSEMOVE:
      if (endsOnInput) endIf(motionEndsShow(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      return 0;
    case WM_SIZE:
      if (showStarted) resizeShow(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture is the renderer's: nothing paints over it
    case WM_PAINT:
      ValidateRect(window, nullptr);  // frames are drawn when idle, not on demand
      return 0;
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

// A pixel format whose swap copies the back buffer and leaves it as it was
// (WGL_SWAP_COPY_ARB), double-buffered RGB of 8 bits per channel and the
// driver's own (never Windows' generic software renderer, which copies but
// has only GL 1.1), or 0 where the driver offers none or no
// WGL_ARB_pixel_format. Asking needs a current
// context, so a throwaway one is made on a hidden window of a stock class
// (whose destruction ends nothing here) and dropped again.
static int chooseSwapCopyFormat(HDC dc, const PIXELFORMATDESCRIPTOR& wanted) {
  HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (probe == nullptr) return 0;
  HDC probeDc = GetDC(probe);
  int format = 0;
  int plain = ChoosePixelFormat(probeDc, &wanted);
  HGLRC context = plain != 0 && SetPixelFormat(probeDc, plain, &wanted) ? wglCreateContext(probeDc) : nullptr;
  if (context != nullptr && wglMakeCurrent(probeDc, context)) {
    auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglChoosePixelFormatARB")));
    const int copying[] = {WGL_DRAW_TO_WINDOW_ARB, TRUE, WGL_SUPPORT_OPENGL_ARB, TRUE, WGL_DOUBLE_BUFFER_ARB, TRUE,
                           WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB, WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
                           WGL_RED_BITS_ARB, 8, WGL_GREEN_BITS_ARB, 8, WGL_BLUE_BITS_ARB, 8,
                           WGL_SWAP_METHOD_ARB, WGL_SWAP_COPY_ARB, 0};
    UINT count = 0;
    if (choose == nullptr || !choose(dc, copying, nullptr, 1, &format, &count) || count == 0) format = 0;
    wglMakeCurrent(nullptr, nullptr);
  }
  if (context != nullptr) wglDeleteContext(context);
  ReleaseDC(probe, probeDc);
  DestroyWindow(probe);
  return format;
}

// A double-buffered RGB context of 8 bits per channel, current on the
// window's device context, preferring a format whose swap copies (frames are
// then drawn in place once the swap is seen to keep the buffer); false when
// the driver offers no such GL.
static bool makeGlContext(HWND window) {
  drawable = GetDC(window);
  PIXELFORMATDESCRIPTOR wanted = {};
  wanted.nSize = sizeof wanted;
  wanted.nVersion = 1;
  wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  wanted.iPixelType = PFD_TYPE_RGBA;
  wanted.cColorBits = 24;
  wanted.cRedBits = wanted.cGreenBits = wanted.cBlueBits = 8;
  wanted.iLayerType = PFD_MAIN_PLANE;
  int format = chooseSwapCopyFormat(drawable, wanted);
  bool swapCopies = format != 0;
  if (format == 0) format = ChoosePixelFormat(drawable, &wanted);
  PIXELFORMATDESCRIPTOR got = {};
  if (format == 0 || DescribePixelFormat(drawable, format, sizeof got, &got) == 0) return false;
  const DWORD needed = PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  if ((got.dwFlags & needed) != needed || got.cRedBits < 8 || got.cGreenBits < 8 || got.cBlueBits < 8) return false;
  if (!SetPixelFormat(drawable, format, &got)) return false;
  HGLRC context = wglCreateContext(drawable);
  if (context == nullptr || !wglMakeCurrent(drawable, context)) return false;
  if (glGetString(GL_VERSION) == nullptr) return false;
  drawInPlaceIfSwapKeepsBuffer(swapCopies, present);
  return true;
}

static void startOn(HWND window) {
  if (!makeGlContext(window)) {
    ShowWindow(window, SW_HIDE);  // a topmost full-screen window would hide the message
    MessageBoxA(nullptr, kNoGlText, kDialogTitle, MB_OK | MB_ICONERROR);
    std::exit(1);
  }
  startShow(platformWallSeconds());
  showStarted = true;
  RECT client;
  GetClientRect(window, &client);
  resizeShow(client.right, client.bottom);
}

// Hands every pending message to onMessage; between them the show runs.
static void handlePendingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The preview follows the size of its parent's client area, which sends it
// no message when it changes.
static void followParentSize(HWND window, HWND parent) {
  RECT want, have;
  GetClientRect(parent, &want);
  GetClientRect(window, &have);
  if (want.right != have.right || want.bottom != have.bottom) MoveWindow(window, 0, 0, want.right, want.bottom, FALSE);
}

static int runFullScreen(HINSTANCE instance) {
  // A second show would fight the first for the screen.
  if (!platformClaimNamedToken(kOnlyShowToken)) return 0;
  registerWindowClass(instance);
  HWND window = CreateWindowExA(WS_EX_TOPMOST, kWindowClass, kShowTitle, WS_POPUP | WS_VISIBLE,
                                GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowCursor(FALSE);
  startOn(window);
  endsOnInput = true;
  for (;;) {
    handlePendingMessages();
    idleShow(present);
  }
}

static int runPreview(HINSTANCE instance, const ScrCommand& command) {
  HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(command.window));
  if (!command.hasWindow || !IsWindow(parent)) return 1;
  registerWindowClass(instance);
  RECT client;
  GetClientRect(parent, &client);
  HWND window = CreateWindowExA(0, kWindowClass, kShowTitle, WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                client.bottom, parent, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  startOn(window);
  for (;;) {
    handlePendingMessages();
    if (!IsWindow(parent)) return 0;  // the settings dialog went away
    followParentSize(window, parent);
    idleShow(present);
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
    case ScrMode::kShow: return runFullScreen(instance);
    case ScrMode::kPreview: return runPreview(instance, command);
    case ScrMode::kConfigure: return showNoSettings(command);
    case ScrMode::kPassword: return 0;  // no password support
    case ScrMode::kUsage: return showUsage();
  }
  return 1;
}
