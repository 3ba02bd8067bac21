#pragma once
// A property-key callback that calls a script function, named by a Lua global,
// with the key's name and its current value whenever the key changes. The
// property-set script functions make them and attach them to a set's keys.
//
// The function is the value the global held when the name was set: a later
// redefinition is not seen. A callback belongs to the script state it was made
// in: after a restart of the state it calls nothing (removal by name still
// works). Destroying it needs no script state; while its own state lives, its
// reference (EngineStore.h) is released.
#include <cstdint>

#include "core/FunctionBase.h"
#include "core/String.h"

class PropertySet;

class LUAPropertyKeyCallback : public FunctionBase {
public:
    // Its own kind beside the free-function and member-function kinds.
    static constexpr int kKind = 17;

    LUAPropertyKeyCallback();
    ~LUAPropertyKeyCallback() override;
    LUAPropertyKeyCallback(const LUAPropertyKeyCallback&) = delete;
    LUAPropertyKeyCallback& operator=(const LUAPropertyKeyCallback&) = delete;

    // Stores the name and takes the engine's reference to the global of that
    // name, read now (through the globals' metamethods); -1 when it is nil.
    // Whether the global holds a function: anything else is never called.
    bool SetFunction(const String& name);

    // No target object: removal by target object never touches it.
    void* GetObject() const override { return nullptr; }
    // The CRC-32 of the function name's bytes (0 for the empty name).
    uint32_t GetFunctionKey() const override;
    // The key's value type when the callback was made; null when the key did not exist.
    MetaClassDescription* GetArgumentDescription() const override { return mpValueType; }
    // Calls the function with (key name, the key's value as the set resolves
    // it now), as a thread while callbacks run as threads. The arguments are
    // not used.
    void Invoke(void* value, MetaClassDescription* type) override;
    // Alike when both name the same function (byte for byte), whatever their references.
    bool IsSameCallback(const FunctionBase& other) const override;

    String mFunctionName;
    String mKeyName;
    int mFunctionReference = -1;
    // The set the callback is attached to; the set owns the callback.
    PropertySet* mpPropertySet = nullptr;
    MetaClassDescription* mpValueType = nullptr;

private:
    // The script state the reference belongs to (ScriptManager::GetStateGeneration).
    uint64_t mStateGeneration = 0;
};
