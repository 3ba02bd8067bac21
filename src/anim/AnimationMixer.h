#pragma once
// The animation mixer: an animated value whose value is blended, each time it
// is sampled (SetTime), from any number of sources of the same type, each
// played under its own PlaybackController at that controller's time. Sources
// of one priority are averaged by weight; a higher priority's group is laid
// over the groups below by its share of the mixer's weight; a group at full
// weight hides (and leaves unsampled) everything below it. The mixer's weight
// (GetContribution) is the largest group weight, 0 when nothing contributed
// (the value is then left as it was).
//
// N = 1 mixes sources whose controller is paused; N = 0 (relative root motion,
// Vector3 and Quaternion only) leaves them out. Nothing else differs.
//
// Entries are kept in non-increasing controller priority (the latest added
// first among equals); a priority raised after insertion is noticed by the
// next mix, which re-sorts the list and starts again. Each entry counts one
// reference on its controller; source values are neither counted nor owned.
//
// Mixers are moved in code. The copy (the class description's) is deep: every
// entry is copied with one more reference on its controller.
#include <type_traits>

#include "anim/AnimOrChore.h"
#include "anim/AnimatedValueInterface.h"
#include "anim/PlaybackController.h"
#include "core/Color.h"
#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "resource/PtrMeta.h"

template <class T> class KeyframedValue;

// Carried with each mixer entry and never read: nothing in the engine remaps transitions.
class TransitionRemapper {};

template <> struct MetaTypeName<TransitionRemapper> : MetaNamed<"class TransitionRemapper"> {};
template <> struct MetaTypeName<Ptr<TransitionRemapper>> : MetaTemplateName<"class Ptr", TransitionRemapper> {};
template <> struct MetaTypeName<Ptr<PlaybackController>> : MetaTemplateName<"class Ptr", PlaybackController> {};
template <class T>
struct MetaTypeName<Ptr<AnimatedValueInterface<T>>> : MetaTemplateName<"class Ptr", AnimatedValueInterface<T>> {};

// One element of the mixing scratch: a sample or a group.
template <class T> struct AnimMixerTempValue {
    T mValue{};
    float mContribution;

    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<AnimMixerTempValue> r;
        r.template Member<&AnimMixerTempValue::mValue>("mValue");
        r.template Member<&AnimMixerTempValue::mContribution>("mContribution");
        return r.Done();
    }
};

template <class T>
struct MetaTypeName<AnimMixerTempValue<T>> : MetaTemplateName<"struct AnimMixerTempValue", T> {};

template <class T, int N> class AnimationMixer : public AnimatedValueInterface<T> {
    static_assert(N == 1 || std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion>);

public:
    struct ValueInfo : ListNode<ValueInfo> {
        Ptr<PlaybackController> mpController;
        Ptr<AnimatedValueInterface<T>> mpAnimatedValue;
        Ptr<TransitionRemapper> mpTransitionRemapper;
        float mContributionScale = 1.0f;
        // The segment mpKeys found last; beside the scale, so that an entry
        // stays within one 64-byte line.
        int mKeySegment = 0;
        // The source again when it is itself a mixer of T (a chore agent
        // instance's, under a bone): mixed by a direct call. Not reflected; a
        // source replaced behind it no longer matches and is mixed as any other.
        AnimationMixer<T, 1>* mpNestedMixer = nullptr;
        // mpNestedMixer while it is still the source; else null.
        AnimationMixer<T, 1>* NestedMixer() const {
            return mpNestedMixer && mpNestedMixer == mpAnimatedValue.Get() ? mpNestedMixer : nullptr;
        }
        // The source again when it is a keyframed curve of T, sampled through
        // SetTimeFrom with mKeySegment (not reflected either; checked against
        // the source as the nested mixer is).
        KeyframedValue<T>* mpKeys = nullptr;

        static constexpr auto kMetaTypeName = MetaNestedName<"struct", AnimationMixer, "ValueInfo">();
        static MetaClassDescription* RegisterMetaMembers();
    };

    LinkedList<ValueInfo> mMixedValues;

    AnimationMixer() = default;
    AnimationMixer(const AnimationMixer& other);
    AnimationMixer(AnimationMixer&& other) noexcept;
    AnimationMixer& operator=(const AnimationMixer&) = delete;
    AnimationMixer& operator=(AnimationMixer&& other) noexcept;
    ~AnimationMixer() override { mMixedValues.DeleteAll(); }

    // The mix; the time is not used (each source plays at its controller's time).
    void SetTime(float time) override;
    // One more entry; a value of another type than T (or a missing value or
    // controller) is not added.
    void AddValue(PlaybackController* controller, AnimationValueInterfaceBase* value, float contributionScale,
                  TransitionRemapper* remapper) override;
    MetaClassDescription* GetClassDescription() override { return GetMetaClassDescription<AnimationMixer>(); }
    virtual void SetName(const String& name) { this->mName = name; }
    virtual AnimationMixer* GetMixer() { return this; }

    // Removes every entry of the controller (each drops its reference): a
    // controller left with an entry would keep itself and what it locks alive.
    void RemoveController(PlaybackController* controller);
    int GetEntryCount() const { return mMixedValues.mCount; }
    // A hint for a caller that mixes many mixers in a row (a skeleton's
    // joints): asks the memory system for one link of the next mix. Level 1
    // is the first entry; when that entry's source is a nested mixer (a
    // chore's, under a joint), level 2 is that mixer and level 3 its first
    // entry. Each level reads only what the level before asked for, so a
    // caller asks the levels in order, a mix or so apart. Changes nothing.
    void Prefetch(int level) const {
        const ValueInfo* entry = mMixedValues.mpHead;
        if (level == 1 || !entry) {
            __builtin_prefetch(entry);
            return;
        }
        const AnimationMixer<T, 1>* nested = entry->NestedMixer();
        if (!nested) return;
        if (level == 2) {
            // Its first and last bytes: a mixer may straddle two cache lines.
            __builtin_prefetch(nested);
            __builtin_prefetch(reinterpret_cast<const char*>(nested + 1) - 1);
        } else {
            __builtin_prefetch(nested->mMixedValues.mpHead);
        }
    }
    // Lengths of the instantiation's two scratch stacks (both 0 between mixes).
    static int GetSampleStackLength() { return GetStacks().mSamples.mSize; }
    static int GetGroupStackLength() { return GetStacks().mGroups.mSize; }

    static MetaClassDescription* RegisterMetaMembers();

private:
    using Temp = AnimMixerTempValue<T>;
    struct Stacks {
        DCArray<Temp> mSamples;
        DCArray<Temp> mGroups;
    };
    // The instantiation's scratch, made on the first mix and kept until exit.
    // Used by lengths only: a nested mix of the same type may move the blocks.
    static Stacks& GetStacks() {
        static Stacks sStacks;
        return sStacks;
    }

    // False when the list was found out of priority order (the stacks restored).
    bool Mix();
    // The mix of a single source (a chore agent instance's mixer under a
    // joint, say): its one sample in one group, without the stacks; one
    // source is never out of order.
    void MixOne();
    void Sample(ValueInfo* entry, float& groupSum, DCArray<Temp>& samples);
    // The entry's value sampled at its controller's time and its weight w;
    // null when it does not weigh.
    const T* SampleValue(ValueInfo* entry, float& w);
    // The same for an entry whose source is a mixer of T, mixed by a direct call.
    const T* SampleNested(ValueInfo* entry, float& w);
    // Whether the entry is sampled at all (its value applied, its clock's root
    // playing, its weight not negligible), with its clock's total and its
    // scaled weight.
    bool Admits(const ValueInfo* entry, float& total, float& scaled) const;
    // Whether the group closed saturates (early stop).
    bool CloseGroup(int samplesStart, float groupSum, Stacks& stacks);
    void Resort();
    static int PriorityOf(const ValueInfo* entry) { return entry->mpController->mPriority; }
};

template <class T, int N>
struct MetaTypeName<AnimationMixer<T, N>> : MetaTemplateName<"class AnimationMixer", T, MetaIntArg<N>> {};

// Made in AnimationMixer.cpp.
extern template class AnimationMixer<float, 1>;
extern template class AnimationMixer<int32_t, 1>;
extern template class AnimationMixer<bool, 1>;
extern template class AnimationMixer<String, 1>;
extern template class AnimationMixer<Color, 1>;
extern template class AnimationMixer<Vector3, 1>;
extern template class AnimationMixer<Quaternion, 1>;
extern template class AnimationMixer<AnimOrChore, 1>;
extern template class AnimationMixer<Vector3, 0>;
extern template class AnimationMixer<Quaternion, 0>;

// The create-mixer operation of T: a new AnimationMixer<T,1> handed back as
// its AnimationValueInterfaceBase through the user datum (an
// AnimationValueInterfaceBase**); nothing without one.
template <class T>
MetaOpResult MetaOp_CreateAnimMixer(void*, MetaClassDescription*, MetaMemberDescription*, void* userData) {
    auto** out = static_cast<AnimationValueInterfaceBase**>(userData);
    if (!out) return eMetaOpFail;
    *out = new AnimationMixer<T, 1>;
    return eMetaOpSuccess;
}
