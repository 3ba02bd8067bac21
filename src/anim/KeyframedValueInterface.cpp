/*
 * Reads single key fields through the virtual GetSample, so the same code serves every value type;
 * unlike the setters, these getters leave mTransaction alone.
 */
#include "anim/KeyframedValueInterface.h"

MetaClassDescription* KeyframedValueInterface::GetClassDescription() {
    return GetMetaClassDescription<KeyframedValueInterface>();
}

float KeyframedValueInterface::GetKeyTime(int index) {
    SampleFields* key = GetSample(index);
    // The base GetSample answers null for every index, so without an override even key 0 reads as
    // time 0.
    return key ? key->mTime : 0.0f;
}

int KeyframedValueInterface::GetKeyTangentMode(int index) {
    SampleFields* key = GetSample(index);
    return key ? key->mTangentMode : eTangentUnknown;
}

bool KeyframedValueInterface::IsKeySelected(int index) {
    SampleFields* key = GetSample(index);
    return key && key->mbSelected;
}

MetaClassDescription* KeyframedValueInterface::RegisterMetaMembers() {
    MetaRegistrar<KeyframedValueInterface> r;
    // The edit counter belongs to the running editor, never to a file.
    r.Flags(ClassFlag_NotSerialized);
    r.Member<&KeyframedValueInterface::mTransaction>("mTransaction");
    return r.Done();
}
