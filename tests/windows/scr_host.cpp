// scr_host: plays the part of Windows' Screen Saver Settings dialog for the
// tests of quillora.scr, through Win32 only.
//
//   scr_host preview SCR space|colon  a window of its own; starts SCR /p HWND (or
//                                     /p:HWND), finds the preview's visible child
//                                     window covering its client area, checks that
//                                     it follows a resize, destroys its window and
//                                     expects the preview to end with status 0
//                                     within 3 s
//   scr_host settings SCR             starts SCR /c:HWND and expects its message
//                                     box to be owned by HWND; closes the box and
//                                     expects status 0
//   scr_host close TITLE              posts WM_CLOSE to the window titled TITLE
//   scr_host desktop                  prints the desktop window's handle
//
// Prints one line per check; exits 0 when every check passed, 1 otherwise.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static int failures = 0;

static void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
  std::fflush(stdout);
  if (!ok) ++failures;
}

// Handles this thread's messages for up to ms milliseconds, or until done()
// says so; true when done() did.
template <typename Done>
static bool pumpUntil(DWORD ms, Done done) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    if (done()) return true;
    if (GetTickCount() - start > ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

static PROCESS_INFORMATION startProgram(const char* commandLine) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  char line[1024];
  std::snprintf(line, sizeof line, "%s", commandLine);
  if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::printf("FAIL: cannot start %s (error %lu)\n", commandLine, GetLastError());
    std::exit(1);
  }
  return process;
}

static bool exitedWith(const PROCESS_INFORMATION& process, DWORD ms, DWORD expected) {
  bool ended = pumpUntil(ms, [&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; });
  DWORD status = STILL_ACTIVE;
  GetExitCodeProcess(process.hProcess, &status);
  std::printf("   process %s, status %lu\n", ended ? "ended" : "still running", status);
  return ended && status == expected;
}

static HWND makeWindow(int width, int height) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "ScrHost";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "ScrHost", "scr_host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, width, height,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) {
    std::printf("FAIL: cannot make a window\n");
    std::exit(1);
  }
  return window;
}

// The first visible window of a process, among the children of a window or
// among the top-level windows.
struct WindowSearch {
  DWORD processId;
  HWND found;
};

static BOOL CALLBACK matchWindowOfProcess(HWND window, LPARAM data) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

static HWND previewChild(HWND parent, DWORD processId) {
  WindowSearch search = {processId, nullptr};
  EnumChildWindows(parent, matchWindowOfProcess, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

static HWND topLevelWindowOf(DWORD processId) {
  WindowSearch search = {processId, nullptr};
  EnumWindows(matchWindowOfProcess, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The child's window rectangle equals the parent's client area on screen.
static bool coversClientArea(HWND child, HWND parent) {
  RECT client, have;
  GetClientRect(parent, &client);
  MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&client), 2);
  GetWindowRect(child, &have);
  return EqualRect(&client, &have) && client.right > client.left;
}

static int runPreview(const char* scr, bool colon) {
  HWND parent = makeWindow(320, 240);
  char line[1024];
  std::snprintf(line, sizeof line, colon ? "\"%s\" /p:%llu" : "\"%s\" /p %llu", scr,
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(parent)));
  std::printf("   starting %s\n", line);
  PROCESS_INFORMATION preview = startProgram(line);
  HWND child = nullptr;
  bool found = pumpUntil(30000, [&] {
    child = previewChild(parent, preview.dwProcessId);
    return child != nullptr && coversClientArea(child, parent);
  });
  check(found, "a visible child window of the preview's process covers the client area");
  SetWindowPos(parent, nullptr, 0, 0, 420, 300, SWP_NOMOVE | SWP_NOZORDER);
  bool follows = found && pumpUntil(10000, [&] { return coversClientArea(child, parent); });
  check(follows, "the child window follows the parent's new size");
  check(WaitForSingleObject(preview.hProcess, 0) == WAIT_TIMEOUT, "the preview is still running");
  DestroyWindow(parent);
  check(exitedWith(preview, 3000, 0), "the preview ends with status 0 within 3 s of its parent's end");
  return failures == 0 ? 0 : 1;
}

static int runSettings(const char* scr) {
  HWND owner = makeWindow(320, 240);
  char line[1024];
  std::snprintf(line, sizeof line, "\"%s\" /c:%llu", scr, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner)));
  std::printf("   starting %s\n", line);
  PROCESS_INFORMATION settings = startProgram(line);
  HWND box = nullptr;
  bool found = pumpUntil(30000, [&] { return (box = topLevelWindowOf(settings.dwProcessId)) != nullptr; });
  check(found, "the settings process shows a window");
  check(found && GetWindow(box, GW_OWNER) == owner, "its message box is owned by the given window");
  if (found) PostMessageA(box, WM_CLOSE, 0, 0);
  check(exitedWith(settings, 10000, 0), "closing the box ends it with status 0");
  return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "preview") == 0) return runPreview(argv[2], std::strcmp(argv[3], "colon") == 0);
  if (argc == 3 && std::strcmp(argv[1], "settings") == 0) return runSettings(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
    HWND window = FindWindowA(nullptr, argv[2]);
    check(window != nullptr && PostMessageA(window, WM_CLOSE, 0, 0), "WM_CLOSE posted");
    return failures == 0 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "desktop") == 0) {
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(GetDesktopWindow())));
    return 0;
  }
  std::fprintf(stderr, "usage: scr_host preview SCR space|colon | settings SCR | close TITLE | desktop\n");
  return 2;
}
