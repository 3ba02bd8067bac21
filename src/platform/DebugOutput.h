#pragma once
// The platform's debug output: text meant for the people who run the engine.
// Silent unless the environment variable VQ_DEBUG_OUTPUT is set to a value
// other than "" or "0"; then each text goes to standard error.

bool IsDebugOutputEnabled();
void DebugOutput(const char* text);
