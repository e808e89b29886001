// The Linux platform layer itself: its sleep rests for the time asked, on the
// monotonic clock, without spending the processor (a rest that returns
// early turns every frame's 16 ms into a busy loop, which costs power and
// shows in no picture), also when signals cut it short; its millisecond
// clock follows the monotonic clock.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <cstdint>

#include "platform/platform.h"

namespace {

double secondsOf(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Rest {
  double wall;  // monotonic seconds the call took
  double cpu;   // processor seconds this thread spent in it
};

Rest timedSleep(uint32_t ms) {
  double wall = secondsOf(CLOCK_MONOTONIC), cpu = secondsOf(CLOCK_THREAD_CPUTIME_ID);
  platformSleep(ms);
  return {secondsOf(CLOCK_MONOTONIC) - wall, secondsOf(CLOCK_THREAD_CPUTIME_ID) - cpu};
}

TEST(PlatformSleep, RestsAtLeastTheTimeAskedWithoutSpendingTheProcessor) {
  for (uint32_t ms : {1u, 16u, 50u, 250u}) {
    SCOPED_TRACE(ms);
    Rest r = timedSleep(ms);
    EXPECT_GE(r.wall, ms * 1e-3);
    // A sleeping thread costs microseconds; a spinning one the whole rest.
    EXPECT_LT(r.cpu, 0.2 * ms * 1e-3 + 0.002) << "spent " << r.cpu << " s of processor in " << r.wall << " s";
  }
  Rest none = timedSleep(0);
  EXPECT_LT(none.wall, 0.05);
}

volatile sig_atomic_t alarms = 0;
void onAlarm(int) { alarms = alarms + 1; }

TEST(PlatformSleep, SignalsDoNotCutTheRestShort) {
  struct sigaction action = {};
  action.sa_handler = onAlarm;  // no SA_RESTART: nanosleep returns EINTR
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &action, nullptr), 0);
  itimerval every5ms = {{0, 5000}, {0, 5000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every5ms, nullptr), 0);
  Rest r = timedSleep(100);
  itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  EXPECT_GT(alarms, 5) << "the signals did arrive during the rest";
  EXPECT_GE(r.wall, 0.1);
  EXPECT_LT(r.cpu, 0.03);
}

TEST(PlatformClock, MillisecondsFollowTheMonotonicClock) {
  double start = secondsOf(CLOCK_MONOTONIC);
  uint32_t first = platformMilliseconds();
  platformSleep(120);
  uint32_t second = platformMilliseconds();
  double took = secondsOf(CLOCK_MONOTONIC) - start;
  uint32_t ms = second - first;  // unsigned: right across the wrap too
  EXPECT_GE(ms, 119u);
  EXPECT_LE(ms, static_cast<uint32_t>(took * 1000.0) + 1u);
}

}  // namespace
