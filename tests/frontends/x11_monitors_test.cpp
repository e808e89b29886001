// Which of the monitors an X server lists get a show of their own
// (frontends/x11/monitors_internal.h's onePerPlace): one for each place on
// the glass. The cases are the layouts servers list: RandR's own monitor of
// an output beside the ones `xrandr --setmonitor` adds, mirrored outputs of
// different sizes, Xinerama's clones listed once per output.

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/x11/monitors_internal.h"

namespace {

struct Case {
  const char* name;
  std::vector<RootRect> listed;
  std::vector<RootRect> kept;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OnePerPlaceTest : public ::testing::TestWithParam<Case> {};

std::string describe(const std::vector<RootRect>& rects) {
  std::ostringstream text;
  for (const RootRect& r : rects) text << " " << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
  return rects.empty() ? " none" : text.str();
}

TEST_P(OnePerPlaceTest, KeepsOneMonitorForEachPlace) {
  const Case& c = GetParam();
  std::vector<RootRect> monitors = c.listed;
  int kept = onePerPlace(monitors.data(), static_cast<int>(monitors.size()));
  monitors.resize(static_cast<size_t>(kept));
  EXPECT_EQ(describe(monitors), describe(c.kept));
}

const RootRect screen = {0, 0, 1280, 480}, left = {0, 0, 640, 480}, right = {640, 0, 640, 480};
const RootRect panel = {0, 0, 1920, 1080}, projector = {0, 0, 1024, 768};

INSTANTIATE_TEST_SUITE_P(
    Layouts, OnePerPlaceTest,
    ::testing::Values(
        // --setmonitor cut the screen in two: its halves, not the screen.
        Case{"ServerMonitorCutInTwo", {screen, left, right}, {left, right}},
        Case{"ServerMonitorListedLast", {left, right, screen}, {left, right}},
        // The halves overlap by 120 pixels: together they still cover it,
        // and each keeps its show.
        Case{"CutIntoOverlappingParts", {screen, {0, 0, 700, 480}, {580, 0, 700, 480}}, {{0, 0, 700, 480}, {580, 0, 700, 480}}},
        // A gap of 40 pixels between them: a place only the screen shows.
        Case{"PartsLeaveAGap", {screen, left, {680, 0, 600, 480}}, {screen}},
        // The left part is half as high: the strip below it is the screen's.
        Case{"PartsLeaveAStripBelow", {screen, {0, 0, 640, 240}, right}, {screen}},
        Case{"OneMonitorSetOnPartOfTheScreen", {screen, left}, {screen}},
        Case{"FourQuarters", {{0, 0, 1280, 960}, {0, 0, 640, 480}, {640, 0, 640, 480}, {0, 480, 640, 480}, {640, 480, 640, 480}},
             {{0, 0, 640, 480}, {640, 0, 640, 480}, {0, 480, 640, 480}, {640, 480, 640, 480}}},
        // Mirrored outputs of different sizes: the larger, in either order.
        Case{"MirroredProjector", {panel, projector}, {panel}},
        Case{"MirroredProjectorListedFirst", {projector, panel}, {panel}},
        Case{"MonitorWithinAnother", {{0, 0, 1280, 720}, {100, 100, 640, 480}}, {{0, 0, 1280, 720}}},
        Case{"TinyMonitorWithinAnother", {screen, {5, 5, 1, 1}}, {screen}},
        // The screen cut in two, and a smaller monitor within the left half.
        Case{"CutInTwoWithAMonitorInAHalf", {screen, left, {0, 0, 320, 240}, right}, {left, right}},
        Case{"ClonesListedOncePerOutput", {left, left, right}, {left, right}},
        Case{"SideBySide", {left, right}, {left, right}},
        // Projectors blended at their edges: both are places of their own.
        Case{"OverlappingInPart", {{0, 0, 1000, 600}, {900, 0, 1000, 600}}, {{0, 0, 1000, 600}, {900, 0, 1000, 600}}},
        Case{"NoPixels", {{0, 0, 0, 480}, {0, 0, 640, -1}, right}, {right}},
        // Far edges beyond 32 bits: no overflow into a containment.
        Case{"WildRectangles", {{INT_MAX - 10, 0, 100, 100}, {0, 0, 100, 100}}, {{INT_MAX - 10, 0, 100, 100}, {0, 0, 100, 100}}},
        Case{"NoneListed", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OnePerPlace, TheMostListedAllStay) {
  std::vector<RootRect> monitors;
  for (int i = 0; i < kMostListedMonitors; ++i) monitors.push_back({i * 10, 0, 10, 10});
  EXPECT_EQ(onePerPlace(monitors.data(), kMostListedMonitors), kMostListedMonitors);
}

}  // namespace
