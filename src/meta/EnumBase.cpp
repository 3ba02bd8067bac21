#include "meta/EnumBase.h"

#include <cstring>

#include "core/Seams.h"
#include "meta/MetaOpDefaults.h"

MetaClassDescription* EnumBase::RegisterMetaMembers() {
    MetaRegistrar<EnumBase> r;
    r.Flags(ClassFlag_NotSerialized);
    return r.Done();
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

// The value is an animation value, made by the animation code through the seam.
MetaOpResult EnumBase::MetaOperation_CreateKeyFramedValue(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                          void* userData) {
    return Seams::CreateEnumKeyFramedValue(object, userData) ? eMetaOpSuccess : eMetaOpFail;
}
