#include "frontends/still/options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "quillora_version.h"
#include "show/show.h"

const char kUsageText[] =
    "usage: quillora-still [--seed N] [--seconds T] [--size WxH] [--as-seen-on WxH] [--frames K] [--trail N]\n"
    "                      --output FILE.png\n"
    "\n"
    "Writes the picture that the Quillora screensaver, seeded with N, shows T seconds\n"
    "after start-up, rendered offscreen at a steady virtual 60 frames per second.\n"
    "\n"
    "  --seed N      seed of the show, 0..4294967295 (default: the current time in\n"
    "                seconds, as the screensaver does; the seed used is printed on stderr)\n"
    "  --seconds T   time after start-up, 0..86400, to the millisecond (default 25)\n"
    "  --size WxH    picture size in pixels, each side 16..8192 (default 1280x720)\n"
    "  --as-seen-on WxH\n"
    "                the screen the picture stands for, each side 16..8192 (default:\n"
    "                the picture's own size): the picture is what that screen shows,\n"
    "                scaled to --size, as a settings dialog's preview of it is\n"
    "  --frames K    write K consecutive frames, 1..99999, starting with the one at T,\n"
    "                as FILE-00001.png, FILE-00002.png, ... (default: one frame, FILE.png)\n"
    "  --trail N     draw only the last N frames before T, 1..99999 (see below)\n"
    "  --output F    the PNG to write; must end in .png (required)\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "Frame n is due at virtual time floor(n * 1000 / 60) ms and presented then, or\n"
    "at the first later millisecond at which the screensaver's clock holds a whole\n"
    "step. The picture at T is the last frame presented at or before T (the first\n"
    "frame, if none has been yet). Every frame from the start is drawn, since each\n"
    "fades into the next, so a still at T costs about 60 * T frames of rendering;\n"
    "when that will take more than a minute, the time it will take is printed once\n"
    "the first frames have shown what a frame costs.\n"
    "\n"
    "With --trail N the frames before the last N are stepped (camera, shapes,\n"
    "clock: every number as in the full render) but not drawn, and the last N\n"
    "start from the faint level, 1 of 255, at which the fade holds old light for\n"
    "ever. The picture is the full render's, byte for byte, when every pixel had\n"
    "been lit at least once before those N frames (the camera's flight sees to\n"
    "that within seconds to minutes) and N is large enough for the rest of the old\n"
    "light to have faded (60 was in every case measured, 30 was not). Pixels never\n"
    "lit before then show 1 of 255 instead of black, and pixels first lit during\n"
    "the N frames may come out one level brighter. With --trail 60 a still at any\n"
    "time up to a day takes seconds.\n"
    "The same arguments always give the same bytes.\n"
    "\n"
    "Exit status: 0 done, 1 rendering or writing failed (this text or the version\n"
    "included), 2 bad arguments.\n";

static void say(char* message, int size, const char* fmt, const char* a, const char* b = "") {
  std::snprintf(message, static_cast<size_t>(size), fmt, a, b);
}

// Whole decimal number, digits only, no sign or spaces.
template <typename T>
static bool parseWhole(const char* text, T& value) {
  if (*text < '0' || *text > '9') return false;
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end;
}

// Seconds as a plain decimal (12, 0.5, 2.5e1); no sign, no inf or nan.
// Rounded to microseconds first so that 0.29 means 290 ms, not 289.
static bool parseSeconds(const char* text, uint32_t& ms, bool& outOfRange) {
  outOfRange = false;
  if ((*text < '0' || *text > '9') && *text != '.') return false;
  const char* end = text + std::strlen(text);
  double seconds = 0.0;
  auto [ptr, ec] = std::from_chars(text, end, seconds, std::chars_format::general);
  if (ptr != end) return false;
  if (ec == std::errc::result_out_of_range || (ec == std::errc() && !(seconds <= kMaxSeconds))) {
    outOfRange = true;
    return false;
  }
  if (ec != std::errc() || !std::isfinite(seconds)) return false;
  double micro = std::round(seconds * 1e6);
  ms = static_cast<uint32_t>(std::floor(micro / 1000.0));
  return true;
}

static bool parseSize(const char* text, int& width, int& height, bool& outOfRange) {
  outOfRange = false;
  const char* x = std::strpbrk(text, "xX");
  if (x == nullptr || x == text || x[1] == '\0') return false;
  const char* end = text + std::strlen(text);
  if (*text < '0' || *text > '9' || x[1] < '0' || x[1] > '9') return false;
  auto [p1, e1] = std::from_chars(text, x, width);
  auto [p2, e2] = std::from_chars(x + 1, end, height);
  if (p1 != x || p2 != end) return false;
  if (e1 == std::errc::result_out_of_range || e2 == std::errc::result_out_of_range) {
    outOfRange = true;
    return false;
  }
  outOfRange = width < kMinSide || width > kMaxSide || height < kMinSide || height > kMaxSide;
  return !outOfRange;
}

static bool endsWithPng(const char* path) {
  size_t n = std::strlen(path);
  if (n < 4) return false;
  const char* ext = path + n - 4;
  // The name before the extension may not be empty, and the path must name a file.
  if (n == 4 || path[n - 5] == '/') return false;
  return ext[0] == '.' && (ext[1] == 'p' || ext[1] == 'P') && (ext[2] == 'n' || ext[2] == 'N') &&
         (ext[3] == 'g' || ext[3] == 'G');
}

ParseResult parseOptions(int argc, char** argv, StillOptions& options, char* message, int size) {
  bool secondsGiven = false, sizeGiven = false, trailGiven = false, seenOnGiven = false;
  for (int i = 1; i < argc; ++i) {
    const char* opt = argv[i];
    if (std::strcmp(opt, "--help") == 0 || std::strcmp(opt, "-h") == 0) return ParseResult::kHelp;
    if (std::strcmp(opt, "--version") == 0) {
      std::snprintf(message, static_cast<size_t>(size), "quillora-still %s\n%s", kQuilloraVersion, kQuilloraCopyright);
      return ParseResult::kVersion;
    }
    bool* given = nullptr;
    if (std::strcmp(opt, "--seed") == 0) given = &options.seedGiven;
    else if (std::strcmp(opt, "--seconds") == 0) given = &secondsGiven;
    else if (std::strcmp(opt, "--size") == 0) given = &sizeGiven;
    else if (std::strcmp(opt, "--as-seen-on") == 0) given = &seenOnGiven;
    else if (std::strcmp(opt, "--frames") == 0) given = &options.sequence;
    else if (std::strcmp(opt, "--trail") == 0) given = &trailGiven;
    else if (std::strcmp(opt, "--output") == 0) given = nullptr;
    else {
      say(message, size, opt[0] == '-' ? "unknown option '%s'" : "unexpected argument '%s'", opt);
      return ParseResult::kError;
    }
    bool repeated = given != nullptr ? *given : options.output != nullptr;
    if (repeated) {
      say(message, size, "%s given twice", opt);
      return ParseResult::kError;
    }
    // "--seconds --size 64x64" is a forgotten value, not a value "--size".
    if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
      say(message, size, "%s needs a value", opt);
      return ParseResult::kError;
    }
    const char* value = argv[++i];
    if (given != nullptr) *given = true;
    bool outOfRange = false;
    if (std::strcmp(opt, "--seed") == 0) {
      if (!readSeed(value, options.seed)) {
        say(message, size, "--seed '%s' is not a whole number from 0 to 4294967295", value);
        return ParseResult::kError;
      }
    } else if (std::strcmp(opt, "--seconds") == 0) {
      if (value[0] == '-') {
        say(message, size, "--seconds '%s' is negative; the show starts at 0", value);
        return ParseResult::kError;
      }
      if (!parseSeconds(value, options.atMs, outOfRange)) {
        say(message, size,
            outOfRange ? "--seconds '%s' is outside 0..86400" : "--seconds '%s' is not a number of seconds", value);
        return ParseResult::kError;
      }
    } else if (std::strcmp(opt, "--size") == 0) {
      if (!parseSize(value, options.width, options.height, outOfRange)) {
        say(message, size,
            outOfRange ? "--size '%s' has a side outside 16..8192" : "--size '%s' is not WIDTHxHEIGHT", value);
        return ParseResult::kError;
      }
    } else if (std::strcmp(opt, "--as-seen-on") == 0) {
      if (!parseSize(value, options.seenOnWidth, options.seenOnHeight, outOfRange)) {
        say(message, size,
            outOfRange ? "--as-seen-on '%s' has a side outside 16..8192" : "--as-seen-on '%s' is not WIDTHxHEIGHT", value);
        return ParseResult::kError;
      }
    } else if (std::strcmp(opt, "--trail") == 0) {
      if (!parseWhole(value, options.trailFrames) || options.trailFrames < 1 || options.trailFrames > kMaxFrames) {
        say(message, size, "--trail '%s' is not a whole number from 1 to 99999", value);
        return ParseResult::kError;
      }
    } else if (std::strcmp(opt, "--frames") == 0) {
      if (!parseWhole(value, options.frames) || options.frames < 1 || options.frames > kMaxFrames) {
        say(message, size, "--frames '%s' is not a whole number from 1 to 99999", value);
        return ParseResult::kError;
      }
    } else {
      if (!endsWithPng(value)) {
        say(message, size, "--output '%s' does not name a .png file", value);
        return ParseResult::kError;
      }
      options.output = value;
    }
  }
  if (options.output == nullptr) {
    say(message, size, "%s", "no --output FILE.png given");
    return ParseResult::kError;
  }
  return ParseResult::kRun;
}
