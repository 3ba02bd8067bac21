/*
 * Registers the name and flags that animation values share, and decides by type description
 * whether a value can drive a given target.
 */
#include "anim/AnimationValueInterfaceBase.h"

MetaClassDescription* AnimationValueInterfaceBase::GetClassDescription() {
    return GetMetaClassDescription<AnimationValueInterfaceBase>();
}

MetaClassDescription* AnimationValueInterfaceBase::RegisterMetaMembers() {
    MetaRegistrar<AnimationValueInterfaceBase> r;
    r.Member<&AnimationValueInterfaceBase::mName>("mName");
    r.Member<&AnimationValueInterfaceBase::mFlags>("mFlags");
    return r.Done();
}

bool ValueDrivesType(MetaClassDescription* valueType, MetaClassDescription* target) {
    if (!valueType || !target) return false;
    if (valueType == target) return true;
    // One-way: an int32_t value drives an enum wrapper, but an enum wrapper value does not drive
    // an int32_t target.
    return valueType == GetMetaClassDescription<int32_t>() && (target->mFlags & ClassFlag_EnumWrapper);
}
