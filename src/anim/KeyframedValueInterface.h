#pragma once
// The key-level side of a keyframed value, through which editors and chore code
// reach individual keys whatever the value type. Only KeyframedValue<T> carries
// it; from an AnimationValueInterfaceBase it is reached by dynamic_cast, which
// gives null for every other kind of value.
#include <cstdint>

#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"

class KeyframedValueInterface {
public:
    // How the curve passes through a key.
    enum TangentMode : int32_t {
        eTangentUnknown = 0, // treated as a knot, except that it never forms a two-knot segment
        eTangentStepped = 1, // holds until the next key
        eTangentKnot = 2,    // straight to a knot neighbour; mirrored neighbour otherwise
        eTangentSmooth = 3,  // Catmull-Rom through the key beyond the neighbour
        eTangentFlat = 4,    // zero slope at the key
    };

    // The fields every key has, whatever its value type; a key of
    // KeyframedValue<T> is one of these followed by its value.
    struct SampleFields {
        float mTime = 0.0f;
        // 1 / (next key's time - mTime), 1.0 on the last key; kept by FinalizeKeys.
        float mRecipTimeToNextSample = 1.0f;
        bool mbInterpolateToNextKey = true; // stored with the key; sampling ignores it
        int32_t mTangentMode = eTangentUnknown;
        bool mbSelected = false; // the editor's selection; never stored
    };

    // Edit counter: every change of keys, selection or key timing adds 1; never stored.
    int32_t mTransaction = 0;

    KeyframedValueInterface() = default;
    KeyframedValueInterface(const KeyframedValueInterface&) = default;
    KeyframedValueInterface& operator=(const KeyframedValueInterface&) = default;
    virtual ~KeyframedValueInterface() = default;

    virtual String GetName() { return String(); }
    virtual int GetNumKeys() { return 0; }
    // Key `index`, valid until the keys change; null outside the keys.
    virtual SampleFields* GetSample(int /*index*/) { return nullptr; }
    virtual MetaClassDescription* GetSampleClassDescription() { return nullptr; }
    virtual void RemoveKey(int /*index*/) {}
    // Rebuilds the reciprocals and counts an edit; nothing at all without keys.
    virtual void FinalizeKeys() {}
    // Whether the value's flags share a bit with `mask`.
    virtual bool HasFlags(int /*mask*/) { return false; }
    virtual MetaClassDescription* GetClassDescription();
    virtual void* GetObject() { return this; }

    // One field of key `index`. The setters count an edit but neither re-sort
    // the keys nor rebuild the reciprocals (a later FinalizeKeys does); they
    // answer the key, or null and change nothing outside the keys.
    SampleFields* SetKeyTangentMode(int index, int mode) {
        return SetKeyField(index, &SampleFields::mTangentMode, int32_t(mode));
    }
    SampleFields* SetKeyTime(int index, float time) {
        return SetKeyField(index, &SampleFields::mTime, time);
    }
    SampleFields* SetKeySelected(int index, bool selected) {
        return SetKeyField(index, &SampleFields::mbSelected, selected);
    }
    // Outside the keys: 0, eTangentUnknown, false.
    float GetKeyTime(int index);
    int GetKeyTangentMode(int index);
    bool IsKeySelected(int index);

    static MetaClassDescription* RegisterMetaMembers();

protected:
    // Adds 1, wrapping rather than overflowing.
    void CountEdit() { mTransaction = int32_t(uint32_t(mTransaction) + 1u); }

private:
    template <class M> SampleFields* SetKeyField(int index, M SampleFields::*field, M value) {
        SampleFields* key = GetSample(index);
        if (key) {
            key->*field = value;
            CountEdit();
        }
        return key;
    }
};

template <>
struct MetaTypeName<KeyframedValueInterface> : MetaNamed<"class KeyframedValueInterface"> {};
