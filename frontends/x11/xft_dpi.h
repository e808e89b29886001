#pragma once
// The desktop's scale as X11 desktops publish it: Xft.dpi in the resource
// database (the RESOURCE_MANAGER property that xrdb, GNOME, MATE, Xfce and KDE
// set on the root window), 96 dpi being scale 1.

#include <X11/Xlib.h>

// Xft.dpi / 96 for the display's resource database; 1 where it has no
// Xft.dpi, or one that is not a number above 0 (the design's size stays).
float xftDesktopScale(Display* display);
