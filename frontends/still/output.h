#pragma once
// PNG files that appear whole or not at all: each is written as the
// platform's partial file (a private name in the destination's directory)
// and renamed over the destination once complete. At most one file is in
// progress at a time.

#include <cstdint>

// Creates the partial file for path. Also the early check that the
// destination can be written.
bool beginOutput(const char* path, char* message, int messageSize);

// Writes rgb (8-bit RGB, rows bottom-up, tightly packed) as the PNG of the
// file begun for path, and renames it into place. On failure the temporary
// file is removed.
bool finishOutput(const char* path, const uint8_t* rgb, int width, int height, char* message, int messageSize);

// Removes the file in progress, if any.
void abandonOutput();

// name = base with "-NNNNN" inserted before its four-character extension.
// nameSize must be at least strlen(base) + 7.
void numberedName(const char* base, int number, char* name, int nameSize);

// From now on, however the process ends (any signal that ends it, but
// SIGKILL; exit), the file in progress is removed first, and a signal ends
// the process as it otherwise would. Once, first thing in a run.
void removeOutputOnSignals();
