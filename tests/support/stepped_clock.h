#pragma once
// The clock that quillora-still keeps, for the test builds' stepped
// platforms (tests/support, tests/windows, tests/web: one per system, each
// with its own way of being told the frame count and of saying it is done).
//   - The millisecond clock reads 0 at start-up. Frame n is due at
//     floor(n × 1000 / 60) ms; each idle call reads the clock one millisecond
//     later than the one before until a frame is drawn (its rest is the only
//     sleep), and the next reading is the next frame's due time.
//   - Once frameLimit frames are drawn the clock stops at its last reading:
//     no step is due ever again, and the last frame stays as it is.

#include <cstdint>

// The next reading of the clock.
uint32_t readSteppedClock(uint64_t frameLimit);

// Whether the clock has stopped (a caller may rest between readings then).
bool steppedClockStopped(uint64_t frameLimit);

// A frame was drawn (the show's rest after it): the next reading is the next
// frame's due time. Returns the frames drawn so far.
uint64_t countSteppedFrame();
