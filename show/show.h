#pragma once
// The show: the one start-up, the idle step and the input rules that every
// front end drives. A front end makes the window and its GL context, calls
// startShow once, resizeShow whenever the drawable's size changes, idleShow
// whenever it has no events to handle, and asks pressEndsShow and
// motionEndsShow whether an input ends the show; it presents the frames and
// exits itself. No window system and no OS calls here: time and rest come
// through the platform layer (platform/platform.h), GL through render/.
// Owns exitArmed, stepCount and smoothedFrameTime (stores/stores.h), the
// frame clock and the last pointer position (show_internal.h).

#include <cstdint>

#include "render/render.h"  // MonitorArea

inline constexpr char kShowTitle[] = "Quillora screensaver v0.1 - Pellworth";
inline constexpr int kFirstWindowWidth = 1280;  // first size of a window of its own, before full screen
inline constexpr int kFirstWindowHeight = 720;

// Shows a frame that idleShow has drawn: a buffer swap, or whatever the
// front end's drawable needs.
using PresentFunction = void (*)();

// Start-up, on a current GL context: camera reset (its first attractor drawn
// before seeding, so the same on every run), the fixed GL state, the
// generator seeded with seed (the wall clock in seconds, for a screensaver),
// the world build, and the frame clock started last, so that the first idle
// call measures its time from the end of start-up.
void startShow(uint32_t seed);

// A seed as every program takes it on its command line (--seed N): a whole
// decimal number from 0 to 4294967295, digits only (leading zeros allowed).
// False, with seed unchanged, for anything else.
bool readSeed(const char* text, uint32_t& seed);

// startShow in two halves, for a front end that can make its window while
// the world is built: beginShow before the window and its context exist
// (camera reset, seed, the world build started on other threads), then
// finishShow on the current context (fixed GL state, the build waited for,
// the clock started). Nothing else of the show may be called in between.
void beginShow(uint32_t seed);
void finishShow();

// One idle call: wall-clock time into fixed 0.0166 s steps (camera, key ring,
// step count); when at least one step ran, the frame-time filter, one frame,
// present(), and a rest of 16 ms. Returns at once, having drawn nothing, when
// less than a step is owed. Arms the exit on the 26th call. True when a frame
// was drawn and presented.
bool idleShow(PresentFunction present);

// An idle call whose frame nobody will see, for reaching a late time
// quickly (quillora-still): clock, arming, steps, frame-time filter and rest
// exactly as idleShow, but no frame drawn or presented. drawnFromStep is a
// step count at or below the one at which frames will be drawn again: steps
// whose slice of a key no frame from there on can show leave it out, and
// every store is the same from there on as with idleShow. 0 computes every
// slice. It is also the idle call of a front end whose drawable cannot be
// seen (unmapped, covered, minimised): idleShowUndrawn(0) keeps the clock
// and the steps exactly as idleShow would, and draws nothing for nobody.
bool idleShowUndrawn(uint32_t drawnFromStep);

// The next frame starts from a picture of one level (0..255) in every channel
// instead of the one kept: for a caller that draws only the last frames
// before a time and starts them where old light has faded to.
void setShowPicture(uint8_t level);

// The drawable is now width × height pixels: viewport, projection, and the
// picture restarted from black. Camera and world are untouched.
void resizeShow(int width, int height);

// resizeShow for a drawable that spans count monitors (render.h's
// MonitorArea, in the drawable's pixels): each is given the whole show,
// centred on it at its own aspect. 0 monitors is resizeShow.
void resizeShowOnMonitors(int width, int height, const MonitorArea* monitors, int count);

// The frame rate, as XScreenSaver's hacks show theirs when asked (-fps):
// from now on the show counts its frames and, once a second, has a report
// of the second just past; drawn, its frames carry the frames a second in
// their bottom-left corner ("59.9 fps", render.h's setOverlayText), from the
// first report on. A front end that shows the rate itself (the page) asks
// for the report only.
enum class FrameRateShown { kReportOnly, kDrawn };
void showFrameRate(FrameRateShown shown);
struct FrameRateReport {
  double framesPerSecond;  // frames presented in the second just past
  double cpuMsPerFrame;    // the process's CPU time in it, every thread's, per frame (0 where unknown)
  Drawer drawer;           // who drew them
  int threads;             // the CPU drawer's threads, or 0 for GL
};
// True once a second while the frame rate is counted, with that second's
// report; the front end prints it where it has a terminal.
bool takeFrameRateReport(FrameRateReport& report);
// One line of a report, as the programs print it on stderr:
// "59.9 frames/s, 6.2 ms of CPU a frame, software renderer on 2 threads".
void describeFrameRate(const FrameRateReport& report, char* line, int size);
// takeFrameRateReport and describeFrameRate in one: true, with the line,
// once a second.
bool takeFrameRateLine(char* line, int size);

// Input rules. A key, special key or button press or release ends the show
// once it is armed; a pointer report ends it once armed if it moved from the
// last position seen (every report is remembered, before arming too; the
// position is (0, 0) before any). Nothing else about the event matters.
bool pressEndsShow();
bool motionEndsShow(int x, int y);

// The input rules start again, for a front end whose show becomes a
// screensaver only later (the web page, on entering full screen): input ends
// it again only once kArmingIdleCalls more idle calls have passed. The last
// pointer position seen stays the reference.
void disarmShow();
