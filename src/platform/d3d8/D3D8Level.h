#pragma once
// The CPU copy of one texture level or surface: zero-filled at creation, DWORD-aligned
// rows (a DXT row is a row of blocks), at most one lock at a time.
#include "platform/d3d8/D3D8Types.h"

#include <cstdint>
#include <vector>

struct D3D8Level {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    std::vector<uint8_t> bytes;
    bool locked = false;
    bool dirty = false;   // written since the last upload

    // Sizes the copy; false when the format has no texels or the level is too large.
    bool Allocate(D3DFORMAT levelFormat, uint32_t levelWidth, uint32_t levelHeight);
    // Locks the whole level or a rectangle inside it (DXT: on block edges). A second
    // lock, a rectangle reaching outside or an inverted one is refused and reported
    // (D3DERR_INVALIDCALL). `what` names the caller in the report.
    HRESULT Lock(const RECT* rect, uint32_t flags, D3DLOCKED_RECT* locked, const char* what);
    // Ends the lock; a write lock marks the level for upload.
    HRESULT Unlock(const char* what);

private:
    bool mReadOnlyLock = false;
};

// Reports a refused call on "Render" and gives D3DERR_INVALIDCALL.
HRESULT D3D8Refuse(const char* what, const char* why);
