#pragma once
// The frame renderer: fades the picture already on screen, places the camera
// and draws every point at the radius blended from four keys of the key ring.
// Reads smoothedFrameTime, eye, lookTarget, keySlot, phase, keyRadii,
// pointDirs and pointColors (app/state.h); writes only GL state and pixels.
// Never steps the world.
// Expects a current context with the fixed GL state set and the projection
// loaded by onReshape; leaves the projection matrix as it found it.

void renderFrame();  // one whole frame, ending with glFlush and presentFrame

// Shows the finished frame. Each program supplies its own: the screensaver
// swaps the GLUT window's buffers, the offscreen tool its EGL surface's.
void presentFrame();
