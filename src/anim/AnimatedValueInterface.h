#pragma once
// An animated value of a known type T: the value and weight that the last
// SetTime computed. A bare one (nothing computes it) keeps what it was given.
#include <type_traits>

#include "anim/AnimationValueInterfaceBase.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"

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

    // This value played alone under `controller` over `base`: the base while the
    // controller's root is not playing, else the value sampled at the
    // controller's time, blended over the base by its weight (the value itself
    // above 0.999999; positions straight, rotations by slerp, not normalised).
    // `result` may be `base`; returns `result`.
    T* BlendOver(T* result, const T* base, Ptr<PlaybackController> controller)
        requires(std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion>);

    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<AnimatedValueInterface> r;
        r.template Base<AnimationValueInterfaceBase>("Baseclass_AnimationValueInterfaceBase");
        return r.Done();
    }
};

template <class T>
struct MetaTypeName<AnimatedValueInterface<T>>
    : MetaTemplateName<"class AnimatedValueInterface", T> {};
