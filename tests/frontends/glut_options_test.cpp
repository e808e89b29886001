// quillora's table of options, with a row taking a value as the show's own
// options will: what it takes, what it refuses and how --help lists it.
// (quillora's own --help, --version and refusals, run as a user runs them:
// program_info_test.cpp.)

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontends/glut/options_internal.h"

namespace {

long takenSeed = -1;
bool takenSwitch = false;

bool setSeed(const char* value, QuilloraOptions&) {
  char* end = nullptr;
  long seed = std::strtol(value, &end, 10);
  if (*value < '0' || *value > '9' || *end != '\0') return false;
  takenSeed = seed;
  return true;
}
bool setSwitch(const char*, QuilloraOptions&) { return takenSwitch = true; }

const OptionRow kRows[] = {
    {"--seed", nullptr, "N", "seed of the show\n(default: the time)", ParseResult::kRun, setSeed, "a whole number"},
    {"--counting-frames", nullptr, nullptr, "say the frame rate", ParseResult::kRun, setSwitch, nullptr},
    {"--help", "-h", nullptr, "show this text", ParseResult::kHelp, nullptr, nullptr},
    {"--version", nullptr, nullptr, "show the version", ParseResult::kVersion, nullptr, nullptr},
};
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];

struct Parsed {
  ParseResult result;
  std::string message;
};

Parsed parse(std::vector<std::string> args) {
  takenSeed = -1;
  takenSwitch = false;
  args.insert(args.begin(), "quillora");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  QuilloraOptions options;
  char message[256] = "";
  ParseResult result =
      parseOptionRows("quillora", kRows, kRowCount, static_cast<int>(args.size()), argv.data(), options, message,
                      sizeof message);
  return {result, message};
}

TEST(QuilloraOptions, ARowsValueAndSwitchAreTaken) {
  EXPECT_EQ(parse({}).result, ParseResult::kRun);
  EXPECT_EQ(takenSeed, -1);
  EXPECT_EQ(parse({"--seed", "42", "--counting-frames"}).result, ParseResult::kRun);
  EXPECT_EQ(takenSeed, 42);
  EXPECT_TRUE(takenSwitch);
  EXPECT_EQ(parse({"--seed", "7", "-h"}).result, ParseResult::kHelp);
  Parsed version = parse({"--version", "--bogus"});
  EXPECT_EQ(version.result, ParseResult::kVersion);
  EXPECT_EQ(version.message.rfind("quillora ", 0), 0u) << version.message;
}

TEST(QuilloraOptions, BadArgumentsAreNamedInOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"picture"}, "unexpected argument 'picture'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--help=yes"}, "unknown option '--help=yes'"},
      {{"--seed"}, "--seed needs a value"},
      {{"--seed", "--counting-frames"}, "--seed needs a value"},
      {{"--seed", "soon"}, "--seed 'soon' is not a whole number"},
      {{"--seed", "1", "--seed", "2"}, "--seed given twice"},
      {{"--counting-frames", "--counting-frames"}, "--counting-frames given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result, ParseResult::kError);
    EXPECT_EQ(p.message, c.message);
  }
}

TEST(QuilloraOptions, HelpListsEveryRowInItsColumn) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  writeUsage(kQuilloraText, kRows, kRowCount, out);
  std::fclose(out);
  std::string help(text, size);
  std::free(text);
  EXPECT_EQ(help.rfind("usage: quillora [--seed N] [--counting-frames] [--help] [--version]\n\n", 0), 0u) << help;
  // Descriptions start in the 18th column; a spelling that fills the
  // column puts its description on the next line.
  EXPECT_NE(help.find("\n  --seed N       seed of the show\n"
                      "                 (default: the time)\n"
                      "  --counting-frames\n"
                      "                 say the frame rate\n"
                      "  --help, -h     show this text\n"
                      "  --version      show the version\n\n"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("\nExit status: "), std::string::npos) << help;
}

}  // namespace
