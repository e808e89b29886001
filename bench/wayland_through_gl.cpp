// The choices of quillora_wayland_through_gl, quillora-wayland as a
// benchmark build: the layer shell as installed, but the CPU drawer's
// pictures through the GL context the program makes to learn its renderer
// (each uploaded as a texture, drawn as one quad and swapped), so that the
// way the program takes, straight to wl_shm buffers, can be measured
// against it (bench/wayland_bench.sh).

#include "frontends/wayland/wayland_show.h"

bool layerShellWanted() { return true; }
bool cpuPicturesThroughGl() { return true; }
