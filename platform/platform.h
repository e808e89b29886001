#pragma once
// The calls the show and its programs need from the operating system, and
// nothing else. One implementation file per OS (linux.cpp); virtual.cpp is a
// stand-in with a clock that only its caller moves, for the offscreen tool
// and the tests.

#include <cstdint>
#include <cstdio>

uint32_t platformMilliseconds();  // monotonic clock in ms; wraps at 2^32, so take differences unsigned
void platformSleep(uint32_t ms);  // block the thread for at least ms milliseconds
uint32_t platformWallSeconds();   // wall-clock time in whole seconds, for the seed
// CPU time the whole process has used, all its threads, in microseconds (0
// where the system says nothing of it: the page), for the frame rate's report.
uint64_t platformCpuMicroseconds();
// The processors this process may run on (its affinity, not the machine's
// count: a container or `taskset` may give it fewer), at least 1.
int platformProcessorCount();
// For a program that a host ends by signal: from now on a request to terminate
// (SIGTERM, SIGINT, SIGHUP) ends the process at once, wherever it is, even if
// the parent handed those signals down ignored or blocked.
void platformEndOnTerminationSignals();
// Descriptors 0, 1 and 2 open, onto the null device where they were closed,
// so that no file the program opens later takes their place. First thing in main.
void platformOpenStandardStreams();
// A file that appears whole or not at all (Linux, linux_files.cpp; one at a
// time). It is written under a private name, `.quillora-partial-XXXXXX`
// beside its destination, and renamed over the destination once whole.
// Opens it for writing, or returns nullptr with errno set (EISDIR when the
// destination is a directory).
FILE* platformOpenPartialFile(const char* destination);
const char* platformPartialFilePath();  // its name, to read it back before keeping it
// Renames it over the destination; on failure removes it and returns false with errno set.
bool platformKeepPartialFile(const char* destination);
void platformRemovePartialFile();  // if there is one; its stream must be closed first
// Once, at start: from then on however the process ends
// (a signal that would end it, whatever thread takes it; exit), the partial
// file is removed first, and a signal ends the process as it would have. A
// signal handed down ignored stays ignored. Only SIGKILL cannot be caught.
void platformRemovePartialFileOnEnding();
