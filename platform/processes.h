#pragma once
// Child processes, for a Linux program that runs one show per screen, each
// in a process of its own (quillora-wayland: the show's stores hold one
// picture of one size, so two screens need two processes). Children are
// copies of this process, started, waited for and ended together from here;
// the caller never calls the OS itself. Also the memory such a program
// shares with its compositor for the pictures it shows. Linux only
// (linux_processes.cpp), on the real clock or the virtual one alike: what
// reads time here reads the real monotonic clock, whatever clock the show
// runs on.

#include <cstddef>
#include <cstdint>

inline constexpr int kMostChildren = 64;  // children running at once

// Starts a copy of this process (fork) that calls run(argument) and exits
// with what it returns. The copy ends on SIGTERM, SIGINT and SIGHUP as
// platformEndOnTerminationSignals has it, and gets SIGTERM when this process
// ends, however it ends. False, with nothing started, when the OS cannot make
// the process or kMostChildren are running; else child is its id.
bool platformStartChild(int (*run)(uint32_t argument), uint32_t argument, int& child);

// From now on SIGTERM, SIGINT and SIGHUP end every child (as
// platformEndChildren does) and then this process, with status 0: for the
// parent, the host's request to end is the show's normal end.
void platformEndWithChildrenOnTerminationSignals();

// How a child ended: with an exit status, or by a signal (killed, crashed,
// or asked to end by one of the termination signals).
struct ChildEnd {
  int child;
  int status;       // its exit status; -1 when a signal ended it
  int signal;       // the signal that ended it; 0 when it exited
  bool askedToEnd;  // that signal was SIGTERM, SIGINT or SIGHUP
};

// A child that has ended and not been reported yet: true, with how it
// ended. False when no child has ended since the last call.
bool platformEndedChild(ChildEnd& end);

// The name of a signal ("SIGKILL"), for messages; "an unknown signal" for
// a number the system does not name.
const char* platformSignalName(int signal);

// Ends one child, or every child still running: SIGTERM (and SIGCONT, so
// that a stopped one acts on it), then, for any that has not gone within
// kChildEndGraceMs, SIGKILL. Returns once each has gone, or at the latest
// kChildKillGraceMs after the SIGKILL (one stuck in the kernel is then left
// to init). Neither is reported by platformEndedChild.
inline constexpr int kChildEndGraceMs = 1500;
inline constexpr int kChildKillGraceMs = 1500;
void platformEndChild(int child);
void platformEndChildren();

// Nudges a running child (SIGUSR1), which sees it as platformWasNudged
// turning true once: the parent's word that the child is to take something
// back that another child had (quillora-wayland: the keyboard). The child
// wakes from platformWaitForInput for it.
void platformNudgeChild(int child);
bool platformWasNudged();

// Seconds of the real monotonic clock since some fixed point, for counting
// how often a child has ended within a span of time; wraps at 2^32.
uint32_t platformProcessSeconds();

// Blocks until descriptor fd has something to read (true), or a child has
// ended, a signal arrived or timeoutMs milliseconds passed (false). A
// timeout of -1 waits without limit; 0 only looks.
bool platformWaitForInput(int fd, int timeoutMs);

// Closes a descriptor handed over that the program has no use for (the
// keymap a Wayland compositor sends with the keyboard).
void platformCloseDescriptor(int fd);

// Memory another process can map too, named by a descriptor passed to it
// (a Wayland compositor's wl_shm pool): size bytes of zeros, mapped here
// for reading and writing. It cannot be shrunk under the other process.
struct SharedMemory {
  uint8_t* bytes;  // null: none
  size_t size;
  int fd;          // -1: none
};
// False, with memory left as none, when the system cannot give it.
bool platformMakeSharedMemory(size_t size, SharedMemory& memory);
// Unmapped here and its descriptor closed (nothing for none); a mapping the
// other process made stays as it was. Leaves memory as none.
void platformFreeSharedMemory(SharedMemory& memory);
