/*
 * Gives the shared stores their single storage and their start values.
 */
#include "stores/stores.h"

Float3 pointDirs[kPointCount];
float pointColors[kPointCount][4];
float ringTable[kRingRows][kRingColumns];
Float3 waveDirs[kWaveCount];
float waveAmps[kWaveCount];
float keyRadii[kKeySlotCount][kPointCount];
int keySlot = 4;
int phase = 0;
uint32_t stepCount = 0;
float smoothedFrameTime = 0.0f;
// Set by the 26th idle call, cleared again by disarmShow.
bool exitArmed = false;
Float3 eye = {0.0f, 0.0f, 0.2f};
Float3 lookTarget = {0.0f, 0.0f, 0.0f};
