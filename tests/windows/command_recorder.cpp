// command_recorder: stands in for a program another one starts (the
// installer's finish page starts control.exe): writes the command line it
// was started with, as Windows gives it, into the file that the environment
// variable QUILLORA_RECORD_TO names, and ends with status 0.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main() {
  const char* to = std::getenv("QUILLORA_RECORD_TO");
  if (to == nullptr) return 1;
  std::FILE* out = std::fopen(to, "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%s\n", GetCommandLineA());
  return std::fclose(out) == 0 ? 0 : 1;
}
