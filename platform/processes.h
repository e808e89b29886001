#pragma once
// Child processes, for a Linux program that runs one show per screen, each
// in a process of its own (quillora-wayland: the show's stores hold one
// picture of one size, so two screens need two processes). Children are
// copies of this process, started, waited for and ended together from here;
// the caller never calls the OS itself. Linux only (linux_processes.cpp),
// on the real clock or the virtual one alike: nothing here reads the clock.

#include <cstdint>

inline constexpr int kMostChildren = 64;  // children running at once

// Starts a copy of this process (fork) that calls run(argument) and exits
// with what it returns. The copy ends on SIGTERM, SIGINT and SIGHUP as
// platformEndOnTerminationSignals has it, and gets SIGTERM when this process
// ends, however it ends. False, with nothing started, when the OS cannot make
// the process or kMostChildren are running; else child is its id.
bool platformStartChild(int (*run)(uint32_t argument), uint32_t argument, int& child);

// From now on SIGTERM, SIGINT and SIGHUP end every child (SIGTERM, each
// waited for) and then this process, with status 0: for the parent, the
// host's request to end is the show's normal end.
void platformEndWithChildrenOnTerminationSignals();

// A child that has ended and not been reported yet: true, with its id and
// how it ended (its exit status, or 128 + the signal that ended it). False
// when no child has ended since the last call.
bool platformEndedChild(int& child, int& status);

// Ends one child (SIGTERM), or every child still running, and waits until
// it, or each, has gone. Neither is reported by platformEndedChild.
void platformEndChild(int child);
void platformEndChildren();

// Blocks until descriptor fd has something to read (true), or a child has
// ended, a signal arrived or timeoutMs milliseconds passed (false). A
// timeout of -1 waits without limit; 0 only looks.
bool platformWaitForInput(int fd, int timeoutMs);

// Closes a descriptor handed over that the program has no use for (the
// keymap a Wayland compositor sends with the keyboard).
void platformCloseDescriptor(int fd);
