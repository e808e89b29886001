#include "frontends/windows/scr_arguments.h"


static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static const char* skipBlanks(const char* at) {
  while (*at != '\0' && isBlank(*at)) ++at;
  return at;
}

// Reads the word at `at` (up to the next blank or the end) as a decimal
// handle; false when it is empty, holds anything but digits, or needs more
// than 64 bits. Either way `at` moves past the word.
static bool readHandle(const char*& at, uint64_t& handle) {
  const char* start = at;
  bool digitsOnly = true;
  uint64_t value = 0;
  for (; *at != '\0' && !isBlank(*at); ++at) {
    uint64_t digit = static_cast<uint64_t>(*at - '0');
    if (*at < '0' || *at > '9' || value > (UINT64_MAX - digit) / 10) {
      digitsOnly = false;
      continue;
    }
    value = value * 10 + digit;
  }
  handle = value;
  return digitsOnly && at != start;
}

static ScrMode modeOfLetter(char letter) {
  switch (letter | 0x20) {  // ASCII lower case
    case 's': return ScrMode::kShow;
    case 'p': return ScrMode::kPreview;
    case 'c': return ScrMode::kConfigure;
    case 'a': return ScrMode::kPassword;
    default: return ScrMode::kUsage;
  }
}

ScrCommand parseScrCommandLine(const char* commandLine) {
  ScrCommand command;
  const char* at = skipBlanks(commandLine != nullptr ? commandLine : "");
  if (*at == '\0') {
    command.mode = ScrMode::kConfigure;
    return command;
  }
  const ScrCommand usage;
  if ((at[0] != '/' && at[0] != '-') || at[1] == '\0') return usage;
  ScrMode mode = modeOfLetter(at[1]);
  at += 2;
  if (mode == ScrMode::kUsage || (*at != '\0' && *at != ':' && !isBlank(*at))) return usage;
  // The handle: after a colon, or as the next word.
  bool colon = *at == ':';
  if (colon) ++at;
  at = skipBlanks(at);
  bool handleGiven = *at != '\0' || colon;
  if (handleGiven) {
    if (mode == ScrMode::kShow) return usage;
    bool readable = readHandle(at, command.window);
    if (*skipBlanks(at) != '\0') return usage;  // more words than one switch and its handle
    if (!readable && mode != ScrMode::kPreview) return usage;
    command.hasWindow = readable;
  }
  command.mode = mode;
  return command;
}
