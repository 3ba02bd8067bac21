#include "anim/KeyframedValue.h"

template class KeyframedValue<float>;
template class KeyframedValue<int32_t>;
template class KeyframedValue<bool>;
template class KeyframedValue<String>;
template class KeyframedValue<Color>;
template class KeyframedValue<Vector3>;
template class KeyframedValue<Quaternion>;

void ReportKeyIndexOutside(const String& valueName, int index, int numKeys) {
    ConsoleReportf(0, nullptr, "Key %d of \"%s\" does not exist: it has %d keys", index,
                   valueName.c_str(), numKeys);
}
