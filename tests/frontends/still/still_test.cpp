// quillora-still as a user runs it: the real binary on Mesa's surfaceless
// EGL, its PNG files read back with libpng. Pictures are 320×180 to keep the
// renders short; each point is 6 pixels square at any size, so at this size
// the shells look dense and bright.

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kLit = 64;  // a pixel is lit when its brightest channel reaches a quarter of full scale

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  int peak(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return std::max({p[0], p[1], p[2]});
  }
};

Image readPng(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << path << ": " << png.message;
    return image;
  }
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << png.message;
    image = Image{};
  }
  return image;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh directory for one test's files, removed with everything in it.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    std::string pattern = testing::TempDir() + "quillora-still-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    path = buf.data();
  }
  ~ScratchDir() { removeTree(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  static void removeTree(const std::string& dir) {
    for (const std::string& name : entries(dir)) {
      std::string full = dir + "/" + name;
      struct stat st;
      if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) removeTree(full);
      else unlink(full.c_str());
    }
    rmdir(dir.c_str());
  }
  // Every name in dir, hidden ones included.
  static std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      closedir(d);
    }
    return names;
  }
};

struct ToolRun {
  int status = -1;      // exit status, or -1 if the tool did not exit normally
  std::string err;      // everything it wrote on stderr
  long peakResidentKb = 0;  // its largest resident set, in KiB
};

// Starts the tool with args, stderr into errPath and env entries added to
// the environment. The caller collects it with finish().
struct Started {
  pid_t pid = -1;
  std::string errPath;
};

Started start(const char* binary, const std::vector<std::string>& args, const std::string& errPath,
              const std::vector<std::string>& env = {}) {
  std::vector<char*> argv{const_cast<char*>(binary)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStore(env);
  for (char** e = environ; *e != nullptr; ++e) envStore.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Started s{-1, errPath};
  if (posix_spawn(&s.pid, binary, &actions, nullptr, argv.data(), envp.data()) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return s;
}

ToolRun finish(const Started& s) {
  ToolRun r;
  int wstatus = 0;
  struct rusage usage = {};
  if (s.pid > 0 && wait4(s.pid, &wstatus, 0, &usage) == s.pid) {
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    r.peakResidentKb = usage.ru_maxrss;
  }
  r.err = readBytes(s.errPath);
  unlink(s.errPath.c_str());
  return r;
}

// stderr files live outside the directories under test, so that those hold
// only what the tool writes.
std::string errFile() {
  static int counter = 0;
  return testing::TempDir() + "quillora-still-err-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

ToolRun runStill(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  return finish(start(QUILLORA_STILL, args, errFile(), env));
}

// stderr without the estimate that a render of over a minute prints: how long
// a render takes depends on the machine and its load.
std::string withoutEstimate(const std::string& err) {
  std::string kept;
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    std::string line = err.substr(at, end - at);
    if (!(line.starts_with("quillora-still: ") && line.find(" frames to draw at ") != std::string::npos)) kept += line;
    at = end;
  }
  return kept;
}

std::vector<std::string> stillArgs(const std::string& seed, const std::string& seconds, const std::string& output) {
  return {"--seed", seed, "--seconds", seconds, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
          "--output", output};
}

int countDiffering(const Image& a, const Image& b) {
  int n = 0;
  for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3)
    n += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
  return n;
}

// At 0.5 s (30 steps, phase 30, t = 0.025) the first key segment blends two
// empty keys with weight ~1 and the first primed key with weight
// 2t² − 1.5t³ + 0.5t ≈ 0.0137, so the shells (radius ~1.36) are a ball of
// radius ~0.019. The orbit blend has taken the camera to 2 − 1.8 × 0.95^31 ≈
// 1.63 from the centre, looking along the line to it (the look target is
// eye/16 plus a small lead). With a focal length of 90 / tan 30° ≈ 156 pixels,
// the ball is ~1.8 pixels in radius, ~5 with the 6-pixel point squares: about
// 80 saturated pixels, on the image centre to within the lead of the look
// target (a few degrees, under 20 pixels). Nothing has been drawn anywhere else.
TEST(StillPicture, HalfASecondShowsOnlyASmallBrightBurstAtTheCentre) {
  ScratchDir dir;
  ToolRun r = runStill(stillArgs("11", "0.5", dir / "burst.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(withoutEstimate(r.err), "");
  Image img = readPng(dir / "burst.png");
  ASSERT_EQ(img.width, kWidth);
  ASSERT_EQ(img.height, kHeight);

  int lit = 0, brightest = 0, strayBright = 0;
  double sumX = 0, sumY = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int p = img.peak(x, y);
      brightest = std::max(brightest, p);
      double dx = x + 0.5 - kWidth / 2.0, dy = y + 0.5 - kHeight / 2.0;
      if (std::hypot(dx, dy) > 40.0 && p > 16) ++strayBright;
      if (p >= kLit) {
        ++lit;
        sumX += dx;
        sumY += dy;
      }
    }
  }
  EXPECT_EQ(brightest, 255) << "400,000 points on a few pixels saturate";
  EXPECT_GE(lit, 20);
  EXPECT_LE(lit, 400);
  ASSERT_GT(lit, 0);
  EXPECT_LT(std::hypot(sumX / lit, sumY / lit), 20.0) << "burst centred at offset (" << sumX / lit << ", "
                                                      << sumY / lit << ")";
  EXPECT_EQ(strayBright, 0) << "pixels lit more than 40 pixels from the centre";
}

// At 25 s every key is a full shell: undisturbed points lie 1.35–1.375 from
// the centre, and the camera flies ~2 units out. A sphere of radius 1.35 seen
// from 2 units fills a cone of half-angle asin(1.35/2) = 42.5°, a disc of
// radius tan 42.5° = 0.92 on an image plane whose half-height is tan 30° =
// 0.58 and half-width 0.58 × 16/9 = 1.03: about 80% of the frame. The far side
// of the shells lies 3.35 away, where a pixel spans 0.021 units and collects
// ~8 points of 6×6 pixels each from every shell layer, so the disc is lit
// well past a quarter of full scale. Wrinkles, a camera off its orbit and the
// look target's lead move the outline either way, hence half the frame as the
// bound.
TEST(StillPicture, At25SecondsTheShellsCoverMostOfTheFrame) {
  ScratchDir dir;
  ToolRun r = runStill(stillArgs("11", "25", dir / "shells.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  Image img = readPng(dir / "shells.png");
  ASSERT_EQ(img.width, kWidth);
  ASSERT_EQ(img.height, kHeight);
  int lit = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) lit += img.peak(x, y) >= kLit;
  double litShare = static_cast<double>(lit) / (kWidth * kHeight);
  EXPECT_GE(litShare, 0.5);
}

// 4 s in, the burst is ~0.2 units across on the way out, and the camera and
// the trails are moving: enough picture for seeds to differ in.
// The framebuffer-object fallback is held to the pbuffer's picture loosely:
// Mesa does not rasterise the two kinds of buffer bit for bit alike (a few
// edge pixels of points come out a few levels apart), while a flipped, shifted
// or wrongly formatted picture would differ in most of the burst's pixels.
// The CPU drawer (the tool's choice on llvmpipe) draws the same bytes with
// no GL to be had at all (no EGL).
TEST(StillDeterminism, SameArgumentsGiveTheSameBytesAndEitherSurfaceTheSamePicture) {
  ScratchDir dir;
  const std::vector<std::string> gl = {"QUILLORA_RENDERER=gl"};
  Started a = start(QUILLORA_STILL, stillArgs("7", "4", dir / "a.png"), errFile(), gl);
  Started b = start(QUILLORA_STILL, stillArgs("7", "4", dir / "b.png"), errFile(), gl);
  Started c = start(QUILLORA_STILL_FBO, stillArgs("7", "4", dir / "fbo.png"), errFile(), gl);
  Started d = start(QUILLORA_STILL, stillArgs("7", "4", dir / "cpu.png"), errFile());
  Started e = start(QUILLORA_STILL, stillArgs("7", "4", dir / "no-egl.png"), errFile(),
                    {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json"});
  ToolRun ra = finish(a), rb = finish(b), rc = finish(c), rd = finish(d), re = finish(e);
  ASSERT_EQ(ra.status, 0) << ra.err;
  ASSERT_EQ(rb.status, 0) << rb.err;
  ASSERT_EQ(rc.status, 0) << rc.err;
  ASSERT_EQ(rd.status, 0) << rd.err;
  ASSERT_EQ(re.status, 0) << re.err;
  EXPECT_EQ(withoutEstimate(ra.err), "") << "no progress or seed lines when the seed is given and stderr is a file";
  EXPECT_EQ(withoutEstimate(re.err), "") << "nothing said of the missing EGL where it is not needed";
  std::string bytes = readBytes(dir / "a.png");
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_TRUE(bytes == readBytes(dir / "b.png")) << "two runs with the same arguments";
  EXPECT_TRUE(readBytes(dir / "cpu.png") == readBytes(dir / "no-egl.png")) << "the CPU drawer with and without EGL";
  Image pbuffer = readPng(dir / "a.png"), fbo = readPng(dir / "fbo.png");
  ASSERT_EQ(pbuffer.rgb.size(), fbo.rgb.size());
  int lit = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) lit += pbuffer.peak(x, y) >= kLit;
  EXPECT_GE(lit, 300) << "a burst to compare";
  EXPECT_LE(countDiffering(pbuffer, fbo), lit / 10) << "pbuffer and framebuffer object";
}

// Nothing grows with the frames drawn: the peak resident size of 120 frames
// is that of the first frame or two, give or take what the driver caches. A
// driver that bins whole frames and is never made to wait queues them: the
// tool once held 1.4 GB after 60 frames at this size and 2 GB from 120 on.
// The address sanitizer holds freed memory back (its quarantine, 256 MiB by
// default) before it reuses any, so under it the driver's frees of every
// frame look like growth up to that size.
#ifdef __SANITIZE_ADDRESS__
constexpr long kQuarantineKb = 256 * 1024;
#else
constexpr long kQuarantineKb = 0;
#endif
// The same with a GL that has no fences (3.1, GL_ARB_sync hidden), where
// the tool waits for the frame before by finishing.
TEST(StillMemory, ManyFramesTakeNoMoreMemoryThanOne) {
  struct Case {
    const char* what;
    std::vector<std::string> env;
  } cases[] = {{"fences", {}},
               {"no fences", {"MESA_GL_VERSION_OVERRIDE=3.1", "MESA_EXTENSION_OVERRIDE=-GL_ARB_sync"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ToolRun one = runStill(stillArgs("7", "0.02", dir / "one.png"), c.env);
    ToolRun many = runStill(stillArgs("7", "2", dir / "many.png"), c.env);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_LE(many.peakResidentKb, one.peakResidentKb + kQuarantineKb + 64 * 1024)
        << "peak resident " << many.peakResidentKb / 1024 << " MiB after 120 frames, " << one.peakResidentKb / 1024
        << " MiB after one";
  }
}

TEST(StillDeterminism, TwoSeedsGiveDifferentPictures) {
  ScratchDir dir;
  Started a = start(QUILLORA_STILL, stillArgs("7", "4", dir / "seed7.png"), errFile());
  Started b = start(QUILLORA_STILL, stillArgs("8", "4", dir / "seed8.png"), errFile());
  ToolRun ra = finish(a), rb = finish(b);
  ASSERT_EQ(ra.status, 0) << ra.err;
  ASSERT_EQ(rb.status, 0) << rb.err;
  Image a7 = readPng(dir / "seed7.png"), a8 = readPng(dir / "seed8.png");
  ASSERT_EQ(a7.rgb.size(), a8.rgb.size());
  EXPECT_GE(countDiffering(a7, a8), 100);
}

// Frame n is due at floor(n × 1000 / 60) ms and drawn then if the clock's
// accumulator holds a step of 0.0166 s; otherwise the next millisecond.
// By hand, from the start with an empty accumulator:
//   frame 5 (due 83): drawn at 83 or 84 (83 ms is exactly 5 steps), 5 steps run
//   frame 6 (due 100): 0.100 − 5 × 0.0166 = 0.0170 stored, drawn at 100
//   frame 7 (due 116): 0.116 − 6 × 0.0166 = 0.0164 stored, too little; drawn at 117
//   frame 8 (due 133): 0.133 − 7 × 0.0166 = 0.0168 stored, drawn at 133
// The picture at T is the last frame drawn at or before T. So the sequence
// from 0.090 s is frames 5, 6, 7, 8, and single stills at 0.099, 0.100, 0.116,
// 0.117, 0.132 and 0.133 s are frames 5, 6, 6, 7, 7 and 8.
TEST(StillFrames, SequenceAndStillsFollowTheSixtyHertzSchedule) {
  ScratchDir dir;
  mkdir((dir / "seq").c_str(), 0755);
  std::vector<std::string> seqArgs = stillArgs("5", "0.090", dir / "seq/show.png");
  seqArgs.insert(seqArgs.end(), {"--frames", "4"});
  struct Still {
    const char* seconds;
    int frame;  // index into the sequence, 1 = frame 5
  };
  const Still stills[] = {{"0.099", 1}, {"0.100", 2}, {"0.116", 2}, {"0.117", 3}, {"0.132", 3}, {"0.133", 4}};
  Started seq = start(QUILLORA_STILL, seqArgs, errFile());
  std::vector<Started> started;
  for (const Still& s : stills)
    started.push_back(start(QUILLORA_STILL, stillArgs("5", s.seconds, dir / (std::string("at") + s.seconds + ".png")),
                            errFile()));
  ToolRun seqRun = finish(seq);
  std::vector<ToolRun> runs;
  for (const Started& s : started) runs.push_back(finish(s));

  ASSERT_EQ(seqRun.status, 0) << seqRun.err;
  EXPECT_EQ(ScratchDir::entries(dir / "seq"),
            (std::set<std::string>{"show-00001.png", "show-00002.png", "show-00003.png", "show-00004.png"}));
  std::string frames[5];
  for (int k = 1; k <= 4; ++k) frames[k] = readBytes(dir / ("seq/show-0000" + std::to_string(k) + ".png"));
  for (int k = 1; k < 4; ++k) ASSERT_NE(frames[k], frames[k + 1]) << "frames " << k << " and " << k + 1 << " alike";
  for (size_t i = 0; i < std::size(stills); ++i) {
    SCOPED_TRACE(std::string("--seconds ") + stills[i].seconds);
    ASSERT_EQ(runs[i].status, 0) << runs[i].err;
    EXPECT_TRUE(readBytes(dir / (std::string("at") + stills[i].seconds + ".png")) == frames[stills[i].frame])
        << "expected sequence frame " << stills[i].frame;
  }
}

// Without --seed the clock's seconds are the seed, named on stderr, and
// passing that number back gives the same picture.
TEST(StillFrames, WithoutSeedTheClockSeedIsPrintedAndReproducible) {
  ScratchDir dir;
  uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  ToolRun r = runStill({"--seconds", "1", "--size", "320x180", "--output", dir / "clock.png"});
  uint32_t after = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_EQ(r.status, 0) << r.err;
  unsigned long seed = 0;
  ASSERT_EQ(std::sscanf(r.err.c_str(), "quillora-still: seed %lu\n", &seed), 1) << r.err;
  EXPECT_EQ(withoutEstimate(r.err), "quillora-still: seed " + std::to_string(seed) + "\n");
  EXPECT_GE(seed, before);
  EXPECT_LE(seed, after);
  ToolRun again = runStill(stillArgs(std::to_string(seed), "1", dir / "again.png"));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(readBytes(dir / "clock.png") == readBytes(dir / "again.png"));
}

// On a terminal, stderr counts frames done of the total; the frame at 0.1 s
// is frame 6 (see the schedule above), so two frames from there end at 7.
TEST(StillFrames, TerminalShowsFramesDoneOfTotal) {
  ScratchDir dir;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string out = dir / "tty.png";
  const char* argv[] = {QUILLORA_STILL, "--seed", "3", "--seconds", "0.1", "--size", "64x64", "--frames", "2",
                        "--output", out.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  posix_spawn_file_actions_addclose(&actions, master);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, QUILLORA_STILL, &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(slave);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(master);
  int wstatus = 0;
  ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << text;
  EXPECT_NE(text.find("quillora-still: frame 1 of "), std::string::npos) << text;
  std::string last = "\rquillora-still: frame 7 of 7\r\n";  // the terminal turns \n into \r\n
  ASSERT_GE(text.size(), last.size()) << text;
  EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
}

// --trail N steps everything but draws only the last N frames, from level 1
// in every channel: where the fade holds old light for ever (level 1 rounds
// back to 1 once the fade's alpha has passed 1/4). Seed 4294967295 at
// 320x180: by 10 s the camera has lit every pixel at least once, and the
// trail gives the full render's picture exactly; at 8 s a part of the frame
// has never been lit, and there, only there and in pixels first lit during
// the trail, the trail is one level brighter, never darker, never more.
TEST(StillTrail, LastFramesFromTheHeldLevelGiveTheFullPictureOnceEveryPixelWasLit) {
  ScratchDir dir;
  std::vector<std::string> trail = {"--trail", "30"};
  auto withTrail = [&](std::vector<std::string> args) {
    args.insert(args.end(), trail.begin(), trail.end());
    return args;
  };
  Started full10 = start(QUILLORA_STILL, stillArgs("4294967295", "10", dir / "full10.png"), errFile());
  Started full8 = start(QUILLORA_STILL, stillArgs("4294967295", "8", dir / "full8.png"), errFile());
  Started trail10 = start(QUILLORA_STILL, withTrail(stillArgs("4294967295", "10", dir / "trail10.png")), errFile());
  Started trail8 = start(QUILLORA_STILL, withTrail(stillArgs("4294967295", "8", dir / "trail8.png")), errFile());
  for (const Started* s : {&full10, &full8, &trail10, &trail8}) {
    ToolRun r = finish(*s);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  Image f10 = readPng(dir / "full10.png"), t10 = readPng(dir / "trail10.png");
  Image f8 = readPng(dir / "full8.png"), t8 = readPng(dir / "trail8.png");
  ASSERT_EQ(f10.rgb.size(), t10.rgb.size());
  ASSERT_EQ(f8.rgb.size(), t8.rgb.size());
  EXPECT_EQ(std::count(f10.rgb.begin(), f10.rgb.end(), 0), 0) << "at 10 s every pixel has been lit";
  EXPECT_TRUE(f10.rgb == t10.rgb) << countDiffering(f10, t10) << " pixels differ";

  int neverLit = 0, wrong = 0;
  for (size_t i = 0; i < f8.rgb.size(); ++i) {
    int full = f8.rgb[i], trailed = t8.rgb[i];
    if (full == 0) {
      ++neverLit;
      wrong += trailed != 1;
    } else {
      wrong += trailed != full && trailed != full + 1;
    }
  }
  EXPECT_GT(neverLit, 1000) << "at 8 s part of the frame has never been lit";
  EXPECT_EQ(wrong, 0) << "channels off by more than the held level";
}

// A render that will take more than a minute says so once its first frames
// have been timed: a still a day in, drawn in full, is millions of frames. With
// --trail the same still takes seconds and prints nothing.
TEST(StillTrail, ALongRenderPrintsItsEstimateAndATrailMakesItShort) {
  ScratchDir dir;
  std::string errPath = errFile();
  Started whole = start(QUILLORA_STILL, stillArgs("3", "86400", dir / "day.png"), errPath);
  ASSERT_GT(whole.pid, 0);
  std::string said;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    said = readBytes(errPath);
  }
  kill(whole.pid, SIGTERM);
  finish(whole);
  unsigned long long frames = 0;
  double each = 0.0;
  long amount = 0;
  char unit[16] = {};
  ASSERT_EQ(std::sscanf(said.c_str(), "quillora-still: %llu frames to draw at %lf s each, about %ld %15s", &frames, &each,
                        &amount, unit),
            4)
      << said;
  EXPECT_GT(frames, 5183000u);  // 60 a second for 86,400 s, less the few already drawn
  EXPECT_LE(frames, 5184000u);
  EXPECT_TRUE(std::string(unit) == "hours" || std::string(unit) == "days") << said;
  EXPECT_GE(amount, 2) << said;  // over 48 hours are told in days
  EXPECT_TRUE(ScratchDir::entries(dir.path).empty()) << "SIGTERM leaves no file behind";

  std::vector<std::string> args = stillArgs("3", "86400", dir / "trail.png");
  args.insert(args.end(), {"--trail", "40"});
  ToolRun quick = runStill(args);
  ASSERT_EQ(quick.status, 0) << quick.err;
  EXPECT_EQ(withoutEstimate(quick.err), "");
  Image img = readPng(dir / "trail.png");
  int lit = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) lit += img.peak(x, y) >= kLit;
  EXPECT_GT(lit, kWidth * kHeight / 20) << "shells a day in";
}

// From cron or a daemon the tool may start with standard descriptors
// closed. The first file it opens would then take one of their numbers, and
// what it prints on stderr (the seed it took, driver warnings) would land in
// that file. Whichever are closed, the picture must come out whole: a PNG of
// the size asked, the same as a run with every descriptor open. Without
// --seed the seed line is always printed; the clock's second is the seed, so
// for the comparison the run is repeated until it falls within one second.
TEST(StillErrors, ClosedStandardDescriptorsLeaveThePictureWhole) {
  struct Case {
    const char* what;
    std::vector<int> closed;
    bool compare;  // also against a run with every descriptor open (once is enough)
  } cases[] = {{"stdin", {0}, false}, {"stdout", {1}, false}, {"stderr", {2}, false}, {"all three", {0, 1, 2}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::string out = dir / "closed.png";
    bool sameSecond = false;
    std::time_t seed = 0;
    int status = -1;
    for (int attempt = 0; attempt < (c.compare ? 5 : 1) && !sameSecond; ++attempt) {
      const char* argv[] = {QUILLORA_STILL, "--seconds", "0.2", "--size", "64x64", "--output", out.c_str(), nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      for (int fd : c.closed) posix_spawn_file_actions_addclose(&actions, fd);
      bool stderrOpen = std::find(c.closed.begin(), c.closed.end(), 2) == c.closed.end();
      std::string err = errFile();
      if (stderrOpen) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      pid_t pid = -1;
      seed = std::time(nullptr);
      ASSERT_EQ(posix_spawn(&pid, QUILLORA_STILL, &actions, nullptr, const_cast<char**>(argv), environ), 0);
      posix_spawn_file_actions_destroy(&actions);
      int wstatus = 0;
      ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
      status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
      if (stderrOpen) {
        EXPECT_TRUE(readBytes(err).starts_with("quillora-still: seed ")) << readBytes(err);
        unlink(err.c_str());
      }
      sameSecond = std::time(nullptr) == seed;
    }
    ASSERT_EQ(status, 0);
    std::string bytes = readBytes(out);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "the file starts with: " << bytes.substr(0, 40);
    Image img = readPng(out);
    EXPECT_EQ(img.width, 64);
    EXPECT_EQ(img.height, 64);
    sameSecond = sameSecond && c.compare;
    if (sameSecond) {
      ToolRun again = runStill({"--seed", std::to_string(seed), "--seconds", "0.2", "--size", "64x64", "--output",
                                dir / "open.png"});
      ASSERT_EQ(again.status, 0) << again.err;
      EXPECT_TRUE(bytes == readBytes(dir / "open.png")) << "not the picture of seed " << seed;
    }
    EXPECT_EQ(ScratchDir::entries(dir.path), (std::set<std::string>{"closed.png", sameSecond ? "open.png" : "closed.png"}));
  }
}

// Every bad input: one line on stderr naming the problem, the exit status
// (2 for arguments, 1 for what fails at run time) and nothing left in the
// output's directory, not even a temporary file.
TEST(StillErrors, BadInputGivesOneLineAnExitStatusAndNoFile) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "@" stands for a .png path in the scratch directory
    int status;
    const char* message;
    std::vector<std::string> env = {};
  };
  const Case cases[] = {
      {"unknown option", {"--bogus", "1", "--output", "@"}, 2, "unknown option '--bogus'"},
      {"stray argument", {"picture", "--output", "@"}, 2, "unexpected argument 'picture'"},
      {"repeated option", {"--seed", "1", "--seed", "2", "--output", "@"}, 2, "--seed given twice"},
      {"missing value at the end", {"--output", "@", "--seed"}, 2, "--seed needs a value"},
      {"missing value before an option", {"--seconds", "--seed", "3", "--output", "@"}, 2, "--seconds needs a value"},
      {"non-numeric seed", {"--seed", "abc", "--output", "@"}, 2, "--seed 'abc' is not a whole number"},
      {"seed past 32 bits", {"--seed", "4294967296", "--output", "@"}, 2, "--seed '4294967296' is not a whole number"},
      {"non-numeric time", {"--seconds", "soon", "--output", "@"}, 2, "--seconds 'soon' is not a number"},
      {"negative time", {"--seconds", "-1", "--output", "@"}, 2, "--seconds '-1' is negative"},
      {"infinite time", {"--seconds", "inf", "--output", "@"}, 2, "--seconds 'inf' is not a number"},
      {"not-a-number time", {"--seconds", "nan", "--output", "@"}, 2, "--seconds 'nan' is not a number"},
      {"time past a day", {"--seconds", "86400.001", "--output", "@"}, 2, "--seconds '86400.001' is outside 0..86400"},
      {"width below 16", {"--size", "15x100", "--output", "@"}, 2, "--size '15x100' has a side outside 16..8192"},
      {"height above 8192", {"--size", "100x8193", "--output", "@"}, 2, "--size '100x8193' has a side outside"},
      {"size without height", {"--size", "640", "--output", "@"}, 2, "--size '640' is not WIDTHxHEIGHT"},
      {"screen without height", {"--as-seen-on", "1920", "--output", "@"}, 2, "--as-seen-on '1920' is not WIDTHxHEIGHT"},
      {"screen above 8192", {"--as-seen-on", "9000x5000", "--output", "@"}, 2,
       "--as-seen-on '9000x5000' has a side outside 16..8192"},
      {"zero frames", {"--frames", "0", "--output", "@"}, 2, "--frames '0' is not a whole number from 1 to 99999"},
      {"zero trail", {"--trail", "0", "--output", "@"}, 2, "--trail '0' is not a whole number from 1 to 99999"},
      {"trail not a number", {"--trail", "all", "--output", "@"}, 2, "--trail 'all' is not a whole number"},
      {"no output", {"--seed", "1"}, 2, "no --output FILE.png given"},
      {"output not a png", {"--output", "#picture.jpg"}, 2, "does not name a .png file"},
      {"output in a missing directory", {"--seconds", "0", "--output", "#missing/x.png"}, 1,
       "missing/x.png': No such file or directory"},
      {"output is a directory", {"--seconds", "0", "--output", "#taken.png"}, 1, "taken.png': Is a directory"},
      {"no EGL, the GL drawer asked for", {"--seconds", "0", "--size", "64x64", "--output", "@"}, 1,
       "no EGL with Mesa's surfaceless platform",
       {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json", "QUILLORA_RENDERER=gl"}},
      {"an unknown drawer", {"--seconds", "0", "--size", "64x64", "--output", "@"}, 1,
       "QUILLORA_RENDERER is 'fast': it must be gl, software or empty", {"QUILLORA_RENDERER=fast"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    bool takenDir = false;
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      if (a == "@") args.push_back(dir / "out.png");
      else if (a.starts_with("#")) args.push_back(dir / a.substr(1));
      else args.push_back(a);
      if (a == "#taken.png") takenDir = mkdir((dir / "taken.png").c_str(), 0755) == 0;
    }
    ToolRun r = runStill(args, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(r.err.starts_with("quillora-still: ")) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    std::set<std::string> left = ScratchDir::entries(dir.path);
    if (takenDir) {
      EXPECT_EQ(left, std::set<std::string>{"taken.png"});
      EXPECT_TRUE(ScratchDir::entries(dir / "taken.png").empty());
    } else {
      EXPECT_TRUE(left.empty()) << "left behind: " << *left.begin();
    }
  }
}

// How a run of the tool ended, as its parent sees it.
struct Ended {
  bool bySignal = false;
  int number = -1;  // the signal, or the exit status
  std::string err;
  std::string describe() const {
    return (bySignal ? "ended by signal " + std::to_string(number) + " (" + strsignal(number) + ")"
                     : "exited with status " + std::to_string(number)) +
           (err.empty() ? "" : ", stderr: " + err);
  }
};

// The tool started by fork and exec, so that the child can be set up as a
// caller might have left it: every signal at its default action but those
// in `ignored` (as nohup or a shell's background job hand them down), a file
// size limit, and stderr onto a given descriptor (or a file).
struct Launch {
  std::vector<std::string> args;
  std::vector<int> ignored;
  rlim_t fileSizeLimit = RLIM_INFINITY;
  int stderrFd = -1;  // -1: a file of errFile()'s
};

struct Child {
  pid_t pid = -1;
  std::string errPath;
};

Child launch(const Launch& l) {
  Child c;
  std::vector<char*> argv{const_cast<char*>(QUILLORA_STILL)};
  for (const std::string& a : l.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int errFd = l.stderrFd;
  if (errFd < 0) {
    c.errPath = errFile();
    errFd = open(c.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  c.pid = fork();
  if (c.pid == 0) {  // only async-signal-safe calls from here to exec
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
      action.sa_handler = std::find(l.ignored.begin(), l.ignored.end(), sig) != l.ignored.end() ? SIG_IGN : SIG_DFL;
      if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit limit = {l.fileSizeLimit, l.fileSizeLimit};
    if (l.fileSizeLimit != RLIM_INFINITY) setrlimit(RLIMIT_FSIZE, &limit);
    rlimit noCore = {0, 0};  // the crash signals would dump the whole process
    setrlimit(RLIMIT_CORE, &noCore);
    dup2(errFd, 2);
    execve(QUILLORA_STILL, argv.data(), environ);
    _exit(127);
  }
  if (l.stderrFd < 0) close(errFd);
  return c;
}

Ended collect(const Child& c) {
  Ended e;
  int wstatus = 0;
  if (c.pid > 0 && waitpid(c.pid, &wstatus, 0) == c.pid) {
    e.bySignal = WIFSIGNALED(wstatus);
    e.number = e.bySignal ? WTERMSIG(wstatus) : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  if (!c.errPath.empty()) {
    e.err = readBytes(c.errPath);
    unlink(c.errPath.c_str());
  }
  return e;
}

// Polls until the tool's stderr holds a whole line: the estimate of a long
// render, printed once its first frames have been timed, so that it is
// surely drawing by then.
bool waitForLine(const Child& c) {
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
       std::chrono::steady_clock::now() < deadline;) {
    if (readBytes(c.errPath).find('\n') != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The signals a running process ignores (bit n − 1 for signal n), from /proc.
uint64_t ignoredSignals(pid_t pid) {
  std::string status = readBytes("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("\nSigIgn:");
  return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 8, nullptr, 16);
}

// A render a day long ended by each signal whose default action ends a
// process (all but SIGKILL, which cannot be caught), sent once the render is
// under way: the run ends by that same signal, as it would have without the
// tool's cleanup, and the half-made picture's temporary file is gone. A
// crash signal may instead end the run through the sanitizers' report in the
// sanitizer build, with a non-zero status. SIGHUP and SIGINT handed down
// ignored (nohup, a background job) stay ignored: the render goes on through
// them until a SIGTERM.
TEST(StillEnding, EverySignalThatEndsARenderLeavesNoFile) {
  struct Case {
    int sent;
    int endsBy;
    bool crash = false;
    std::vector<int> ignored = {};
  };
  const int rt = SIGRTMIN;
  const Case cases[] = {
      {SIGTERM, SIGTERM},  {SIGINT, SIGINT},     {SIGHUP, SIGHUP},           {SIGQUIT, SIGQUIT},
      {SIGPIPE, SIGPIPE},  {SIGUSR1, SIGUSR1},   {SIGUSR2, SIGUSR2},         {SIGALRM, SIGALRM},
      {SIGABRT, SIGABRT},  {SIGXCPU, SIGXCPU},   {SIGXFSZ, SIGXFSZ},         {SIGVTALRM, SIGVTALRM},
      {SIGPROF, SIGPROF},  {SIGPOLL, SIGPOLL},   {SIGPWR, SIGPWR},           {SIGSYS, SIGSYS, true},
      {SIGSEGV, SIGSEGV, true}, {SIGBUS, SIGBUS, true}, {SIGFPE, SIGFPE, true}, {SIGILL, SIGILL, true},
      {SIGTRAP, SIGTRAP, true}, {rt, rt},        {SIGHUP, SIGTERM, false, {SIGHUP, SIGINT}},
  };
  // A few at a time: each render holds some 170 MB (500 MB under the sanitizers).
  constexpr size_t kAtOnce = 4;
  for (size_t first = 0; first < std::size(cases); first += kAtOnce) {
    struct Run {
      ScratchDir dir;
      Child child;
    };
    size_t count = std::min(kAtOnce, std::size(cases) - first);
    std::vector<Run> runs(count);
    for (size_t k = 0; k < count; ++k) {
      Launch l;
      l.args = {"--seed", "1", "--seconds", "86400", "--size", "64x64", "--output", runs[k].dir / "day.png"};
      l.ignored = cases[first + k].ignored;
      runs[k].child = launch(l);
      ASSERT_GT(runs[k].child.pid, 0);
    }
    for (size_t k = 0; k < count; ++k) {
      const Case& c = cases[first + k];
      SCOPED_TRACE(std::string("sent ") + strsignal(c.sent) +
                   (c.ignored.empty() ? "" : ", SIGHUP and SIGINT ignored"));
      bool drawing = waitForLine(runs[k].child);
      EXPECT_TRUE(drawing) << "no estimate within the deadline";
      if (!c.ignored.empty()) {
        // Ignored signals are dropped when sent, so only the SIGTERM can end it.
        uint64_t ignoredNow = ignoredSignals(runs[k].child.pid);
        for (int sig : c.ignored) EXPECT_TRUE(ignoredNow >> (sig - 1) & 1) << strsignal(sig) << " no longer ignored";
        kill(runs[k].child.pid, SIGINT);
      }
      kill(runs[k].child.pid, c.sent);
      if (c.sent != c.endsBy) kill(runs[k].child.pid, c.endsBy);
      Ended e = collect(runs[k].child);
      if (c.crash && !e.bySignal) {
        EXPECT_NE(e.number, 0) << e.describe();
      } else {
        EXPECT_TRUE(e.bySignal && e.number == c.endsBy) << e.describe();
      }
      std::set<std::string> left = ScratchDir::entries(runs[k].dir.path);
      EXPECT_TRUE(left.empty()) << "left behind: " << *left.begin();
    }
  }
}

// `quillora-still ... 2>&1 | head -c 0`: stderr is a pipe whose reader has
// gone, and the seed line (no --seed) raises SIGPIPE. The run ends by it, as
// any program writing to such a pipe does, and leaves no file.
TEST(StillEnding, StderrToAClosedPipeEndsBySigpipeAndLeavesNoFile) {
  ScratchDir dir;
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  Launch l;
  l.args = {"--seconds", "0.2", "--size", "64x64", "--output", dir / "piped.png"};
  l.stderrFd = ends[1];
  Ended e = collect(launch(l));
  close(ends[1]);
  EXPECT_TRUE(e.bySignal && e.number == SIGPIPE) << e.describe();
  std::set<std::string> left = ScratchDir::entries(dir.path);
  EXPECT_TRUE(left.empty()) << "left behind: " << *left.begin();
}

// A file size limit (ulimit -f) below the picture's: the write past it
// raises SIGXFSZ, which ends the run; with SIGXFSZ ignored the write fails
// instead (EFBIG), which is one line and status 1. Either way no file is left.
TEST(StillEnding, AWriteCutShortByAFileSizeLimitLeavesNoFile) {
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
    ScratchDir dir;
    Launch l;
    // 0.2 s in, the picture is a small burst: a PNG of some 300 bytes.
    l.args = {"--seed", "1", "--seconds", "0.2", "--size", "320x180", "--output", dir / "limited.png"};
    l.fileSizeLimit = 150;
    if (ignored) l.ignored = {SIGXFSZ};
    Ended e = collect(launch(l));
    if (ignored) {
      EXPECT_TRUE(!e.bySignal && e.number == 1) << e.describe();
      EXPECT_TRUE(e.err.starts_with("quillora-still: cannot write '" + dir / "limited.png" + "': File too large\n"))
          << e.err;
      EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
    } else {
      EXPECT_TRUE(e.bySignal && e.number == SIGXFSZ) << e.describe();
    }
    std::set<std::string> left = ScratchDir::entries(dir.path);
    EXPECT_TRUE(left.empty()) << "left behind: " << *left.begin();
  }
}

// A full file system and a read-only one, each a tmpfs mounted in a mount
// namespace of the test's own (which needs root, or is skipped): one line
// naming the cause, status 1, and nothing left on the file system.
TEST(StillEnding, AFullOrReadOnlyFileSystemGivesOneLineAndNoFile) {
  struct Case {
    const char* what;
    const char* options;  // tmpfs mount options: one page of 4 KiB is less than the picture's file
    const char* cause;
  } cases[] = {{"full", "size=4k", "No space left on device"}, {"read-only", "ro", "Read-only file system"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    mkdir((dir / "fs").c_str(), 0755);
    std::string out = dir / "fs/still.png";
    // The tool runs inside the namespace; its status and what the file
    // system holds afterwards are written outside it. The first frame, black,
    // 2048x1024: a PNG of some 6 KB.
    std::string script =
        "mount -t tmpfs -o \"$1\" quillora-test \"$2\" || exit 99\n"
        "\"$3\" --seed 1 --seconds 0 --size 2048x1024 --output \"$4\" 2>\"$5\"\n"
        "echo $? >\"$6\"\n"
        "ls -A \"$2\" >\"$7\"\n";
    std::string errPath = dir / "err", statusPath = dir / "status", listPath = dir / "list";
    ToolRun r = finish(start("/usr/bin/unshare",
                             {"--mount", "--propagation", "private", "sh", "-c", script, "sh", c.options, dir / "fs",
                              QUILLORA_STILL, out, errPath, statusPath, listPath},
                             errFile()));
    if (r.status != 0) GTEST_SKIP() << "no tmpfs in a mount namespace here: " << r.err;
    std::string err = readBytes(errPath);
    EXPECT_EQ(readBytes(statusPath), "1\n") << err;
    EXPECT_EQ(err, "quillora-still: cannot write '" + out + "': " + c.cause + "\n");
    EXPECT_EQ(readBytes(listPath), "") << "left on the file system";
  }
}

}  // namespace
