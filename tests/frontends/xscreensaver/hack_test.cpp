// quillora-xscreensaver as its hosts run it: the real binary on the test's
// Xvfb, drawing into windows this test makes the way a host does (a small
// black preview pane, with the default visual or a 32-bit ARGB one), read
// back with XGetImage, sent real input with xdotool, resized, destroyed and
// signalled. Every wait polls for its condition up to a deadline.

// GoogleTest first: Xlib's macros (None, Bool) would rename its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kLit = 48;                       // a pixel is lit when a colour channel reaches this (of 255)
constexpr auto kFirstPicture = std::chrono::seconds(30);  // start-up and first frames on a loaded machine
// A signal must end it within this. Its default action ends the process at
// once; what follows is the kernel's teardown of its address space, whose TLB
// flushes wait on every CPU the driver's threads ran on: with every CPU of a
// 15-CPU machine busy that was seen taking up to 2.9 s (about 0.1 s on two).
constexpr auto kPromptly = std::chrono::seconds(5);
// Its window gone, it ends at the next X request or event, once the frame in
// progress is done: on a starved machine that frame alone may take seconds.
constexpr auto kAfterItsWindowGoes = std::chrono::seconds(10);

Display* display = nullptr;

bool pollUntil(Clock::duration limit, const std::function<bool()>& condition) {
  auto deadline = Clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string hex(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

// A run of the hack, its stdout and stderr kept in files.
struct Hack {
  pid_t pid = 0;
  int status = 0;
  bool ended = false;
  std::string out, err;

  // Starts the hack with args; environment changes as NAME=VALUE, or NAME=
  // with nothing after it to remove NAME. With inheritIgnored, SIGTERM,
  // SIGINT and SIGHUP are handed down ignored and blocked, as a shell's
  // background job or nohup hands some of them down. With closedStderr it
  // starts with descriptor 2 closed, as from a daemon that closed its own.
  void start(const std::vector<std::string>& args, const std::vector<std::string>& envChanges = {},
             bool inheritIgnored = false, bool closedStderr = false) {
    char outName[] = "/tmp/quillora-hack-out-XXXXXX";
    char errName[] = "/tmp/quillora-hack-err-XXXXXX";
    close(mkstemp(outName));
    close(mkstemp(errName));
    out = outName;
    err = errName;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const auto& change : envChanges) {
      std::string name = change.substr(0, change.find('=') + 1);
      env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }), env.end());
      if (change.size() > name.size()) env.push_back(change);
    }
    std::vector<std::string> argv = {QUILLORA_HACK};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp, envp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, outName, O_WRONLY | O_TRUNC, 0);
    if (closedStderr) posix_spawn_file_actions_addclose(&files, 2);
    else posix_spawn_file_actions_addopen(&files, 2, errName, O_WRONLY | O_TRUNC, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t blocked;
    sigemptyset(&blocked);
    struct sigaction ignore = {}, saved[3];
    ignore.sa_handler = SIG_IGN;
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    if (inheritIgnored) {
      for (int i = 0; i < 3; ++i) {
        sigaddset(&blocked, signals[i]);
        sigaction(signals[i], &ignore, &saved[i]);
      }
      posix_spawnattr_setsigmask(&attributes, &blocked);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    int spawned = posix_spawn(&pid, argp[0], &files, &attributes, argp.data(), envp.data());
    if (inheritIgnored) {
      for (int i = 0; i < 3; ++i) sigaction(signals[i], &saved[i], nullptr);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    ASSERT_EQ(spawned, 0) << "cannot start " << QUILLORA_HACK;
  }

  bool running() {
    if (ended) return false;
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) ended = true;
    return !ended;
  }

  bool endsWithin(Clock::duration limit) { return pollUntil(limit, [&] { return !running(); }); }

  // Whatever happens in the test, nothing of ours is left running.
  ~Hack() {
    if (pid > 0 && running()) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (!out.empty()) unlink(out.c_str());
    if (!err.empty()) unlink(err.c_str());
  }
};

struct Picture {
  int lit = 0;            // pixels with a channel of kLit or more
  double cx = 0, cy = 0;  // centre of the lit pixels
  unsigned long sum = 0;  // of all channels, to see that it changes
  int translucent = 0;    // pixels whose alpha is below full, on a visual with alpha
};

// The window's pixels as the X server holds them, through the visual's masks
// (so a 32-bit ARGB window's alpha byte is not taken for colour).
Picture readPicture(Window window) {
  Picture picture;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return picture;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask != 0 && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<int>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
  };
  Visual* visual = attributes.visual;
  // A 32-bit visual's bits outside the colour masks are its alpha.
  unsigned long alphaMask = attributes.depth == 32 ? 0xfffffffful & ~(visual->red_mask | visual->green_mask | visual->blue_mask) : 0;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      int r = channel(pixel, visual->red_mask), g = channel(pixel, visual->green_mask), b = channel(pixel, visual->blue_mask);
      picture.sum += static_cast<unsigned long>(r + g + b);
      if (alphaMask != 0 && (pixel & alphaMask) != alphaMask) ++picture.translucent;
      if (std::max({r, g, b}) >= kLit) {
        ++picture.lit;
        picture.cx += x;
        picture.cy += y;
      }
    }
  }
  if (picture.lit > 0) {
    picture.cx /= picture.lit;
    picture.cy /= picture.lit;
  }
  XDestroyImage(image);
  return picture;
}

bool isLit(Window window, int atLeast) { return readPicture(window).lit >= atLeast; }

// A black window as a host makes one, mapped and ready.
Window makeBlackWindow(int width, int height, bool argb) {
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  XVisualInfo visual = {};
  if (argb) {
    if (!XMatchVisualInfo(display, screen, 32, TrueColor, &visual)) return 0;
  } else {
    visual.visual = DefaultVisual(display, screen);
    visual.depth = DefaultDepth(display, screen);
  }
  XSetWindowAttributes set = {};
  set.colormap = XCreateColormap(display, root, visual.visual, AllocNone);
  set.background_pixel = 0;  // black (and, with alpha, transparent black) until drawn
  set.border_pixel = 0;
  Window window = XCreateWindow(display, root, 0, 0, width, height, 0, visual.depth, InputOutput, visual.visual,
                                CWColormap | CWBackPixel | CWBorderPixel, &set);
  XMapWindow(display, window);
  XSync(display, False);
  pollUntil(std::chrono::seconds(5), [&] {
    XWindowAttributes a;
    return XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
  });
  return window;
}

int runCommand(const std::string& command) { return std::system(command.c_str()); }

// Waits until the picture in window has changed twice more: the hack has
// gone round its loop (and so through its pending events) since then.
bool drawsOn(Window window) {
  for (int change = 0; change < 2; ++change) {
    unsigned long before = readPicture(window).sum;
    if (!pollUntil(std::chrono::seconds(10), [&] { return readPicture(window).sum != before; })) return false;
  }
  return true;
}

// A read of a window that is gone or off the screen fails (BadWindow,
// BadMatch): readPicture then sees no picture, and the test goes on.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

class HackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (display != nullptr) return;
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs an X display (run under tests/support/with-xvfb)";
    XSetErrorHandler(ignoreXError);
  }
  // The test's windows go with it, so the next test starts on a black screen.
  void TearDown() override {
    for (Window w : made) XDestroyWindow(display, w);
    XSync(display, False);
  }
  Window makeWindow(int width, int height, bool argb) {
    Window w = makeBlackWindow(width, height, argb);
    if (w != 0) made.push_back(w);
    return w;
  }
  std::vector<Window> made;
};

// --- the preview pane: a small foreign window, default and ARGB visual ----

class PreviewTest : public HackTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PreviewTest, DrawsIgnoresInputAndEndsQuietlyWhenItsWindowIsDestroyed) {
  bool argb = GetParam();
  Window pane = makeWindow(200, 150, argb);
  ASSERT_NE(pane, 0u) << "this X server has no 32-bit TrueColor visual";
  Hack hack;
  hack.start({"--window-id", hex(pane)});
  ASSERT_TRUE(pollUntil(kFirstPicture, [&] { return isLit(pane, 200) || !hack.running(); }) && hack.running())
      << "no picture in the pane; stderr: " << readFile(hack.err);
  // Under a compositor that honours alpha, anything less than opaque would
  // let the desktop show through the screensaver.
  if (argb) {
    EXPECT_EQ(readPicture(pane).translucent, 0) << "pixels of the 32-bit pane are not opaque";
  }

  // Real input over the pane: pointer moves, a click, keys. The host ends
  // the hack, never the hack itself.
  XWindowAttributes where;
  XGetWindowAttributes(display, pane, &where);
  for (int i = 0; i < 3; ++i) {
    runCommand("xdotool mousemove " + std::to_string(where.x + 40 + 30 * i) + " " + std::to_string(where.y + 50) +
               " click 1 key a Escape F1 space");
  }
  ASSERT_TRUE(drawsOn(pane)) << "the picture stopped changing after the input";
  EXPECT_TRUE(hack.running()) << "input ended the hack";

  XDestroyWindow(display, pane);
  XSync(display, False);
  ASSERT_TRUE(hack.endsWithin(kAfterItsWindowGoes)) << "still running 10 s after its window was destroyed";
  EXPECT_TRUE(WIFEXITED(hack.status) && WEXITSTATUS(hack.status) == 0) << "status " << hack.status;
  EXPECT_EQ(readFile(hack.err), "");
}

INSTANTIATE_TEST_SUITE_P(Visuals, PreviewTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Argb32" : "DefaultVisual"; });

// Smaller than any preview pane: a few pixels still show the bright centre.
TEST_F(HackTest, TinyPreviewWindowDrawsAndEndsQuietly) {
  Window pane = makeWindow(8, 6, false);
  Hack hack;
  hack.start({"--window-id", hex(pane)});
  ASSERT_TRUE(pollUntil(kFirstPicture, [&] { return isLit(pane, 1) || !hack.running(); }) && hack.running())
      << "nothing drawn in an 8x6 window; stderr: " << readFile(hack.err);
  XDestroyWindow(display, pane);
  XSync(display, False);
  ASSERT_TRUE(hack.endsWithin(kAfterItsWindowGoes));
  EXPECT_TRUE(WIFEXITED(hack.status) && WEXITSTATUS(hack.status) == 0) << "status " << hack.status;
  EXPECT_EQ(readFile(hack.err), "");
}

// --- the window follows its size --------------------------------------------

TEST_F(HackTest, ResizedWindowIsFilledAtItsNewSize) {
  Window pane = makeWindow(160, 120, false);
  Hack hack;
  hack.start({"-window-id", std::to_string(pane)});
  ASSERT_TRUE(pollUntil(kFirstPicture, [&] { return isLit(pane, 100); })) << readFile(hack.err);
  Picture small = readPicture(pane);
  EXPECT_NEAR(small.cx, 80, 40);
  EXPECT_NEAR(small.cy, 60, 30);

  // Three times the size: drawn with the old viewport, the picture would stay
  // in the bottom-left 160x120 corner, centred near (80, 300).
  XResizeWindow(display, pane, 480, 360);
  XSync(display, False);
  bool centred = pollUntil(std::chrono::seconds(10), [&] {
    Picture p = readPicture(pane);
    return p.lit > 300 && std::abs(p.cx - 240) < 120 && std::abs(p.cy - 180) < 90;
  });
  Picture big = readPicture(pane);
  EXPECT_TRUE(centred) << "after the resize the lit pixels centre on (" << big.cx << ", " << big.cy << "), "
                       << big.lit << " lit";
  EXPECT_TRUE(hack.running());
}

// --- where it draws: --root and the host's variable, --window-id ----------

struct WindowOption {
  const char* name;
  std::vector<std::string> args;
  bool inEnvironment;  // the id goes in XSCREENSAVER_WINDOW, else after args
  bool decimal;
  std::vector<std::string> env = {};
};

void PrintTo(const WindowOption& c, std::ostream* os) { *os << c.name; }

class WindowOptionTest : public HackTest, public ::testing::WithParamInterface<WindowOption> {};

TEST_P(WindowOptionTest, DrawsIntoTheNamedWindow) {
  const WindowOption& option = GetParam();
  Window pane = makeWindow(120, 90, false);
  std::string id = option.decimal ? std::to_string(pane) : hex(pane);
  std::vector<std::string> args = option.args;
  std::vector<std::string> env = option.env;
  if (option.inEnvironment) env.push_back("XSCREENSAVER_WINDOW=" + id);
  else args.push_back(id);
  Hack hack;
  hack.start(args, env);
  EXPECT_TRUE(pollUntil(kFirstPicture, [&] { return isLit(pane, 60) || !hack.running(); }) && hack.running())
      << "nothing drawn in the window; stderr: " << readFile(hack.err);
  XDestroyWindow(display, pane);
  XSync(display, False);
  EXPECT_TRUE(hack.endsWithin(kAfterItsWindowGoes));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, WindowOptionTest,
    ::testing::Values(WindowOption{"RootWithHexVariable", {"--root"}, true, false},
                      WindowOption{"SingleDashRootWithDecimalVariable", {"-root"}, true, true},
                      WindowOption{"WindowIdHex", {"--window-id"}, false, false},
                      WindowOption{"SingleDashWindowIdDecimal", {"-window-id"}, false, true},
                      // How XScreenSaver's settings run the preview; the id
                      // given wins over the variable's.
                      WindowOption{"RootAndWindowIdAsInTheSettingsPreview", {"--root", "--window-id"}, false, false,
                                   {"XSCREENSAVER_WINDOW=0x1fffff0"}},
                      WindowOption{"LastWindowIdWins", {"--window-id", "0x1fffff0", "--window-id"}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HackTest, RootWithoutTheVariableDrawsOnTheRootWindow) {
  Window root = DefaultRootWindow(display);
  Hack hack;
  ASSERT_EQ(readPicture(root).lit, 0) << "the screen is not black to begin with";
  hack.start({"--root"}, {"XSCREENSAVER_WINDOW="});
  EXPECT_TRUE(pollUntil(kFirstPicture, [&] { return isLit(root, 300) || !hack.running(); }) && hack.running())
      << "nothing drawn on the root window; stderr: " << readFile(hack.err);
  EXPECT_TRUE(drawsOn(root));
  kill(hack.pid, SIGTERM);
  ASSERT_TRUE(hack.endsWithin(kPromptly));
  EXPECT_TRUE(WIFSIGNALED(hack.status) && WTERMSIG(hack.status) == SIGTERM) << "status " << hack.status;
}

// --- a window of its own -----------------------------------------------------

Window findByName(Window under, const char* name) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* title = nullptr;
    if (XFetchName(display, children[i], &title) && title != nullptr) {
      if (std::strcmp(title, name) == 0) found = children[i];
      XFree(title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

TEST_F(HackTest, OwnWindowClosesOnTheWindowManagersClose) {
  const char* title = "Quillora screensaver v0.1 - Pellworth";
  Hack hack;
  hack.start({});
  Window own = 0;
  ASSERT_TRUE(pollUntil(kFirstPicture, [&] { return (own = findByName(DefaultRootWindow(display), title)) != 0; }))
      << "no window titled '" << title << "'; stderr: " << readFile(hack.err);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, own, &attributes);
  EXPECT_EQ(attributes.width, 1280);
  EXPECT_EQ(attributes.height, 720);
  ASSERT_TRUE(pollUntil(kFirstPicture, [&] { return isLit(own, 300); })) << readFile(hack.err);
  runCommand("xdotool mousemove 300 200 click 1 key a");
  ASSERT_TRUE(drawsOn(own));
  ASSERT_TRUE(hack.running()) << "input ended it";

  // What a window manager sends when the user closes the window.
  XEvent close = {};
  close.xclient.type = ClientMessage;
  close.xclient.window = own;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, own, False, NoEventMask, &close);
  XSync(display, False);
  ASSERT_TRUE(hack.endsWithin(kAfterItsWindowGoes));
  EXPECT_TRUE(WIFEXITED(hack.status) && WEXITSTATUS(hack.status) == 0) << "status " << hack.status;
  EXPECT_EQ(readFile(hack.err), "");
}

// --- termination signals ------------------------------------------------------

// SysV shared-memory segments that process pid created and that still exist
// (the driver may hand its frames to the X server that way).
int segmentsCreatedBy(pid_t pid) {
  std::istringstream table(readFile("/proc/sysvipc/shm"));
  std::string line;
  std::getline(table, line);  // header
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key, shmid, perms, size, cpid;
    if (fields >> key >> shmid >> perms >> size >> cpid && cpid == pid) ++count;
  }
  return count;
}

bool driverLoaded(pid_t pid) {
  std::string maps = readFile("/proc/" + std::to_string(pid) + "/maps");
  return maps.find("_dri.so") != std::string::npos;
}

struct SignalCase {
  const char* name;
  int signal;
  bool duringStartUp;  // else while drawing
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalTest : public HackTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, EndsAtOnceLeavingNothingBehind) {
  const SignalCase& c = GetParam();
  Window pane = makeWindow(200, 150, false);
  Hack hack;
  // Handed down ignored and blocked, as from a shell's background job or nohup.
  hack.start({"--window-id", hex(pane)}, {}, true);
  if (c.duringStartUp) {
    // The GL driver is being loaded: the context and the world build follow.
    ASSERT_TRUE(pollUntil(kFirstPicture, [&] { return driverLoaded(hack.pid) || !hack.running(); }) && hack.running());
  } else {
    ASSERT_TRUE(pollUntil(kFirstPicture, [&] { return isLit(pane, 100) || !hack.running(); }) && hack.running());
  }
  kill(hack.pid, c.signal);
  ASSERT_TRUE(hack.endsWithin(kPromptly)) << "still running 5 s after signal " << c.signal;
  EXPECT_TRUE(WIFSIGNALED(hack.status) && WTERMSIG(hack.status) == c.signal) << "status " << hack.status;
  // The X server lets go of the hack's shared images once it sees the
  // connection close.
  EXPECT_TRUE(pollUntil(std::chrono::seconds(3), [&] {
    XSync(display, False);
    return segmentsCreatedBy(hack.pid) == 0;
  })) << segmentsCreatedBy(hack.pid) << " shared-memory segment(s) of the hack left behind";
  XWindowAttributes attributes;
  EXPECT_TRUE(XGetWindowAttributes(display, pane, &attributes)) << "the host's window went with the hack";
  XDestroyWindow(display, pane);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    ::testing::Values(SignalCase{"TermDuringStartUp", SIGTERM, true}, SignalCase{"TermWhileDrawing", SIGTERM, false},
                      SignalCase{"IntDuringStartUp", SIGINT, true}, SignalCase{"IntWhileDrawing", SIGINT, false},
                      SignalCase{"HupDuringStartUp", SIGHUP, true}, SignalCase{"HupWhileDrawing", SIGHUP, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- what it refuses ----------------------------------------------------------

struct BadStart {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  const char* mentions;  // the one line must name this
};

void PrintTo(const BadStart& c, std::ostream* os) { *os << c.name; }

class BadStartTest : public HackTest, public ::testing::WithParamInterface<BadStart> {};

TEST_P(BadStartTest, OneLineAndStatusOne) {
  const BadStart& c = GetParam();
  Hack hack;
  hack.start(c.args, c.env);
  ASSERT_TRUE(hack.endsWithin(std::chrono::seconds(10)));
  EXPECT_TRUE(WIFEXITED(hack.status) && WEXITSTATUS(hack.status) == 1) << "status " << hack.status;
  std::string err = readFile(hack.err);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.rfind("quillora-xscreensaver: ", 0), 0u) << err;
  EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
  EXPECT_EQ(readFile(hack.out), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadStartTest,
    ::testing::Values(BadStart{"UnknownOption", {"--speed"}, {}, "--speed"},
                      BadStart{"StrayArgument", {"--root", "extra"}, {}, "extra"},
                      BadStart{"WindowIdMissing", {"--window-id"}, {}, "--window-id"},
                      BadStart{"WindowIdNotANumber", {"--window-id", "pane"}, {}, "pane"},
                      BadStart{"SeedMissing", {"--seed"}, {}, "--seed"},
                      BadStart{"SeedTooLarge", {"--seed", "4294967296"}, {}, "4294967296"},
                      BadStart{"SeedSigned", {"-seed", "-1"}, {}, "-1"},
                      BadStart{"WindowIdHexWithoutDigits", {"--window-id", "0x"}, {}, "0x"},
                      BadStart{"WindowIdTrailingJunk", {"--window-id", "0x1e00007g"}, {}, "0x1e00007g"},
                      BadStart{"WindowIdZero", {"--window-id", "0"}, {}, "'0'"},
                      BadStart{"WindowIdBeyond32Bits", {"--window-id", "0x100000000"}, {}, "0x100000000"},
                      BadStart{"NoSuchWindow", {"--window-id", "0x1fffff0"}, {}, "0x1fffff0"},
                      BadStart{"VariableNotAnId", {"--root"}, {"XSCREENSAVER_WINDOW=preview"}, "XSCREENSAVER_WINDOW"},
                      BadStart{"RendererUnknown", {}, {"QUILLORA_RENDERER=fast"}, "QUILLORA_RENDERER"},
                      BadStart{"VariableNamesNoWindow", {"-root"}, {"XSCREENSAVER_WINDOW=0x1fffff0"}, "0x1fffff0"},
                      BadStart{"NoDisplay", {"--root"}, {"DISPLAY="}, "display"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HackTest, HelpPrintsUsage) {
  Hack hack;
  hack.start({"--help"});
  ASSERT_TRUE(hack.endsWithin(std::chrono::seconds(10)));
  EXPECT_TRUE(WIFEXITED(hack.status) && WEXITSTATUS(hack.status) == 0);
  std::string out = readFile(hack.out);
  EXPECT_EQ(out.rfind("usage: quillora-xscreensaver", 0), 0u) << out;
  EXPECT_NE(out.find("XSCREENSAVER_WINDOW"), std::string::npos);
  EXPECT_EQ(readFile(hack.err), "");
}

// The picture changes the given number of times, and for 4 s at least, lit
// every time: a show going on frame after frame, not a frame left standing
// (nor one fading to black).
bool keepsMovingLit(Window window, int changes, int atLeast, std::string& why) {
  Picture last = readPicture(window);
  auto watchedUntil = Clock::now() + std::chrono::seconds(4);
  for (int change = 0; change < changes || Clock::now() < watchedUntil; ++change) {
    bool moved = pollUntil(std::chrono::seconds(20), [&] {
      Picture now = readPicture(window);
      if (now.sum == last.sum) return false;
      last = now;
      return true;
    });
    if (!moved) {
      why = "the picture stood still after " + std::to_string(change) + " change(s)";
      return false;
    }
    if (last.lit < atLeast) {
      why = "after " + std::to_string(change + 1) + " change(s) only " + std::to_string(last.lit) + " pixels are lit";
      return false;
    }
  }
  return true;
}

// --- a 16-bit display: too few bits a channel to hold the picture -----------
// One point adds less than a step of a 5- or 6-bit channel; drawn there, the
// screen stays black. The picture must appear, and go on moving.

TEST_F(HackTest, Depth16WindowShowsAMovingPicture) {
  ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), 16) << "needs a 16-bit screen";
  Window pane = makeWindow(200, 150, false);
  Hack hack;
  hack.start({"--window-id", hex(pane)});
  ASSERT_TRUE(pollUntil(kFirstPicture, [&] { return isLit(pane, 200) || !hack.running(); }) && hack.running())
      << "nothing drawn in a 16-bit window; stderr: " << readFile(hack.err);
  std::string why;
  EXPECT_TRUE(keepsMovingLit(pane, 8, 200, why)) << why;
  XDestroyWindow(display, pane);
  XSync(display, False);
  ASSERT_TRUE(hack.endsWithin(kAfterItsWindowGoes));
  EXPECT_TRUE(WIFEXITED(hack.status) && WEXITSTATUS(hack.status) == 0) << "status " << hack.status;
  EXPECT_EQ(readFile(hack.err), "");
}

TEST_F(HackTest, Depth16RootShowsAMovingPicture) {
  ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), 16) << "needs a 16-bit screen";
  Window root = DefaultRootWindow(display);
  ASSERT_EQ(readPicture(root).lit, 0) << "the screen is not black to begin with";
  Hack hack;
  hack.start({"--root"}, {"XSCREENSAVER_WINDOW="});
  ASSERT_TRUE(pollUntil(kFirstPicture, [&] { return isLit(root, 300) || !hack.running(); }) && hack.running())
      << "nothing drawn on a 16-bit root window; stderr: " << readFile(hack.err);
  std::string why;
  EXPECT_TRUE(keepsMovingLit(root, 8, 300, why)) << why;
  kill(hack.pid, SIGTERM);
  ASSERT_TRUE(hack.endsWithin(kPromptly));
  EXPECT_TRUE(WIFSIGNALED(hack.status) && WTERMSIG(hack.status) == SIGTERM) << "status " << hack.status;
}

// --- an InputOnly window: it exists, but nothing can be drawn in it ----------

TEST_F(HackTest, BadStartInputOnlyWindowIsOneLineAndStatusOne) {
  XSetWindowAttributes set = {};
  Window input = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 200, 150, 0, 0, InputOnly, CopyFromParent, 0, &set);
  made.push_back(input);
  XMapWindow(display, input);
  XSync(display, False);
  Hack hack;
  hack.start({"--window-id", hex(input)});
  ASSERT_TRUE(hack.endsWithin(std::chrono::seconds(30))) << "still running in an InputOnly window";
  EXPECT_TRUE(WIFEXITED(hack.status) && WEXITSTATUS(hack.status) == 1) << "status " << hack.status;
  std::string err = readFile(hack.err);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.rfind("quillora-xscreensaver: ", 0), 0u) << err;
  EXPECT_NE(err.find(hex(input)), std::string::npos) << err;
}

// --- started with stderr closed ------------------------------------------------
// The X connection would take descriptor 2, and every message (Mesa's, with
// its debugging on, or the hack's own) would go into it as X requests.

TEST_F(HackTest, ClosedStderrStillDrawsAndEndsQuietly) {
  Window pane = makeWindow(200, 150, false);
  Hack hack;
  hack.start({"--window-id", hex(pane)}, {"LIBGL_DEBUG=verbose", "MESA_DEBUG=1"}, false, true);
  ASSERT_TRUE(pollUntil(kFirstPicture, [&] { return isLit(pane, 200) || !hack.running(); }) && hack.running())
      << "no picture with stderr closed; status " << hack.status;
  EXPECT_TRUE(drawsOn(pane)) << "the picture stopped with stderr closed";
  XDestroyWindow(display, pane);
  XSync(display, False);
  ASSERT_TRUE(hack.endsWithin(kAfterItsWindowGoes));
  EXPECT_TRUE(WIFEXITED(hack.status) && WEXITSTATUS(hack.status) == 0) << "status " << hack.status;
}

// --- its window destroyed under it, at the moments that matter ----------------
// A host destroys the hack's window whenever it likes: XScreenSaver on every
// unblank and every change of preview. Whatever the hack is doing then
// (loading the driver, making its context, drawing, presenting), it must end
// quietly with status 0, never with a signal. 100 trials, four hacks side
// by side, with two busy threads loading the machine:
//   40  a host's window destroyed 0.20–0.25 s after the hack starts,
//   30  its own window destroyed 0.1–0.3 s after it starts,
//   30  a host's window destroyed 0.5–2 s after its first picture.
// A slow start (the sanitizer build on a loaded machine) may not have looked
// at the host's window yet when it goes 0.2 s in: the hack then never saw a
// window, and says so as for any id that names none (status 1, "there is no
// window ID"). That is counted apart; it is no crash.

enum class Ending { kHostEarly, kOwnEarly, kHostDrawing };

struct Trial {
  Ending ending;
  double delay;  // seconds: after the start, or after the first picture
  Hack hack;
  Window window = 0;
  Clock::time_point started, lit, destroyed;
  bool isLit = false, isDestroyed = false;
};

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

TEST_F(HackTest, NeverCrashesWhenItsWindowGoes) {
  constexpr int kTrials = 100, kSideBySide = 4;
  const char* title = "Quillora screensaver v0.1 - Pellworth";
  std::mt19937 random(22);
  std::vector<std::unique_ptr<Trial>> planned;
  for (int i = 0; i < kTrials; ++i) {
    auto trial = std::make_unique<Trial>();
    int kind = i % 10;
    if (kind < 4) {
      trial->ending = Ending::kHostEarly;
      trial->delay = std::uniform_real_distribution<double>(0.20, 0.25)(random);
    } else if (kind < 7) {
      trial->ending = Ending::kOwnEarly;
      trial->delay = std::uniform_real_distribution<double>(0.1, 0.3)(random);
    } else {
      trial->ending = Ending::kHostDrawing;
      trial->delay = std::uniform_real_distribution<double>(0.5, 2.0)(random);
    }
    planned.push_back(std::move(trial));
  }

  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < 2; ++i) busy.emplace_back([&] { while (!stop.load(std::memory_order_relaxed)) {} });

  int quiet = 0, neverSeen = 0, crashed = 0, other = 0;
  int quietOf[3] = {0, 0, 0}, countOf[3] = {0, 0, 0};
  std::vector<std::string> faults;
  auto finish = [&](Trial& t, const std::string& fault) {
    ++countOf[static_cast<int>(t.ending)];
    if (fault.empty()) {
      ++quiet;
      ++quietOf[static_cast<int>(t.ending)];
      return;
    }
    if (WIFSIGNALED(t.hack.status) && !t.hack.running()) ++crashed;
    else ++other;
    if (faults.size() < 8) faults.push_back(fault);
  };

  std::vector<std::unique_ptr<Trial>> active;
  size_t next = 0;
  while (next < planned.size() || !active.empty()) {
    // Start trials while there is room; only one with a window of its own
    // at a time, as that window is found by its title.
    while (active.size() < kSideBySide && next < planned.size()) {
      Trial& t = *planned[next];
      bool ownRunning = std::any_of(active.begin(), active.end(), [](const auto& a) { return a->ending == Ending::kOwnEarly; });
      if (t.ending == Ending::kOwnEarly && ownRunning) break;
      if (t.ending != Ending::kOwnEarly) {
        t.window = makeWindow(640, 480, false);
        t.hack.start({"--window-id", hex(t.window)});
      } else {
        t.hack.start({});
      }
      t.started = Clock::now();
      active.push_back(std::move(planned[next++]));
    }

    for (size_t i = 0; i < active.size();) {
      Trial& t = *active[i];
      std::string fault;
      bool done = false, neverSawIt = false;
      if (!t.isDestroyed) {
        if (t.ending == Ending::kOwnEarly && t.window == 0) t.window = findByName(DefaultRootWindow(display), title);
        if (t.ending == Ending::kHostDrawing && !t.isLit && isLit(t.window, 20)) {
          t.isLit = true;
          t.lit = Clock::now();
        }
        bool due = t.ending == Ending::kHostDrawing ? t.isLit && secondsSince(t.lit) >= t.delay
                                                    : t.window != 0 && secondsSince(t.started) >= t.delay;
        if (due) {
          XDestroyWindow(display, t.window);
          XSync(display, False);
          t.isDestroyed = true;
          t.destroyed = Clock::now();
        } else if (!t.hack.running()) {
          fault = "ended before its window was destroyed, status " + std::to_string(t.hack.status) + ": " + readFile(t.hack.err);
          done = true;
        } else if (secondsSince(t.started) > 300) {
          // Four hacks and the busy threads share a starved machine: start-up
          // and the first frames may take minutes.
          fault = "no window or no picture within 300 s";
          done = true;
        }
      } else if (!t.hack.running()) {
        std::string err = readFile(t.hack.err);
        bool refused = WIFEXITED(t.hack.status) && WEXITSTATUS(t.hack.status) == 1 &&
                       err == "quillora-xscreensaver: there is no window " + hex(t.window) + "\n";
        neverSawIt = t.ending == Ending::kHostEarly && refused;
        if (!neverSawIt && (!WIFEXITED(t.hack.status) || WEXITSTATUS(t.hack.status) != 0 || !err.empty())) {
          fault = "status " + std::to_string(t.hack.status) +
                  (WIFSIGNALED(t.hack.status) ? " (signal " + std::to_string(WTERMSIG(t.hack.status)) + ")" : "") +
                  ", stderr: " + err.substr(0, 300);
        }
        done = true;
      } else if (secondsSince(t.destroyed) > 30) {
        fault = "still running 30 s after its window was destroyed";
        done = true;
      }
      if (done) {
        if (neverSawIt) {
          ++neverSeen;
          ++countOf[0];
        } else {
          finish(t, fault);
        }
        // The window is gone already, or goes with the trial.
        made.erase(std::remove(made.begin(), made.end(), t.window), made.end());
        if (!t.isDestroyed && t.window != 0) XDestroyWindow(display, t.window);
        active.erase(active.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  stop = true;
  for (auto& b : busy) b.join();

  std::printf("window destroyed under it: %d of %d trials ended quietly with status 0, %d before it had seen the window "
              "(status 1, there is no window), %d by a signal, %d otherwise\n",
              quiet, kTrials, neverSeen, crashed, other);
  std::printf("  host's window 0.20-0.25 s after start: %d of %d; own window 0.1-0.3 s after start: %d of %d; "
              "host's window 0.5-2 s after the first picture: %d of %d\n",
              quietOf[0], countOf[0], quietOf[1], countOf[1], quietOf[2], countOf[2]);
  EXPECT_EQ(quiet + neverSeen, kTrials);
  for (const auto& f : faults) ADD_FAILURE() << f;
}

}  // namespace
