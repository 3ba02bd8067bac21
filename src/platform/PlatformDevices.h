#pragma once
// What the platform can offer the engine's devices before they are made: whether
// frames can be rendered at all, and the roots of the disc drives. The headless
// backend renders (into nothing) and has no drives.
#include <string>
#include <vector>

// Whether the renderer's system side is there (the program's entry refuses to start
// without it). A test harness may force the answer; -1 removes the override.
bool PlatformCanRender();
void SetPlatformCanRenderOverride(int canRender);

// The roots of the optical disc drives, as the engine names folders (ending in
// '\\'); none for the headless backend. A test harness may give a list (not owned);
// null removes it.
std::vector<std::string> PlatformDiscDriveRoots();
void SetPlatformDiscDriveRootsOverride(const std::vector<std::string>* roots);
