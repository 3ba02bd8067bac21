#include "meta/EnumBase.h"

#include <cstring>

#include "anim/KeyframedValue.h"
#include "meta/MetaOpDefaults.h"

MetaClassDescription* EnumBase::RegisterMetaMembers() {
    MetaRegistrar<EnumBase> r;
    r.Flags(ClassFlag_NotSerialized);
    return r.Done();
}

// A KeyframedValue<int> (range left at 0) handed back as its
// AnimationValueInterfaceBase; given a wrapper, it holds one knot key at time 0
// with the wrapper's value.
MetaOpResult EnumBase::MetaOperation_CreateKeyFramedValue(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                          void* userData) {
    auto** out = static_cast<AnimationValueInterfaceBase**>(userData);
    if (!out) return eMetaOpFail;
    auto* value = new KeyframedValue<int32_t>;
    if (object) {
        int32_t current;
        std::memcpy(&current, object, sizeof current);
        value->AddKey(0.0f, current, KeyframedValueInterface::eTangentKnot);
    }
    *out = value;
    return eMetaOpSuccess;
}

// An int source is taken as the value directly; any other goes to the default conversion.
MetaOpResult EnumBase::MetaOperation_ConvertFrom(void* object, MetaClassDescription* classDescription,
                                                 MetaMemberDescription* memberDescription, void* userData) {
    auto* info = static_cast<MetaConvertFromInfo*>(userData);
    if (info->mpFromObjDescription != GetMetaClassDescription<int>())
        return MetaOp_ConvertFromDefault(object, classDescription, memberDescription, userData);
    int value;
    std::memcpy(&value, info->mpFromObject, sizeof value);
    std::memcpy(object, &value, sizeof value);
    return eMetaOpSuccess;
}
