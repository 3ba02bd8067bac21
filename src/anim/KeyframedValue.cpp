#include "anim/KeyframedValue.h"

#include "anim/CompressedQuaternionKeys.h"
#include "anim/CompressedVector3Keys.h"

template class KeyframedValue<float>;
template class KeyframedValue<int32_t>;
template class KeyframedValue<bool>;
template class KeyframedValue<String>;
template class KeyframedValue<Color>;
template class KeyframedValue<Vector3>;
template class KeyframedValue<Quaternion>;
template class KeyframedValue<AnimOrChore>;

void ReportKeyIndexOutside(const String& valueName, int index, int numKeys) {
    ConsoleReportf(0, nullptr, "Key %d of \"%s\" does not exist: it has %d keys", index,
                   valueName.c_str(), numKeys);
}

namespace {

// A new compressed value of class C encoded from the curve, or what the curve
// keeps: null without keys, itself for root motion and for more keys than the
// packed form's 16-bit count holds.
template <class C, class T> AnimationValueInterfaceBase* Packed(KeyframedValue<T>& curve) {
    if (curve.mSamples.mSize == 0) return nullptr;
    if ((curve.mFlags & eValueFlag_RootMotion) || curve.mSamples.mSize > 0xFFFF) return &curve;
    auto* packed = new C;
    packed->Encode(curve);
    return packed;
}

}  // namespace

AnimationValueInterfaceBase* CompressCurve(KeyframedValue<Vector3>& curve) {
    return Packed<CompressedVector3Keys>(curve);
}

AnimationValueInterfaceBase* CompressCurve(KeyframedValue<Quaternion>& curve) {
    return Packed<CompressedQuaternionKeys>(curve);
}
