// The install-information reader over arbitrary text: a few lookups of keys
// and values, among them names that appear in the seeds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/InstallInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string value;
    for (const char* key : {"Software\\Velquist Games\\Foo", "Software\\Velquist Games\\", ""})
        for (const char* name : {"Install Location", "Readme", ""}) InstallInfo::FindValue(text, key, name, value);
    return 0;
}
