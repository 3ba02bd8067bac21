/*
 * Gives a surface its memory and controls access to it. Allocate sizes the rows and bytes from the
 * format, Lock hands out a pointer into them, and Unlock marks the level dirty unless the lock was
 * read-only. Allocate has to succeed first, as Lock refuses a level without bytes.
 */
#include "platform/d3d8/D3D8Level.h"

#include "core/Console.h"
#include "platform/d3d8/D3DFormatTable.h"

#include <limits>

HRESULT D3D8Refuse(const char* what, const char* why) {
    ConsoleReportf(0, "Render", "%s: %s", what, why);
    return D3DERR_INVALIDCALL;
}

bool D3D8Level::Allocate(D3DFORMAT levelFormat, uint32_t levelWidth, uint32_t levelHeight) {
    const uint64_t rowPitch = D3DFormatRowPitch(levelFormat, levelWidth);
    const uint64_t size = D3DFormatLevelBytes(levelFormat, levelWidth, levelHeight);
    // Pitches travel as 32-bit signed values; sizes beyond that are no texture.
    if (rowPitch == 0 || size == 0 || rowPitch > uint64_t(std::numeric_limits<int32_t>::max()) ||
        size > uint64_t(std::numeric_limits<int32_t>::max()))
        return false;
    // No field is changed before this point, so a failed call leaves the earlier contents as they
    // were.
    format = levelFormat;
    width = levelWidth;
    height = levelHeight;
    pitch = uint32_t(rowPitch);
    bytes.assign(size_t(size), 0);
    locked = false;
    dirty = true;
    return true;
}

HRESULT D3D8Level::Lock(const RECT* rect, uint32_t flags, D3DLOCKED_RECT* out, const char* what) {
    if (!out) return D3D8Refuse(what, "no locked-rectangle record");
    if (locked) return D3D8Refuse(what, "the level is locked already");
    const D3DFormatInfo* info = D3DFormatInfoOf(format);
    if (!info || bytes.empty()) return D3D8Refuse(what, "the surface holds no texels");
    size_t offset = 0;
    if (rect) {
        const int64_t l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
        if (l < 0 || t < 0 || l >= r || t >= b || r > int64_t(width) || b > int64_t(height))
            return D3D8Refuse(what, "the rectangle lies outside the surface");
        if (l % info->blockWidth || t % info->blockHeight)
            return D3D8Refuse(what, "the rectangle does not start on a block edge");
        // Counts in blocks, not texels: with 4 by 4 blocks of 8 bytes and a pitch of 512, left 8
        // and top 4 give 1 * 512 + 2 * 8 = 528.
        offset = size_t(t / info->blockHeight) * pitch + size_t(l / info->blockWidth) * info->blockBytes;
    }
    locked = true;
    // Remembered for Unlock, which is not given the flags.
    mReadOnlyLock = (flags & D3DLOCK_READONLY) != 0;
    out->Pitch = int32_t(pitch);
    out->pBits = bytes.data() + offset;
    return D3D_OK;
}

HRESULT D3D8Level::Unlock(const char* what) {
    if (!locked) return D3D8Refuse(what, "the level is not locked");
    locked = false;
    if (!mReadOnlyLock) dirty = true;
    return D3D_OK;
}
