#pragma once
// Objects of the layers above the renderer that keep device buffers of their own
// (text objects) derive from this: the renderer's release of its device resources
// (ReleaseDeviceResources, at shutdown and when a window takes its device with it)
// calls every live holder's release with the built-in resources, so that nothing
// draws a buffer of a device that is gone, even when a new device lands at the same
// address.
//
// Main thread only.
class DeviceResourceHolder {
public:
    // Drops the holder's device buffers; its next draw makes them again.
    virtual void ReleaseDeviceResources() = 0;

    // Every live holder's ReleaseDeviceResources, oldest first.
    static void ReleaseAllHeld();

protected:
    DeviceResourceHolder();
    ~DeviceResourceHolder();
    DeviceResourceHolder(const DeviceResourceHolder&) = delete;
    DeviceResourceHolder& operator=(const DeviceResourceHolder&) = delete;
};
