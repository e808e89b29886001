#pragma once
// The calls the show and its programs need from the operating system, and
// nothing else. One implementation file per OS (linux.cpp); virtual.cpp is a
// stand-in with a clock that only its caller moves, for the offscreen tool
// and the tests.

#include <cstdint>

uint32_t platformMilliseconds();  // monotonic clock in ms; wraps at 2^32, so take differences unsigned
void platformSleep(uint32_t ms);  // block the thread for at least ms milliseconds
uint32_t platformWallSeconds();   // wall-clock time in whole seconds, for the seed
// For a program that a host ends by signal: from now on a request to terminate
// (SIGTERM, SIGINT, SIGHUP) ends the process at once, wherever it is, even if
// the parent handed those signals down ignored or blocked.
void platformEndOnTerminationSignals();
// Descriptors 0, 1 and 2 open, onto the null device where they were closed,
// so that no file the program opens later takes their place. First thing in main.
void platformOpenStandardStreams();
