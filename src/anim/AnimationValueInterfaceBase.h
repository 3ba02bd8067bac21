#pragma once
// The animated value: one named quantity of one value type (a bone position or
// rotation, a float property, a string, a colour) that can be asked for its value
// at a time. Every kind of value answers the same virtual operations, so an
// animation can hold, sample, edit and compress its values without knowing their
// types; an operation a kind has no use for does nothing and answers false.
//
// Reading a value, in this order and without another user's steps in between (the
// result is stored in the value): SetTime(t); GetContribution(c), the effective
// weight being the result times c; GetValue(), a T at the address returned (T from
// GetValueType).
#include <cstdint>

#include "core/DCArray.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

class PlaybackController;
class Skeleton;
class TransitionRemapper;

// Bits of AnimationValueInterfaceBase::mFlags.
enum AnimationValueFlags : int32_t {
    eValueFlag_NotApplied = 0x1,        // mixers and property bindings skip the value
    eValueFlag_TimeCurve = 0x2,         // a chore resource's "time" curve
    eValueFlag_ContributionCurve = 0x4, // a chore resource's "contribution" curve
    eValueFlag_RootMotion = 0x10,       // "absoluteNode" / "relativeNode": goes to the mover
    eValueFlag_Property = 0x20,         // drives the agent property of the same name
    eValueFlag_Texture = 0x40,          // goes to the mesh as a texture animation
    eValueFlag_NotBone = 0x80,
    eValueFlag_NeverReduce = 0x100,
    eValueFlag_Homogenized = 0x200, // already in the skeleton's bone space
    eValueFlag_Style = 0x1000,      // told to the agent's style module
    eValueFlag_NotBoneMask = 0x10F0,
};

class AnimationValueInterfaceBase {
public:
    String mName;
    int32_t mFlags = 0;

    AnimationValueInterfaceBase() = default;
    AnimationValueInterfaceBase(const AnimationValueInterfaceBase&) = default;
    AnimationValueInterfaceBase& operator=(const AnimationValueInterfaceBase&) = default;

    virtual ~AnimationValueInterfaceBase() = default;
    // Description of the value type T the value yields.
    virtual MetaClassDescription* GetValueType() = 0;
    virtual MetaClassDescription* GetTypeDescription() = 0;
    // Address of the current value; null when the kind has none.
    virtual void* GetValue() { return nullptr; }
    virtual void SetTime(float /*time*/) {}
    virtual float GetContribution(float /*controllerContribution*/) { return 0.0f; }
    // A copy of the T at `value` becomes a key at `time`.
    virtual void AddKey(const void* /*value*/, MetaClassDescription* /*type*/, float /*time*/,
                        int /*tangentMode*/) {}
    virtual float GetStartTime() { return 10000.0f; }
    virtual float GetEndTime() { return 0.0f; }
    virtual void OffsetAllKeys(float /*offset*/) {}
    // Mixers: one more source under a controller.
    virtual void AddValue(PlaybackController* /*controller*/,
                          AnimationValueInterfaceBase* /*value*/, float /*contributionScale*/,
                          TransitionRemapper* /*remapper*/) {}
    virtual void SelectKeysInRange(float /*start*/, float /*end*/, bool /*selected*/) {}
    virtual void ClampSelectedMove(float* /*timeChange*/, DCArray<float>* /*ranges*/,
                                   void** /*valueChange*/, MetaClassDescription* /*changeType*/) {}
    virtual void MoveSelectedKeys(float* /*timeChange*/, void** /*valueChange*/,
                                  MetaClassDescription* /*changeType*/) {}
    virtual void DeleteKeysInRange(float /*start*/, float /*end*/) {}
    virtual void ShiftKeysInRange(float /*start*/, float /*end*/, float /*offset*/) {}
    virtual void TrimRangeStart(float /*start*/, float /*end*/, float /*amount*/) {}
    virtual void TrimRangeEnd(float /*start*/, float /*end*/, float /*amount*/) {}
    virtual void StretchRangeStart(float /*start*/, float /*end*/, float /*amount*/) {}
    virtual void StretchRangeEnd(float /*start*/, float /*end*/, float /*amount*/) {}
    virtual void ScaleKeysInRange(float /*start*/, float /*end*/, float /*newLength*/) {}
    // Whether either limit changed.
    virtual bool SetMinMax(float /*minimum*/, float /*maximum*/) { return false; }
    // Prepares a value that was read or built key by key.
    virtual void Finalize() {}
    // Whether any key was removed.
    virtual bool ReduceKeys() { return false; }
    // This value when there is nothing to do, else a new value the caller owns
    // (null: the value has no keys).
    virtual AnimationValueInterfaceBase* Compress() { return this; }
    virtual AnimationValueInterfaceBase* GetEditableKeys() { return this; }
    // The handle is released whatever the kind does with it.
    virtual bool Homogenize(Handle<Skeleton> skeleton) {
        skeleton.Clear();
        return false;
    }
    virtual bool HasFewerThanTwoKeys() { return false; }
    // Description of the object's own class; the serialiser groups values by its name.
    virtual MetaClassDescription* GetClassDescription();
    // The start of the whole object, which this part need not be.
    virtual void* GetObject() { return this; }

    static MetaClassDescription* RegisterMetaMembers();
};

// Whether a value yielding `valueType` drives a key or property of type `target`:
// one of its own type, or, for an int value, an enumeration wrapper (an
// enumeration's curves are int curves, and the wrapper converts from int).
bool ValueDrivesType(MetaClassDescription* valueType, MetaClassDescription* target);

template <>
struct MetaTypeName<AnimationValueInterfaceBase> : MetaNamed<"class AnimationValueInterfaceBase"> {
};
