#pragma once
// What every resource of a device shares: the device that made it, known until the
// device goes. A device released before its resources detaches them: their GL objects
// are deleted, their counts and CPU copies stay valid.
#include "platform/d3d8/D3D8Types.h"

class D3D8Device;
class IDirect3DDevice8;

class D3D8DeviceChild {
public:
    explicit D3D8DeviceChild(D3D8Device* device);
    virtual ~D3D8DeviceChild();
    D3D8DeviceChild(const D3D8DeviceChild&) = delete;
    D3D8DeviceChild& operator=(const D3D8DeviceChild&) = delete;

    D3D8Device* OwnerDevice() const { return mDevice; }
    // Called by the device as it goes, with its context current.
    void Detach();

protected:
    // IDirect3DResource8::GetDevice: the device with a reference added.
    HRESULT GiveDevice(IDirect3DDevice8** device) const;
    // IDirect3DResource8::SetPriority: the new priority in, the old one out.
    uint32_t ExchangePriority(uint32_t priority);
    uint32_t Priority() const { return mPriority; }

    // Deletes the GL objects; the device's context is current. Derived destructors
    // call DropGL themselves, since a base destructor cannot reach them.
    virtual void ReleaseGL() {}
    void DropGL();

private:
    D3D8Device* mDevice;
    uint32_t mPriority = 0;
};
