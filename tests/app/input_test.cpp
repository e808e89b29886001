// The exit rule: once armed, any key, button or real pointer movement ends
// the process with status 0; before that, nothing does.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/shell.h"
#include "app/state.h"

static void arm() { exitArmed = true; }

// Runs the handler calls in a child; it ends with 7 if none of them exited.
#define EXPECT_KEEPS_RUNNING(calls) EXPECT_EXIT({ calls; std::exit(7); }, ::testing::ExitedWithCode(7), "")
#define EXPECT_ENDS_WITH_0(calls) EXPECT_EXIT({ calls; std::exit(7); }, ::testing::ExitedWithCode(0), "")

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    exitArmed = false;
    lastMouseX = 0;
    lastMouseY = 0;
  }
};

TEST_F(InputTest, NothingEndsTheProgramBeforeArming) {
  EXPECT_KEEPS_RUNNING({
    onKeyboard('q', 10, 10);
    onKeyboard(27, 0, 0);
    onSpecialKey(1 /* F1 */, 0, 0);
    onSpecialKey(100 /* left arrow */, 0, 0);
    onMouseButton(0, 0, 5, 5);
    onMouseButton(0, 1, 5, 5);
    onMouseMove(300, 200);
    onMouseMove(301, 200);
  });
}

TEST_F(InputTest, EveryHandlerEndsTheProgramOnceArmed) {
  EXPECT_ENDS_WITH_0({ arm(); onKeyboard('a', 0, 0); });
  EXPECT_ENDS_WITH_0({ arm(); onSpecialKey(1, 0, 0); });
  EXPECT_ENDS_WITH_0({ arm(); onMouseButton(2, 0, 0, 0); });  // a press
  EXPECT_ENDS_WITH_0({ arm(); onMouseButton(0, 1, 0, 0); });  // a release
  EXPECT_ENDS_WITH_0({ arm(); onMouseMove(1, 0); });
}

TEST_F(InputTest, FirstReportAtTheOriginAfterArmingIsNoMovement) {
  EXPECT_KEEPS_RUNNING({ arm(); onMouseMove(0, 0); onMouseMove(0, 0); });
}

TEST_F(InputTest, PositionsSeenBeforeArmingAreTheReference) {
  EXPECT_KEEPS_RUNNING({ onMouseMove(640, 360); arm(); onMouseMove(640, 360); });
  EXPECT_ENDS_WITH_0({ onMouseMove(640, 360); arm(); onMouseMove(641, 360); });
  EXPECT_ENDS_WITH_0({ onMouseMove(640, 360); arm(); onMouseMove(640, 359); });
}
