#include "frontends/windows/scr_arguments.h"

static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static const char* skipBlanks(const char* at, const char* end) {
  while (at != end && isBlank(*at)) ++at;
  return at;
}

// Reads the word at `at` (up to the next blank or end) as a decimal handle;
// false when it is empty, holds anything but digits, or needs more than 64
// bits. Either way `at` moves past the word.
static bool readHandle(const char*& at, const char* end, uint64_t& handle) {
  const char* start = at;
  bool digitsOnly = true;
  uint64_t value = 0;
  for (; at != end && !isBlank(*at); ++at) {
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

// Whether the word [from, to) is the frame rate's switch: /fps or -fps, in any case.
static bool isFrameRateSwitch(const char* from, const char* to) {
  if (to - from != 4 || (from[0] != '/' && from[0] != '-')) return false;
  return (from[1] | 0x20) == 'f' && (from[2] | 0x20) == 'p' && (from[3] | 0x20) == 's';
}

// The end of the line without the frame rate's switch, where it is the last
// of more than one word; frameRate says whether it was.
static const char* endBeforeFrameRate(const char* line, const char* end, bool& frameRate) {
  const char* wordEnd = end;
  while (wordEnd != line && isBlank(wordEnd[-1])) --wordEnd;
  const char* wordStart = wordEnd;
  while (wordStart != line && !isBlank(wordStart[-1])) --wordStart;
  frameRate = wordStart != line && isFrameRateSwitch(wordStart, wordEnd);
  return frameRate ? wordStart : end;
}

ScrCommand parseScrCommandLine(const char* commandLine) {
  ScrCommand command;
  const char* line = commandLine != nullptr ? commandLine : "";
  const char* end = line;
  while (*end != '\0') ++end;
  const char* at = skipBlanks(line, end);
  if (at == end) {
    command.mode = ScrMode::kConfigure;
    return command;
  }
  const ScrCommand usage;
  bool frameRate = false;
  end = endBeforeFrameRate(at, end, frameRate);
  if ((at[0] != '/' && at[0] != '-') || end - at < 2) return usage;
  ScrMode mode = modeOfLetter(at[1]);
  at += 2;
  if (mode == ScrMode::kUsage || (at != end && *at != ':' && !isBlank(*at))) return usage;
  // The frame rate is shown only by a show.
  if (frameRate && mode != ScrMode::kShow && mode != ScrMode::kPreview) return usage;
  // The handle: after a colon, or as the next word.
  bool colon = at != end && *at == ':';
  if (colon) ++at;
  at = skipBlanks(at, end);
  bool handleGiven = at != end || colon;
  if (handleGiven) {
    if (mode == ScrMode::kShow) return usage;
    bool readable = readHandle(at, end, command.window);
    if (skipBlanks(at, end) != end) return usage;  // more words than one switch and its handle
    if (!readable && mode != ScrMode::kPreview) return usage;
    command.hasWindow = readable;
  }
  command.mode = mode;
  command.frameRate = frameRate;
  return command;
}
