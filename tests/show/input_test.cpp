// The input rules: once armed, any press or real pointer movement ends the
// show; before that, nothing does. (That the GLUT program exits with status 0
// when they say so is checked on the real program, end to end.)

#include <gtest/gtest.h>

#include "show/show.h"
#include "show/show_internal.h"
#include "stores/stores.h"

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exitArmed = false;
    lastMouseX = 0;
    lastMouseY = 0;
  }
};

TEST_F(InputTest, NothingEndsTheShowBeforeArming) {
  EXPECT_FALSE(pressEndsShow());
  EXPECT_FALSE(motionEndsShow(300, 200));
  EXPECT_FALSE(motionEndsShow(301, 200));
  EXPECT_FALSE(motionEndsShow(0, 0));
}

TEST_F(InputTest, APressOrAMoveEndsTheShowOnceArmed) {
  exitArmed = true;
  EXPECT_TRUE(pressEndsShow());
  EXPECT_TRUE(motionEndsShow(1, 0));
  EXPECT_TRUE(motionEndsShow(0, 1));
}

TEST_F(InputTest, FirstReportAtTheOriginAfterArmingIsNoMovement) {
  exitArmed = true;
  EXPECT_FALSE(motionEndsShow(0, 0));
  EXPECT_FALSE(motionEndsShow(0, 0));
}

TEST_F(InputTest, PositionsSeenBeforeArmingAreTheReference) {
  struct Case {
    int x, y;
    bool ends;
  } cases[] = {{640, 360, false}, {641, 360, true}, {640, 359, true}, {639, 361, true}};
  for (const Case& c : cases) {
    SetUp();
    EXPECT_FALSE(motionEndsShow(100, 100));
    EXPECT_FALSE(motionEndsShow(640, 360));  // the last report before arming counts
    exitArmed = true;
    EXPECT_EQ(motionEndsShow(c.x, c.y), c.ends) << c.x << "," << c.y;
  }
}

TEST_F(InputTest, DisarmingStartsTheRulesAgainAndKeepsTheLastPosition) {
  exitArmed = true;
  EXPECT_TRUE(motionEndsShow(200, 100));  // a show that goes on after input (the web page) sees it
  disarmShow();
  EXPECT_FALSE(pressEndsShow());
  EXPECT_FALSE(motionEndsShow(200, 100));
  exitArmed = true;
  EXPECT_FALSE(motionEndsShow(200, 100));  // where the pointer was when it ended the show: no movement
  EXPECT_TRUE(motionEndsShow(201, 100));
  EXPECT_TRUE(pressEndsShow());
}
