#pragma once
// An animated value of a known type T: the value and weight that the last
// SetTime computed. A bare one (nothing computes it) keeps what it was given.
#include "anim/AnimationValueInterfaceBase.h"

template <class T> class AnimatedValueInterface : public AnimationValueInterfaceBase {
public:
    // Neither field is part of the file form.
    float mCurrentContribution = 1.0f;
    // Value-initialised: (0, 0, 0) for Vector3, the identity for Quaternion,
    // opaque black for Color, empty for String, 0 / false for the numbers.
    T mCurrentValue{};

    MetaClassDescription* GetValueType() override { return GetMetaClassDescription<T>(); }
    MetaClassDescription* GetTypeDescription() override { return GetClassDescription(); }
    void* GetValue() override { return &mCurrentValue; }
    // The stored weight, whatever the controller's.
    float GetContribution(float) override { return mCurrentContribution; }
    MetaClassDescription* GetClassDescription() override {
        return GetMetaClassDescription<AnimatedValueInterface>();
    }

    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<AnimatedValueInterface> r;
        r.template Base<AnimationValueInterfaceBase>("Baseclass_AnimationValueInterfaceBase");
        return r.Done();
    }
};

template <class T>
struct MetaTypeName<AnimatedValueInterface<T>>
    : MetaTemplateName<"class AnimatedValueInterface", T> {};
