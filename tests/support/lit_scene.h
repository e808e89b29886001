#pragma once
// A small lit world for tests that draw frames without building the real
// one: quick to make, the same every time, and bright enough that trails
// are many levels deep.

// 20,000 lit points with random directions and colours (a fixed seed),
// radii that differ from key to key so the shells move as the phase
// advances; the rest of the cloud stays dark. Alpha 0.25, so overlaps
// saturate.
void lightScene();

// The world as it stands at frame k: the phase runs on, the camera circles
// the centre, and the frame time wanders around 17 ms as it does in a run.
void poseFrame(int k);

// Bytes (RGBA, width × height) straight into the back buffer over the whole
// window, blending off; every GL state it touches is as it found it after.
// For standing in for what a driver hands back after a swap.
void drawIntoBackBuffer(int width, int height, const unsigned char* rgba);
