// --version and --help of every program that has them, run as a user runs
// them: the version's two lines (the program and version, then the
// licence), the help's first words, and a stdout that cannot be written
// (/dev/full: every write fails with ENOSPC) giving status 1 and one line on
// stderr, never status 0 with nothing said. quillora.scr has neither
// option (its command line is Windows' own).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Ran {
  int status = -1;  // exit status, or -1 if it did not exit normally
  std::string out, err;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs program with one argument (none for nullptr), stdout into outPath (which may be a
// device), stderr into a file of its own, and no display.
Ran run(const char* program, const char* argument, const std::string& outPath) {
  std::string errPath = testing::TempDir() + "program-info-err-" + std::to_string(getpid());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0 && std::string(*e).rfind("WAYLAND_DISPLAY=", 0) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};  // a null argument: none
  Ran r;
  pid_t pid = -1;
  int status = 0;
  if (posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()) == 0 && waitpid(pid, &status, 0) == pid &&
      WIFEXITED(status))
    r.status = WEXITSTATUS(status);
  posix_spawn_file_actions_destroy(&actions);
  r.err = readFile(errPath);
  unlink(errPath.c_str());
  return r;
}

struct Program {
  const char* name;  // as it names itself
  const char* path;
};
const Program kPrograms[] = {
    {"quillora", QUILLORA_GLUT},
    {"quillora-still", QUILLORA_STILL},
    {"quillora-xscreensaver", QUILLORA_HACK},
    {"quillora-wayland", QUILLORA_WAYLAND},
};

TEST(ProgramInfo, VersionIsTheProgramItsVersionAndTheLicence) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    std::string out = testing::TempDir() + "program-info-out-" + std::to_string(getpid());
    Ran r = run(p.path, "--version", out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(out), std::string(p.name) + " " QUILLORA_VERSION "\n"
                             "Copyright 2026 the Quillora developers. Licensed under the MIT licence.\n");
    EXPECT_EQ(r.err, "");
    Ran help = run(p.path, "--help", out);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(readFile(out).rfind(std::string("usage: ") + p.name + " ", 0), 0u) << readFile(out);
    EXPECT_EQ(help.err, "");
    unlink(out.c_str());
  }
}

TEST(ProgramInfo, AStdoutThatCannotBeWrittenIsStatusOneAndOneLine) {
  for (const Program& p : kPrograms) {
    for (const char* option : {"--version", "--help"}) {
      SCOPED_TRACE(std::string(p.name) + " " + option);
      Ran r = run(p.path, option, "/dev/full");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string(p.name) + ": cannot write to standard output: No space left on device\n");
    }
  }
}

// What the screensavers do not know ends them before any display is looked
// for, with one line naming the argument and status 2; with no arguments at
// all each looks for its display, as the show it is.
TEST(ProgramInfo, TheScreensaversRefuseWhatTheyDoNotKnowInOneLine) {
  struct Case {
    const char* program;
    const char* argument;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {QUILLORA_GLUT, "--bogus", 2, "quillora: unknown option '--bogus' (see --help)\n"},
      {QUILLORA_GLUT, "-root", 2, "quillora: unknown option '-root' (see --help)\n"},
      {QUILLORA_GLUT, "picture", 2, "quillora: unexpected argument 'picture' (see --help)\n"},
      {QUILLORA_GLUT, nullptr, 1, "quillora: cannot open the X display (is DISPLAY set?)\n"},
      {QUILLORA_WAYLAND, "--bogus", 2, "quillora-wayland: unknown option '--bogus' (see --help)\n"},
      {QUILLORA_WAYLAND, "--seed", 2, "quillora-wayland: --seed needs a value (see --help)\n"},
      {QUILLORA_WAYLAND, nullptr, 1, "quillora-wayland: no Wayland display: WAYLAND_DISPLAY is not set\n"},
  };
  std::string out = testing::TempDir() + "program-info-out-" + std::to_string(getpid());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + (c.argument != nullptr ? c.argument : "(none)"));
    Ran r = run(c.program, c.argument, out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(readFile(out), "");
  }
  unlink(out.c_str());
}

}  // namespace
