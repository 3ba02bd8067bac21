#include "render/device/DeviceResourceHolder.h"

#include <algorithm>
#include <vector>

namespace {

// Never destroyed: a holder may outlive the statics torn down at exit.
std::vector<DeviceResourceHolder*>& Holders() {
    static auto* holders = new std::vector<DeviceResourceHolder*>;
    return *holders;
}

}  // namespace

DeviceResourceHolder::DeviceResourceHolder() { Holders().push_back(this); }

DeviceResourceHolder::~DeviceResourceHolder() {
    std::vector<DeviceResourceHolder*>& holders = Holders();
    holders.erase(std::remove(holders.begin(), holders.end(), this), holders.end());
}

void DeviceResourceHolder::ReleaseAllHeld() {
    for (DeviceResourceHolder* holder : Holders()) holder->ReleaseDeviceResources();
}
