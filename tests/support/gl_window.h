#pragma once
// A real GLUT window with a Mesa context for tests that draw. Needs a display
// (tests run under their own Xvfb). The window is made once per process.

#include <cstdint>
#include <vector>

// Supplies presentFrame (a buffer swap). Opens (once) a size×size double-buffered RGB window, sets the program's
// fixed GL state and projection, and returns when the first map is done.
void openTestWindow(int size);

// The back buffer's pixels as R, G, B bytes, bottom row first.
std::vector<uint8_t> readBackBuffer(int width, int height);

// Clears the back buffer to a grey level (0..255).
void clearBackBuffer(int level);
