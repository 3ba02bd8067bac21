#include "platform/PlatformDevices.h"

#include "platform/PlatformBackend.h"

#include <fstream>
#include <sstream>

namespace {
int gCanRenderOverride = -1;
const std::vector<std::string>* gDriveRootsOverride = nullptr;

// Mount points of the file systems discs carry, from the system's mount table.
std::vector<std::string> MountedDiscRoots() {
    std::vector<std::string> roots;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point, type;
        if (!(fields >> device >> point >> type)) continue;
        if (type != "iso9660" && type != "udf") continue;
        // The table writes blanks and the like in octal escapes ("\040").
        std::string root;
        for (size_t i = 0; i < point.size(); ++i) {
            if (point[i] == '\\' && i + 3 < point.size() &&
                point.find_first_not_of("01234567", i + 1) >= i + 4) {
                root.push_back(char(std::stoi(point.substr(i + 1, 3), nullptr, 8)));
                i += 3;
                continue;
            }
            root.push_back(point[i]);
        }
        if (root.empty() || root.back() != '\\') root.push_back('\\');
        roots.push_back(root);
    }
    return roots;
}
} // namespace

bool PlatformCanRender() {
    if (gCanRenderOverride >= 0) return gCanRenderOverride != 0;
    // Every backend this build holds can present frames (headless into nothing).
    return IsPlatformBackendBuilt(GetPlatformBackend());
}

void SetPlatformCanRenderOverride(int canRender) { gCanRenderOverride = canRender < 0 ? -1 : canRender != 0; }

std::vector<std::string> PlatformDiscDriveRoots() {
    if (gDriveRootsOverride) return *gDriveRootsOverride;
    if (GetPlatformBackend() == PlatformBackend::Headless) return {};
    return MountedDiscRoots();
}

void SetPlatformDiscDriveRootsOverride(const std::vector<std::string>* roots) { gDriveRootsOverride = roots; }
