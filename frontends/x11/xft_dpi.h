#pragma once
// The desktop's scale as X11 desktops publish it: Xft.dpi in the resource
// database (the RESOURCE_MANAGER property that xrdb, GNOME, MATE, Xfce and KDE
// set on the root window), 96 dpi being scale 1.

#include <X11/Xlib.h>

// Xft.dpi / 96 for the display's resource database, where Xft.dpi is a
// number from 48 to 384 (scales 0.5 to 4, the range desktops use); 1 where
// it has no Xft.dpi, and 1 with one line on stderr, starting with program's
// name, where its Xft.dpi is anything else (the design's size stays).
float xftDesktopScale(Display* display, const char* program);
