/*
 * Always lets the parent and each output's show take an offered layer shell, ahead of xdg-shell.
 */
#include "frontends/wayland/wayland_show.h"

bool layerShellWanted() { return true; }
