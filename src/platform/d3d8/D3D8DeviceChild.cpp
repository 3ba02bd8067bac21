/*
 * Ties a resource to its device's child set from construction to destruction, and lets it outlive
 * that device.
 */
#include "platform/d3d8/D3D8DeviceChild.h"

#include "platform/d3d8/D3D8Device.h"
#include "platform/d3d8/D3D8Level.h"

D3D8DeviceChild::D3D8DeviceChild(D3D8Device* device) : mDevice(device) {
    if (mDevice) mDevice->Register(this);
}

D3D8DeviceChild::~D3D8DeviceChild() {
    if (mDevice) mDevice->Unregister(this);
}

void D3D8DeviceChild::Detach() {
    ReleaseGL();
    // From here the destructor skips Unregister and DropGL does nothing, so the departed device is
    // not touched.
    mDevice = nullptr;
}

void D3D8DeviceChild::DropGL() {
    if (mDevice && mDevice->MakeCurrent()) ReleaseGL();
}

HRESULT D3D8DeviceChild::GiveDevice(IDirect3DDevice8** device) const {
    if (!device) return D3D8Refuse("GetDevice", "null argument");
    *device = mDevice;
    // The caller's pointer is already null here.
    if (!mDevice) return D3D8Refuse("GetDevice", "the device is gone");
    mDevice->AddRef();
    return D3D_OK;
}

uint32_t D3D8DeviceChild::ExchangePriority(uint32_t priority) {
    const uint32_t old = mPriority;
    mPriority = priority;
    return old;
}
