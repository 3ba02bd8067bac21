#pragma once
// A key callback that mirrors a value into a key of another set: the target's
// local record of that key takes the value, so the target's own callbacks run
// at the next dispatch. Lives on the engine heap, not in the callback pool.
#include "core/FunctionBase.h"
#include "core/String.h"

class PropertySet;

class PropertyKeyFunction : public FunctionBase {
public:
    PropertyKeyFunction(PropertySet* target, const String& key)
        : FunctionBase(kFunctionByPtr), mpTarget(target), mKeyName(key) {}

    uint32_t GetFunctionKey() const override;
    // Takes a value of any type.
    MetaClassDescription* GetArgumentDescription() const override { return nullptr; }
    void Invoke(void* value, MetaClassDescription* type) override;
    bool IsSameCallback(const FunctionBase& other) const override;

    PropertySet* mpTarget;
    String mKeyName;
};
