/*
 * Writes an invoked value into the target set's local key, made when missing; sameness compares
 * target and key name, while the function key folds only the target's address.
 */
#include "resource/PropertyKeyFunction.h"

#include "resource/PropertySet.h"

uint32_t PropertyKeyFunction::GetFunctionKey() const {
    return FoldAddress(reinterpret_cast<uintptr_t>(mpTarget));
}

void PropertyKeyFunction::Invoke(void* value, MetaClassDescription* type) {
    if (mpTarget && type) mpTarget->GetKeyInfo(mKeyName, true, false)->SetValue(value, type);
}

bool PropertyKeyFunction::IsSameCallback(const FunctionBase& other) const {
    auto* o = dynamic_cast<const PropertyKeyFunction*>(&other);
    return o && o->mpTarget == mpTarget && o->mKeyName == mKeyName;
}
