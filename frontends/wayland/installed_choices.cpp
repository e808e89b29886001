// The program's own choices (wayland_show.h): the layer shell wherever the
// compositor offers it, and the CPU drawer's pictures straight to wl_shm.

#include "frontends/wayland/wayland_show.h"

bool layerShellWanted() { return true; }
bool cpuPicturesThroughGl() { return false; }
