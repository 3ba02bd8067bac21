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
