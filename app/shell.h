#pragma once
// The application shell: start-up, the window, the input handlers that end
// the program, the projection, and the idle handler that turns wall-clock
// time into fixed simulation steps and frames.
// Owns exitArmed, stepCount and smoothedFrameTime (app/state.h) and the
// stores below. Runs on the toolkit's one thread.

#include <cstdint>

inline constexpr char kWindowTitle[] = "Quillora screensaver v0.1 - Pellworth";
inline constexpr int kWindowWidth = 1280;    // first size, before the full-screen switch
inline constexpr int kWindowHeight = 720;
inline constexpr float kPointSize = 6.0f;    // pixels per point
inline constexpr uint32_t kFrameSleepMs = 16; // rest after every drawn frame
// Longest gap one idle call catches up. A suspend or a clock jump would
// otherwise mean millions of owed steps; anything beyond this is dropped.
inline constexpr uint32_t kMaxCatchUpMs = 10000;

// Input (app/input.cpp).
extern int lastMouseX, lastMouseY;   // pointer position of the last motion report; (0, 0) before any
void onKeyboard(unsigned char key, int x, int y);
void onSpecialKey(int key, int x, int y);
void onMouseButton(int button, int state, int x, int y);
void onMouseMove(int x, int y);      // motion and passive motion

// Fixed GL state and projection (app/display.cpp).
void setFixedGlState();              // blending on, point size 6; nothing else is enabled
void onReshape(int width, int height);

// Frame clock (app/idle.cpp).
extern uint32_t lastTimeMs;          // millisecond clock at the previous idle call
extern float timeAccumulator;        // seconds of wall-clock time not yet turned into steps
extern int idleCalls;                // idle calls so far; stops counting once the exit is armed
void startClock();                   // accumulator 0, lastTimeMs = now; the last thing before the main loop
void onIdle();

// The toolkit window (app/window.cpp).
void openWindow();                   // glutInit, 1280×720 at (0, 0), double-buffered RGB, full screen
void registerHandlers();
void onDisplay();                    // nothing: every frame is drawn by onIdle
