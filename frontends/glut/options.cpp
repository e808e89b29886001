#include "frontends/glut/options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontends/glut/options_internal.h"
#include "quillora_version.h"
#include "show/show.h"

static bool setFrameRate(const char*, QuilloraOptions& options) {
  options.frameRate = true;
  return true;
}

static bool setSeed(const char* value, QuilloraOptions& options) {
  options.seedGiven = readSeed(value, options.seed);
  return options.seedGiven;
}

const OptionRow kQuilloraOptionRows[] = {
    {"--fps", nullptr, nullptr,
     "show the frame rate small in the bottom-left corner, and once a\nsecond on stderr: frames a second, the CPU "
     "time of a frame,\nthe renderer and its threads",
     ParseResult::kRun, setFrameRate, nullptr},
    {"--seed", nullptr, "N", "the show of seed N (0..4294967295) rather than of the current\ntime: the same seed "
     "shows the same shapes and flight",
     ParseResult::kRun, setSeed, "a whole number from 0 to 4294967295"},
    {"--help", "-h", nullptr, "show this text", ParseResult::kHelp, nullptr, nullptr},
    {"--version", nullptr, nullptr, "show the version", ParseResult::kVersion, nullptr, nullptr},
};
const int kQuilloraOptionRowCount = sizeof kQuilloraOptionRows / sizeof kQuilloraOptionRows[0];
static_assert(kQuilloraOptionRowCount <= kMaxOptionRows);

static const char kQuilloraDescription[] =
    "The Quillora screensaver, full screen on the X display named by DISPLAY,\n"
    "ended by any key, click or pointer movement once it has started, and at\n"
    "once by SIGTERM, SIGINT or SIGHUP. Screensaver hosts (xss-lock, xautolock,\n"
    "a desktop's autostart) run it with no arguments. Where the display's\n"
    "OpenGL is drawn on the CPU (llvmpipe, softpipe, swrast) it draws with its\n"
    "own CPU renderer; QUILLORA_RENDERER=gl or software chooses either.\n";

static const char kQuilloraExitStatus[] =
    "Exit status: 0 ended by input or by its window's destruction, or this text\n"
    "or the version shown; 1 no display or no usable OpenGL, or this text or the\n"
    "version that cannot be written; 2 bad arguments.\n";

const ProgramText kQuilloraText = {"quillora", kQuilloraDescription, kQuilloraExitStatus};

// The option's column in --help: its spellings and its value's name.
constexpr int kOptionColumn = 14;

static void say(char* message, int size, const char* format, const char* a, const char* b = "", const char* c = "") {
  std::snprintf(message, static_cast<size_t>(size), format, a, b, c);
}

static int findRow(const OptionRow* rows, int rowCount, const char* arg) {
  for (int r = 0; r < rowCount; ++r)
    if (std::strcmp(arg, rows[r].name) == 0 || (rows[r].alias != nullptr && std::strcmp(arg, rows[r].alias) == 0))
      return r;
  return -1;
}

ParseResult parseOptionRows(const char* program, const OptionRow* rows, int rowCount, int argc, char** argv,
                            QuilloraOptions& options, char* message, int size) {
  unsigned long given = 0;  // bit r: row r was given
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    int r = findRow(rows, rowCount, arg);
    if (r < 0) {
      say(message, size, arg[0] == '-' && arg[1] != '\0' ? "unknown option '%s'" : "unexpected argument '%s'", arg);
      return ParseResult::kError;
    }
    const OptionRow& row = rows[r];
    if (row.action == ParseResult::kHelp) return ParseResult::kHelp;
    if (row.action == ParseResult::kVersion) {
      std::snprintf(message, static_cast<size_t>(size), "%s %s\n%s", program, kQuilloraVersion, kQuilloraCopyright);
      return ParseResult::kVersion;
    }
    if ((given >> r & 1u) != 0) {
      say(message, size, "%s given twice", row.name);
      return ParseResult::kError;
    }
    given |= 1ul << r;
    const char* value = nullptr;
    if (row.valueName != nullptr) {
      // "--seed --fps" is a forgotten value, not a value "--fps".
      if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
        say(message, size, "%s needs a value", row.name);
        return ParseResult::kError;
      }
      value = argv[++i];
    }
    if (!row.set(value, options)) {
      say(message, size, "%s '%s' is not %s", row.name, value != nullptr ? value : "", row.wants);
      return ParseResult::kError;
    }
  }
  return ParseResult::kRun;
}

// "  --seed N      seed of the show": the option's spellings in their
// column, its description beside them (below them when they fill the
// column), each further line of the description under the first.
static void writeRow(const OptionRow& row, std::FILE* out) {
  char spelling[64];
  std::snprintf(spelling, sizeof spelling, "%s%s%s%s%s", row.name, row.alias != nullptr ? ", " : "",
                row.alias != nullptr ? row.alias : "", row.valueName != nullptr ? " " : "",
                row.valueName != nullptr ? row.valueName : "");
  int width = static_cast<int>(std::strlen(spelling));
  if (width < kOptionColumn) std::fprintf(out, "  %-*s ", kOptionColumn, spelling);
  else std::fprintf(out, "  %s\n%*s", spelling, kOptionColumn + 3, "");
  for (const char* c = row.help; *c != '\0'; ++c) {
    std::fputc(*c, out);
    if (*c == '\n') std::fprintf(out, "%*s", kOptionColumn + 3, "");
  }
  std::fputc('\n', out);
}

void writeUsage(const ProgramText& program, const OptionRow* rows, int rowCount, std::FILE* out) {
  std::fprintf(out, "usage: %s", program.name);
  for (int r = 0; r < rowCount; ++r)
    std::fprintf(out, " [%s%s%s]", rows[r].name, rows[r].valueName != nullptr ? " " : "",
                 rows[r].valueName != nullptr ? rows[r].valueName : "");
  std::fputs("\n\n", out);
  std::fputs(program.description, out);
  std::fputc('\n', out);
  for (int r = 0; r < rowCount; ++r) writeRow(rows[r], out);
  std::fputc('\n', out);
  std::fputs(program.exitStatus, out);
}

// What was written to stdout, flushed. A write that fails (stdout a full
// disk, /dev/full) is the program's failure, said on stderr: status 1.
static int finishOutput(const char* program) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(errno));
  return 1;
}

bool answerCommandLine(const ProgramText& program, int argc, char** argv, QuilloraOptions& options, int& status) {
  char message[256];
  switch (parseOptionRows(program.name, kQuilloraOptionRows, kQuilloraOptionRowCount, argc, argv, options, message,
                          sizeof message)) {
    case ParseResult::kRun:
      return false;
    case ParseResult::kHelp:
      writeUsage(program, kQuilloraOptionRows, kQuilloraOptionRowCount, stdout);
      status = finishOutput(program.name);
      return true;
    case ParseResult::kVersion:
      std::fputs(message, stdout);
      std::fputc('\n', stdout);
      status = finishOutput(program.name);
      return true;
    case ParseResult::kError:
      std::fprintf(stderr, "%s: %s (see --help)\n", program.name, message);
      status = 2;
      return true;
  }
  return false;
}
