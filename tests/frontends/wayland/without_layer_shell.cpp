// The shell choice of a test build of quillora-wayland
// (quillora_wayland_xdg): the layer shell is never used, so that the
// full-screen xdg_toplevel fallback runs on a compositor that offers both.
// The pictures go as the program's do.

#include "frontends/wayland/wayland_show.h"

bool layerShellWanted() { return false; }
bool cpuPicturesThroughGl() { return false; }
