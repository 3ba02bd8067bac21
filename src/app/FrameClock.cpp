/*
 * Holds the clock's storage and the values it starts with.
 */
#include "app/FrameClock.h"

int32_t gFrameNumber = 0;
float gFrameTime = 0.0f;
float gAverageFrameTime = 0.0f;
float gTotalTime = 0.0f;
float gTimeScale = 1.0f;
bool gbResetFrameTimes = true;
int gCameraChangedLevel = 0;
