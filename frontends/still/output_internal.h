#pragma once
// The output's read-back check, for tests.

#include <cstdint>

// Whether the PNG at path reads back with libpng, to its end (every chunk's
// checksum and the end chunk included), as the picture rgb (8-bit RGB, rows
// bottom-up, tightly packed) and nothing else.
bool fileHoldsPicture(const char* path, const uint8_t* rgb, int width, int height);
