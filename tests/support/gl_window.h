#pragma once
// A real GLUT window with a Mesa context for tests that draw. Needs a display
// (tests run under their own Xvfb). The window is made once per process.

#include <cstdint>
#include <vector>

// Opens (once) a size×size double-buffered RGB window, sets the show's fixed
// GL state and projection, and returns when the first map is done.
void openTestWindow(int size);

// Presents a frame in the test window (a buffer swap): what the tests hand
// to idleShow.
void presentTestWindow();

// The back buffer's pixels as R, G, B bytes, bottom row first.
std::vector<uint8_t> readBackBuffer(int width, int height);

// Clears the back buffer to a grey level (0..255).
void clearBackBuffer(int level);
