// Lock and unlock of a device vertex or index buffer, shared by the two buffer
// classes: both keep the locked flag and the mapped bytes beside the device buffer.
#pragma once

#include <cstdint>

#include "platform/d3d8/D3D8Interfaces.h"

// Maps `buffer` (a second lock keeps the first mapping); false without a buffer or
// when the device refuses.
template <class DeviceBuffer>
bool LockDeviceBuffer(DeviceBuffer* buffer, bool readOnly, bool& locked, uint8_t*& data)
{
    if (!buffer) return false;
    if (locked) return true;
    uint8_t* mapped = nullptr;
    if (buffer->Lock(0, 0, &mapped, readOnly ? D3DLOCK_READONLY : 0) == D3D_OK) {
        data = mapped;
        locked = true;
    }
    return locked;
}

// Ends the mapping of `buffer`; true when it is no longer locked.
template <class DeviceBuffer>
bool UnlockDeviceBuffer(DeviceBuffer* buffer, bool& locked, uint8_t*& data)
{
    if (!buffer) return false;
    if (!locked) return true;
    if (buffer->Unlock() == D3D_OK) {
        locked = false;
        data = nullptr;
    }
    return !locked;
}
