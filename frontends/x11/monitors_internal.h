#pragma once
// What monitors.cpp decides with no X server, for the tests.

// A monitor as the server lists it, in root coordinates.
struct RootRect {
  int x, y, width, height;
};

// Monitors read from the server; any beyond these are not looked at.
inline constexpr int kMostListedMonitors = 64;

// One monitor for each place on the glass, in the order given, the rest
// removed from monitors; returns how many remain (count at most
// kMostListedMonitors). A monitor with no pixels goes, and of identical ones
// the first stays. Of a monitor and the monitors inside it, from the largest
// down: where those inside cover all of it (the server's own whole-screen
// monitor beside the monitors `xrandr --setmonitor` cut it into), they stay
// and it goes; where they do not (a smaller projector mirroring a laptop's
// panel at its top-left corner, a monitor within another), it stays and
// they go. Monitors that overlap only in part (projectors blended at their
// edges) all stay.
int onePerPlace(RootRect* monitors, int count);
