// scr_host: plays the part of Windows' Screen Saver Settings dialog for the
// tests of quillora.scr, through Win32 only.
//
//   scr_host preview SCR space|colon  a window of its own; starts SCR /p HWND (or
//                                     /p:HWND), finds the preview's visible child
//                                     window covering its client area, checks that
//                                     it follows a resize, that input leaves it
//                                     running, that it draws nothing while its
//                                     window is hidden or minimised, destroys its window and
//                                     expects the preview to end with status 0
//                                     within 3 s
//   scr_host settings SCR             starts SCR /c:HWND and expects its message
//                                     box to be owned by HWND; closes the box and
//                                     expects status 0
//   scr_host close TITLE              posts WM_CLOSE to the window titled TITLE
//   scr_host post TITLE MESSAGE       posts a session message to the window titled
//                                     TITLE: deactivate (WM_ACTIVATEAPP FALSE),
//                                     screensave (WM_SYSCOMMAND SC_SCREENSAVE),
//                                     queryendsession, endsession (WM_ENDSESSION TRUE),
//                                     dpi144 (WM_DPICHANGED to 144 dpi)
//   scr_host mode WIDTH HEIGHT        changes the display mode (ChangeDisplaySettings)
//   scr_host covers TITLE             checks that the window titled TITLE covers the
//                                     virtual screen, as the system now has it
//   scr_host boxtext TITLE            prints the texts inside the window titled TITLE
//                                     (a message box's message, an installer's page)
//   scr_host page TITLE               prints each visible label, button, check box, radio
//                                     button, one-line edit box and picture of the window
//                                     titled TITLE, one a line: "KIND X,Y WxH STATE FIT TEXT",
//                                     its place on the screen and size, checked or
//                                     unchecked (else -), and whether its text fits (fits,
//                                     or CUT; - for a picture)
//   scr_host press TITLE ID           clicks the button ID of the window titled TITLE
//                                     (an installer's Next: 1)
//   scr_host hold FILE                opens FILE sharing nothing, prints "held" and
//                                     keeps it open until it is ended
//   scr_host exec COMMAND_LINE        runs COMMAND_LINE as it is written (CreateProcess),
//                                     waits for it and prints "status N", N its whole
//                                     exit code (a Unix parent sees only its low 8 bits)
//   scr_host desktop                  prints the desktop window's handle
//
// Prints one line per check; exits 0 when every check passed, 1 otherwise.

#include <windows.h>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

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

// Input over the preview, as the dialog's user would give it, for the given
// seconds (the show arms within its first 26 idle calls, so input that would
// end a full-screen show after that has long had its chance): the pointer to
// a new place, a key, each button, every 50 ms. True when the preview is
// still running at the end.
static bool sendsInputForSeconds(HWND child, const PROCESS_INFORMATION& preview, DWORD seconds) {
  const UINT presses[][2] = {{WM_KEYDOWN, WM_KEYUP},         {WM_LBUTTONDOWN, WM_LBUTTONUP},
                             {WM_RBUTTONDOWN, WM_RBUTTONUP}, {WM_MBUTTONDOWN, WM_MBUTTONUP},
                             {WM_SYSKEYDOWN, WM_SYSKEYUP}};
  int round = 0;
  pumpUntil(seconds * 1000, [&] {
    LPARAM at = MAKELPARAM(10 + round % 100, 10 + (round * 7) % 80);
    PostMessageA(child, WM_MOUSEMOVE, 0, at);
    const UINT* press = presses[round % 5];
    WPARAM key = press[0] == WM_KEYDOWN || press[0] == WM_SYSKEYDOWN ? 'A' : 0;
    PostMessageA(child, press[0], key, key != 0 ? 1 : at);
    PostMessageA(child, press[1], key, key != 0 ? 0xC0000001 : at);
    ++round;
    Sleep(50);
    return WaitForSingleObject(preview.hProcess, 0) == WAIT_OBJECT_0;
  });
  std::printf("   %d rounds of input sent\n", round);
  return WaitForSingleObject(preview.hProcess, 0) == WAIT_TIMEOUT;
}

// A file of the Unix side, through wine's drive Z: (procfs files claim a size
// of 0, so they are read to their end).
static std::string readUnixFile(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  HANDLE file = CreateFileA(windows.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

// The Unix process whose command line holds `arguments` (the preview's own
// "/p HANDLE"): GetProcessTimes under wine knows only the threads wine made,
// not the GL driver's, which do most of the drawing. 0 when there is none.
static int unixProcessWith(const std::string& arguments) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int found = 0;
  do {
    if (entry.cFileName[0] < '1' || entry.cFileName[0] > '9') continue;
    std::string line = readUnixFile(std::string("/proc/") + entry.cFileName + "/cmdline");
    for (char& c : line)
      if (c == '\0') c = ' ';
    if (line.find("quillora") != std::string::npos && line.find(arguments + " ") != std::string::npos)
      found = std::atoi(entry.cFileName);
  } while (found == 0 && FindNextFileA(search, &entry));
  FindClose(search);
  return found;
}

// The CPU time a Unix process has used, in seconds (user and system, every
// thread), from /proc/PID/stat: the 14th and 15th fields, in ticks of 1/100 s.
// -1 when it cannot be read.
static double cpuSeconds(int pid) {
  std::string stat = readUnixFile("/proc/" + std::to_string(pid) + "/stat");
  size_t at = stat.rfind(')');
  if (at == std::string::npos) return -1.0;
  unsigned long long user = 0, system = 0;
  // After the name: state (3rd field), then fields 4..13, then utime, stime.
  if (std::sscanf(stat.c_str() + at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
    return -1.0;
  return static_cast<double>(user + system) / 100.0;
}

// The CPU time the preview (found by its arguments) uses over the next 3 s,
// while this thread goes on handling its window's messages. A reading that
// fails (seen on a loaded machine: /proc read through wine's Z: drive
// answering nothing for a while) is taken again, a few times; -1 if none
// succeeds.
static double cpuOverThreeSeconds(const std::string& arguments) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    // A change of state settles first: a frame begun before it may take a
    // second to finish on a loaded machine.
    pumpUntil(2000, [] { return false; });
    int pid = unixProcessWith(arguments);
    double start = pid != 0 ? cpuSeconds(pid) : -1.0;
    pumpUntil(3000, [] { return false; });
    double end = start >= 0 ? cpuSeconds(pid) : -1.0;
    if (start >= 0 && end >= start) return end - start;
    std::printf("   (a CPU reading failed; taken again)\n");
  }
  return -1.0;
}

// The preview's CPU time over 3 s, taken again (up to five times) until
// enough() holds: on a machine so loaded that the preview is starved for a
// while, one window of 3 s may show it barely running at all.
static double cpuOverThreeSecondsUntil(const std::string& arguments, const std::function<bool(double)>& enough) {
  double cpu = -1.0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    cpu = cpuOverThreeSeconds(arguments);
    if (enough(cpu)) break;
    std::printf("   (%.2f CPU seconds: taken again)\n", cpu);
  }
  return cpu;
}

// A preview nobody can see draws nothing: hidden or minimised, its dialog
// costs it well under a quarter of what the drawing preview uses; shown again,
// it draws again.
static void checkUnseenIsCheap(HWND parent, const std::string& arguments) {
  int pid = unixProcessWith(arguments);
  check(pid != 0, "the preview's Unix process is found");
  if (pid == 0) return;
  // Drawing in view takes some 5 CPU seconds in 3 s here when quiet: a
  // reading of under half a second is a starved window, not a comparison.
  double shown = cpuOverThreeSecondsUntil(arguments, [](double cpu) { return cpu >= 0.5; });
  ShowWindow(parent, SW_HIDE);
  double hidden = cpuOverThreeSeconds(arguments);
  ShowWindow(parent, SW_SHOWNORMAL);
  ShowWindow(parent, SW_MINIMIZE);
  double minimised = cpuOverThreeSeconds(arguments);
  ShowWindow(parent, SW_RESTORE);
  double again = cpuOverThreeSecondsUntil(arguments, [&](double cpu) { return cpu > hidden * 4 && cpu > minimised * 4; });
  std::printf("   CPU seconds over 3 s: shown %.2f, parent hidden %.2f, minimised %.2f, shown again %.2f\n", shown, hidden,
              minimised, again);
  // Drawing costs about a hundred times what the steps alone do on a quiet
  // machine, and still six times on one so loaded that the drawing preview
  // gets a sliver of a CPU; a quarter catches a frame drawn for nobody there
  // too (a preview drawing while minimised costs half of one drawing in view).
  check(shown >= 0 && hidden >= 0 && minimised >= 0 && again >= 0, "the preview's CPU time can be read");
  check(hidden < shown / 4 && minimised < shown / 4, "hidden or minimised, the preview costs under a quarter as much");
  check(again > hidden * 4 && again > minimised * 4, "shown again, it draws again");
}

static int runPreview(const char* scr, bool colon) {
  HWND parent = makeWindow(320, 240);
  char line[1024];
  char arguments[64];
  std::snprintf(arguments, sizeof arguments, colon ? "/p:%llu" : "/p %llu",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(parent)));
  std::snprintf(line, sizeof line, "\"%s\" %s", scr, arguments);
  std::printf("   starting %s\n", line);
  PROCESS_INFORMATION preview = startProgram(line);
  HWND child = nullptr;
  bool found = pumpUntil(30000, [&] {
    child = previewChild(parent, preview.dwProcessId);
    return child != nullptr && coversClientArea(child, parent);
  });
  check(found, "a visible child window of the preview's process covers the client area");
  // Both sides at once, then one at a time: the preview must follow each.
  const struct {
    int width, height;
    const char* what;
  } sizes[] = {
      {420, 300, "the child window follows the parent's new size"},
      {500, 300, "the child window follows a change of the parent's width alone"},
      {500, 360, "the child window follows a change of the parent's height alone"},
  };
  for (const auto& size : sizes) {
    SetWindowPos(parent, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);
    bool follows = found && pumpUntil(10000, [&] { return coversClientArea(child, parent); });
    check(follows, size.what);
  }
  check(found && sendsInputForSeconds(child, preview, 8), "pointer motion, keys and clicks over the preview leave it running");
  if (found) checkUnseenIsCheap(parent, arguments);
  check(WaitForSingleObject(preview.hProcess, 0) == WAIT_TIMEOUT, "the preview is still running");
  DestroyWindow(parent);
  check(exitedWith(preview, 3000, 0), "the preview ends with status 0 within 3 s of its parent's end");
  return failures == 0 ? 0 : 1;
}

// A settings dialog's preview pane for the look's test: a window whose
// client area is WIDTH x HEIGHT; prints its handle and serves its messages
// until it is killed.
static int holdPane(int width, int height) {
  RECT frame = {0, 0, width, height};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  HWND pane = makeWindow(frame.right - frame.left, frame.bottom - frame.top);
  RECT client;
  GetClientRect(pane, &client);
  if (client.right != width || client.bottom != height) {
    std::printf("FAIL: the pane is %ldx%ld, not %dx%d\n", client.right, client.bottom, width, height);
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pane)));
  std::fflush(stdout);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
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

static int postSessionMessage(const char* title, const char* name) {
  const struct {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  } messages[] = {
      {"deactivate", WM_ACTIVATEAPP, FALSE, 0},
      {"screensave", WM_SYSCOMMAND, SC_SCREENSAVE, 0},
      {"queryendsession", WM_QUERYENDSESSION, 0, 0},
      {"endsession", WM_ENDSESSION, TRUE, 0},
      // Moved onto a monitor of 144 dpi (150 %); the suggested rectangle is
      // not looked at, so none is sent.
      {"dpi144", WM_DPICHANGED, MAKEWPARAM(144, 144), 0},
  };
  HWND window = FindWindowA(nullptr, title);
  for (const auto& m : messages)
    if (std::strcmp(m.name, name) == 0) {
      check(window != nullptr && PostMessageA(window, m.message, m.wParam, m.lParam), name);
      return failures == 0 ? 0 : 1;
    }
  std::printf("FAIL: no message called %s\n", name);
  return 1;
}

static int changeDisplayMode(int width, int height) {
  DEVMODEA mode = {};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  LONG result = ChangeDisplaySettingsA(&mode, 0);
  std::printf("   ChangeDisplaySettings %dx%d: %ld; the screen is now %dx%d\n", width, height, result,
              GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  check(result == DISP_CHANGE_SUCCESSFUL, "the display mode changed");
  return failures == 0 ? 0 : 1;
}

static int checkCovers(const char* title) {
  HWND window = FindWindowA(nullptr, title);
  RECT have = {}, want = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  want.right = want.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  want.bottom = want.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (window != nullptr) GetWindowRect(window, &have);
  std::printf("   the window is %ldx%ld at %ld,%ld; the virtual screen %ldx%ld at %ld,%ld\n", have.right - have.left,
              have.bottom - have.top, have.left, have.top, want.right - want.left, want.bottom - want.top, want.left,
              want.top);
  check(window != nullptr && EqualRect(&have, &want), "the window covers the virtual screen");
  return failures == 0 ? 0 : 1;
}

// WM_GETTEXT, not GetWindowText: for another process's window that only
// gives its caption, and a rich edit control's text (a licence) is none.
static BOOL CALLBACK printText(HWND window, LPARAM) {
  static char text[16384];
  DWORD_PTR length = 0;
  if (SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                          &length) != 0 &&
      length > 0)
    std::printf("%s\n", text);
  return TRUE;
}

// The top-level window titled exactly TITLE (the first in Z order: a
// message box before the installer's window of the same title).
static HWND findTitled(const char* title) {
  struct Search {
    const char* title;
    HWND found;
  } search = {title, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        char text[256] = "";
        GetWindowTextA(window, text, sizeof text);
        if (std::strcmp(text, s->title) != 0) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Whether a control's text fits its place. Another process's font cannot
// be read (its handle is that process's), so the text is measured in the
// font of NSIS's and Windows' dialogs, MS Shell Dlg at 8 points: a text that
// the control draws in a larger font (a page's title) may pass where it is
// cut, never the other way round. `wraps`: the control breaks its text into
// lines at its width; `indent`: what a check box or radio button takes before
// its text.
static HDC measuringContext() {
  static HDC dc = CreateCompatibleDC(nullptr);
  return dc;
}

static bool textFits(const char* text, RECT client, bool wraps, bool prefix, int indent) {
  HDC dc = measuringContext();
  static HFONT font = CreateFontA(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                  FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                  DEFAULT_PITCH, "MS Shell Dlg");
  SelectObject(dc, font);
  RECT need = {0, 0, client.right - indent, 0};
  UINT format = DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE) | (prefix ? 0 : DT_NOPREFIX);
  DrawTextA(dc, text, -1, &need, format);
  return need.right <= client.right - indent && need.bottom <= client.bottom;
}

// One line of `scr_host page` for a control; nothing for a control of
// another kind, or without text.
static BOOL CALLBACK printControl(HWND control, LPARAM) {
  if (!IsWindowVisible(control)) return TRUE;
  char kindName[64] = "", text[16384] = "";
  GetClassNameA(control, kindName, sizeof kindName);
  DWORD_PTR length = 0;
  SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &length);
  LONG style = GetWindowLongA(control, GWL_STYLE);
  RECT client = {}, place = {};
  GetClientRect(control, &client);
  GetWindowRect(control, &place);
  if (client.right <= 0 || client.bottom <= 0) return TRUE;
  int dpi = GetDeviceCaps(measuringContext(), LOGPIXELSY);
  const char* kind = nullptr;
  const char* state = "-";
  const char* fit = "-";
  if (lstrcmpiA(kindName, "Static") == 0) {
    LONG type = style & SS_TYPEMASK;
    if (type == SS_BITMAP || type == SS_ICON) {
      kind = "picture";
      text[0] = '\0';
    } else if (length > 0 && (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
                              type == SS_LEFTNOWORDWRAP)) {
      kind = "label";
      bool wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
      fit = textFits(text, client, wraps, (style & SS_NOPREFIX) == 0, 0) ? "fits" : "CUT";
    }
  } else if (lstrcmpiA(kindName, "Button") == 0 && length > 0) {
    LONG type = style & BS_TYPEMASK;
    bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
    bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    if (type != BS_GROUPBOX) {
      kind = box ? "checkbox" : radio ? "radio" : "button";
      if (box || radio) {
        LRESULT checked = 0;
        SendMessageTimeoutA(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, reinterpret_cast<DWORD_PTR*>(&checked));
        state = checked == BST_CHECKED ? "checked" : "unchecked";
      }
      // The box and its gap: 13 and 4 pixels at 96 dpi; a push button's
      // edges, 3 pixels each side.
      int indent = box || radio ? MulDiv(17, dpi, 96) : MulDiv(6, dpi, 96);
      fit = textFits(text, client, (style & BS_MULTILINE) != 0, true, indent) ? "fits" : "CUT";
    }
  } else if (lstrcmpiA(kindName, "Edit") == 0 && (style & ES_MULTILINE) == 0) {
    kind = "edit";
    fit = textFits(text, client, false, false, MulDiv(4, dpi, 96)) ? "fits" : "CUT";
  }
  if (kind != nullptr)
    std::printf("%s %ld,%ld %ldx%ld %s %s %s\n", kind, place.left, place.top, client.right, client.bottom, state, fit,
                text);
  return TRUE;
}

static int pressButton(const char* title, int id) {
  HWND window = findTitled(title);
  HWND button = window != nullptr ? GetDlgItem(window, id) : nullptr;
  DWORD_PTR ignored = 0;
  check(button != nullptr && IsWindowEnabled(button) &&
            SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored) != 0,
        "the button was clicked");
  return failures == 0 ? 0 : 1;
}

static int holdFile(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  check(file != INVALID_HANDLE_VALUE, "held");
  if (file == INVALID_HANDLE_VALUE) return 1;
  for (;;) Sleep(1000);
}

static int execute(const char* commandLine) {
  std::string line = commandLine;  // CreateProcess may write into it
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::printf("FAIL: cannot start %s (error %lu)\n", commandLine, GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  std::printf("status %lu\n", status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "preview") == 0) return runPreview(argv[2], std::strcmp(argv[3], "colon") == 0);
  if (argc == 3 && std::strcmp(argv[1], "settings") == 0) return runSettings(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
    HWND window = FindWindowA(nullptr, argv[2]);
    check(window != nullptr && PostMessageA(window, WM_CLOSE, 0, 0), "WM_CLOSE posted");
    return failures == 0 ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "post") == 0) return postSessionMessage(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "mode") == 0) return changeDisplayMode(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "covers") == 0) return checkCovers(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "boxtext") == 0) {
    HWND box = findTitled(argv[2]);
    if (box != nullptr) EnumChildWindows(box, printText, 0);
    return box != nullptr ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "page") == 0) {
    HWND window = findTitled(argv[2]);
    if (window != nullptr) EnumChildWindows(window, printControl, 0);
    std::fflush(stdout);
    return window != nullptr ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "press") == 0) return pressButton(argv[2], std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "hold") == 0) return holdFile(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "exec") == 0) return execute(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "pane") == 0) return holdPane(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 2 && std::strcmp(argv[1], "desktop") == 0) {
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(GetDesktopWindow())));
    return 0;
  }
  std::fprintf(stderr, "usage: scr_host preview SCR space|colon | settings SCR | close TITLE | post TITLE MESSAGE |\n"
               "                mode WIDTH HEIGHT | covers TITLE | boxtext TITLE | page TITLE | press TITLE ID |\n"
               "                hold FILE |\n"
               "                exec COMMAND_LINE | desktop | pane WIDTH HEIGHT\n");
  return 2;
}
