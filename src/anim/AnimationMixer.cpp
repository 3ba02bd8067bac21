/*
 * Each pass of SetTime walks one priority-ordered list of entries, samples every source that
 * carries weight, gathers the samples of one priority into a group and lays the groups over each
 * other from the lowest up. MixRules supplies the arithmetic per type, so the walk itself is the
 * same for numbers, rotations and stepped values. Samples and groups sit on two scratch stacks
 * shared by all mixers of an instantiation; a mix may run inside another's sampling, so each one
 * works above the lengths it found and puts them back. A walk that meets an entry out of order
 * gives up, and the list is sorted before the next try.
 */
#include "anim/AnimationMixer.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "anim/KeyframedValue.h"
#include "core/MathUtil.h"

namespace {

// Serves three tests: an entry or sample below it is skipped, a group whose sum does not exceed it
// is not formed, and a group within it of 1 counts as full, so 0.999995 already hides what lies
// below.
constexpr float kSmallestWeight = 0.00001f;

// Per type: the value a group starts from, adding a sample of weight w to its
// group of total weight W, and laying a group over the result by fraction f.
template <class T> struct MixRules;

// Numbers and their vectors: weighted sums and straight blends.
template <class T> struct LinearMixRules {
    // Dividing by the group's sum makes the shares add up to 1: values 3 and 6 at weights 0.5 and
    // 0.25 have the sum 0.75 and give 2 + 2 = 4.
    static void Add(T& group, const T& value, float w, float groupSum) { group = group + value * (w / groupSum); }
    static void Layer(T& result, const T& group, float f) { result = result + (group - result) * f; }
    static void Finish(T&) {}
};

template <> struct MixRules<float> : LinearMixRules<float> {
    static float GroupStart() { return 0.0f; }
};
template <> struct MixRules<Vector3> : LinearMixRules<Vector3> {
    static Vector3 GroupStart() { return Vector3(0.0f, 0.0f, 0.0f); }
};
template <> struct MixRules<Color> {
    static Color GroupStart() { return Color(0.0f, 0.0f, 0.0f, 0.0f); }
    static void Add(Color& group, const Color& value, float w, float groupSum) {
        group = group + value * (w / groupSum);
    }
    static void Layer(Color& result, const Color& group, float f) {
        result = Color(result.r + (group.r - result.r) * f, result.g + (group.g - result.g) * f,
                       result.b + (group.b - result.b) * f, result.a + (group.a - result.a) * f);
    }
    static void Finish(Color&) {}
};

// Each term truncated toward zero before it is added (wrapping, never overflowing).
template <> struct MixRules<int32_t> {
    static int32_t GroupStart() { return 0; }
    // Truncation applies to each term, not to the sum: two samples of 3 at equal weight add 1 + 1
    // and give 2. The addition is done unsigned because signed overflow is undefined.
    static void Add(int32_t& group, const int32_t& value, float w, float groupSum) {
        group = int32_t(uint32_t(group) + uint32_t(TruncToInt((w / groupSum) * float(value))));
    }
    static void Layer(int32_t& result, const int32_t& group, float f) {
        result = TruncToInt(float(result) + (float(group) - float(result)) * f);
    }
    static void Finish(int32_t&) {}
};

// Values without steps between them: the group's last sample (its earliest
// added entry) wins, a group replaces the result from half its share on.
template <class T> struct SteppedMixRules {
    static T GroupStart() { return T(); }
    static void Add(T& group, const T& value, float, float) { group = value; }
    static void Layer(T& result, const T& group, float f) {
        if (f >= 0.5f) result = group;
    }
    static void Finish(T&) {}
};
template <> struct MixRules<bool> : SteppedMixRules<bool> {};
template <> struct MixRules<String> : SteppedMixRules<String> {};
template <> struct MixRules<AnimOrChore> : SteppedMixRules<AnimOrChore> {};

// Rotations: each sample joins the hemisphere of the group's running sum, which
// is not normalised; groups are laid over by slerp and the result normalised once.
template <> struct MixRules<Quaternion> {
    static Quaternion GroupStart() { return Quaternion(0.0f, 0.0f, 0.0f, 0.0f); }
    // A quaternion and its negation are the same rotation, so samples from opposite hemispheres
    // would cancel if added as they are. The first sample meets a zero sum, its dot is 0, and it
    // goes in unflipped.
    static void Add(Quaternion& group, const Quaternion& value, float w, float groupSum) {
        const Quaternion scaled = value * (w / groupSum);
        group = scaled.Dot(group) < 0.0f ? group + -scaled : group + scaled;
    }
    static void Layer(Quaternion& result, const Quaternion& group, float f) {
        Quaternion out;
        result.Slerp(group, f, out);
        result = out;
    }
    static void Finish(Quaternion& result) { result.Normalize(); }
};

// A sample alone in its group: the group's rule with w / W = 1. For the
// summing types that is the start value plus the sample (x * 1 is x whenever
// w / w is 1, that is for any finite w), which spares the division.
template <class T> void MixAlone(T& result, const T& value, float w) {
    // int32_t stays out of the short path because Add takes it through float: 16777217 comes out
    // as 16777216, and a lone sample must give what a group of one would. The stepped types just
    // take the sample in Add.
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, Vector3> || std::is_same_v<T, Color> ||
                  std::is_same_v<T, Quaternion>) {
        // For an infinite weight w / w is NaN, not 1, so that case goes through Add below and ends
        // as it would in a full mix.
        if (std::isfinite(w)) {
            // For rotations too: the sample meets a zero sum, whose dot with it is never negative.
            result = MixRules<T>::GroupStart() + value;
            MixRules<T>::Finish(result);
            return;
        }
    }
    result = MixRules<T>::GroupStart();
    MixRules<T>::Add(result, value, w, w);
    MixRules<T>::Finish(result);
}

// The entry's keyframed curve while it is still the entry's source; else null.
template <class Entry> auto KeysOf(const Entry* entry) -> decltype(entry->mpKeys) {
    auto* keys = entry->mpKeys;
    return keys && keys == entry->mpAnimatedValue.Get() ? keys : nullptr;
}

// Only the elements above the given length go; those below it may belong to an outer mix that is
// still running.
template <class T> void PopTo(DCArray<T>& stack, int length) {
    while (stack.mSize > length)
        stack.Remove(stack.mSize - 1);
}

}  // namespace

template <class T, int N>
AnimationMixer<T, N>::AnimationMixer(const AnimationMixer& other) : AnimatedValueInterface<T>(other) {
    // Walking from the head and appending keeps the priority order, so the copy needs no sorting.
    // Both mixers then point at the same source values.
    for (ValueInfo* e = other.mMixedValues.mpHead; e; e = LinkedList<ValueInfo>::Next(e))
        mMixedValues.AddTail(new ValueInfo(*e));
}

template <class T, int N>
AnimationMixer<T, N>::AnimationMixer(AnimationMixer&& other) noexcept : AnimatedValueInterface<T>(other) {
    // The new list is empty, so the swap leaves the other mixer with no entries and its destructor
    // has nothing to delete twice.
    std::swap(mMixedValues.mCount, other.mMixedValues.mCount);
    std::swap(mMixedValues.mpHead, other.mMixedValues.mpHead);
    std::swap(mMixedValues.mpTail, other.mMixedValues.mpTail);
}

template <class T, int N> AnimationMixer<T, N>& AnimationMixer<T, N>::operator=(AnimationMixer&& other) noexcept {
    // Without this test a self-assignment would delete the very entries it is meant to keep.
    if (this == &other) return *this;
    AnimatedValueInterface<T>::operator=(other);
    // Has to come before the swaps: the old entries drop their controller references now, and the
    // other mixer receives an empty list.
    mMixedValues.DeleteAll();
    std::swap(mMixedValues.mCount, other.mMixedValues.mCount);
    std::swap(mMixedValues.mpHead, other.mMixedValues.mpHead);
    std::swap(mMixedValues.mpTail, other.mMixedValues.mpTail);
    return *this;
}

template <class T, int N>
void AnimationMixer<T, N>::AddValue(PlaybackController* controller, AnimationValueInterfaceBase* value,
                                    float contributionScale, TransitionRemapper* remapper) {
    // The cast of a null value is null too, so one test below covers a missing value and one of
    // another type.
    auto* typed = dynamic_cast<AnimatedValueInterface<T>*>(value);
    if (!controller || !typed) return;
    auto* entry = new ValueInfo;
    entry->mpController = controller;
    entry->mpAnimatedValue = typed;
    entry->mpTransitionRemapper = remapper;
    entry->mContributionScale = contributionScale;
    // The exact type is compared, not mere convertibility, because these pointers lead to calls
    // that bypass virtual dispatch; a derived class with its own SetTime must not be caught here.
    // The null test above has to come first, as typeid of a dereferenced null pointer throws.
    if (typeid(*typed) == typeid(AnimationMixer<T, 1>)) entry->mpNestedMixer = static_cast<AnimationMixer<T, 1>*>(typed);
    if (typeid(*typed) == typeid(KeyframedValue<T>)) entry->mpKeys = static_cast<KeyframedValue<T>*>(typed);
    ValueInfo* position = mMixedValues.mpHead;
    // The strict comparison stops at the first equal, so a new entry of priority 3 in a list of 5,
    // 3, 3 lands right after the 5.
    while (position && PriorityOf(position) > controller->mPriority)
        position = LinkedList<ValueInfo>::Next(position);
    mMixedValues.InsertBefore(position, entry);
}

template <class T, int N> void AnimationMixer<T, N>::RemoveController(PlaybackController* controller) {
    for (ValueInfo* e = mMixedValues.mpHead; e;) {
        // The link is read before the entry is deleted. The walk goes on after a match, since one
        // controller may have several entries here.
        ValueInfo* next = LinkedList<ValueInfo>::Next(e);
        if (e->mpController.Get() == controller) {
            mMixedValues.Remove(e);
            delete e;
        }
        e = next;
    }
}

template <class T, int N> void AnimationMixer<T, N>::SetTime(float) {
    if (mMixedValues.mCount == 1) {
        MixOne();
        return;
    }
    // A failed pass leaves the stacks as they were, and Resort compares the same priorities Mix
    // tests, so the next pass gets through unless sampling itself changes one. Sources reached by
    // the failed pass are sampled again.
    while (!Mix())
        Resort();
}

template <class T, int N> void AnimationMixer<T, N>::MixOne() {
    ValueInfo* entry = mMixedValues.mpHead;
    // Cleared first, so that an entry which does not weigh leaves a weight of 0 and the previous
    // value untouched.
    this->mCurrentContribution = 0.0f;
    float w = 0.0f;
    if (const T* sampled = entry->NestedMixer() ? SampleNested(entry, w) : SampleValue(entry, w)) {
        MixAlone(this->mCurrentValue, *sampled, w);
        this->mCurrentContribution = w;
    }
}

template <class T, int N> bool AnimationMixer<T, N>::Mix() {
    ValueInfo* entry = mMixedValues.mpHead;
    if (!entry) {
        this->mCurrentContribution = 0.0f;
        return true;
    }
    Stacks& stacks = GetStacks();
    // Not zero when this mix runs inside another's sampling; everything below works from these
    // lengths upward.
    const int samplesStart = stacks.mSamples.mSize;
    const int groupsStart = stacks.mGroups.mSize;
    auto restore = [&] {
        PopTo(stacks.mSamples, samplesStart);
        PopTo(stacks.mGroups, groupsStart);
    };
    this->mCurrentContribution = 0.0f;
    int priority = PriorityOf(entry);
    float groupSum = 0.0f;
    bool saturated = false;
    for (; entry; entry = LinkedList<ValueInfo>::Next(entry)) {
        const int p = PriorityOf(entry);
        // Giving up here is harmless to the value, which is written only after the whole walk; the
        // partly gathered weight is cleared when the next pass starts.
        if (p > priority) {
            restore();
            return false;
        }
        if (p < priority) {
            // On a full group the loop stops at the first entry of the lower priority, before it
            // is sampled, and the order check below goes on from that entry.
            if (CloseGroup(samplesStart, groupSum, stacks)) {
                saturated = true;
                break;
            }
            priority = p;
            groupSum = 0.0f;
            PopTo(stacks.mSamples, samplesStart);
        }
        Sample(entry, groupSum, stacks.mSamples);
    }
    if (saturated) {
        // Nothing below is sampled, but the rest of the list must still be in order.
        for (int previous = priority; entry; entry = LinkedList<ValueInfo>::Next(entry)) {
            // A raised priority further down could otherwise stay hidden: with a full group at 10
            // followed by 5 and 20, the 20 fails against the 5, and sorting brings it to the top.
            const int p = PriorityOf(entry);
            if (p > previous) {
                restore();
                return false;
            }
            previous = p;
        }
    } else {
        // The last group has no lower entry to trigger its closing. Whether it is full no longer
        // matters, as nothing follows it.
        CloseGroup(samplesStart, groupSum, stacks);
    }

    DCArray<Temp>& groups = stacks.mGroups;
    if (groups.mSize == groupsStart) {
        this->mCurrentContribution = 0.0f;
    } else {
        // The lowest group whole, then each higher one over it by its share.
        T& result = this->mCurrentValue;
        result = groups[groups.mSize - 1].mValue;
        // Groups were pushed from the highest priority down, so the walk runs backwards. The share
        // is relative to the largest group weight, not to 1: a higher group at 0.25 over a lower
        // one at 1.0 moves the result a quarter of the way, while 0.5 over 0.25 has share 1 and
        // covers it.
        for (int g = groups.mSize - 2; g >= groupsStart; --g)
            MixRules<T>::Layer(result, groups[g].mValue, groups[g].mContribution / this->mCurrentContribution);
        MixRules<T>::Finish(result);
    }
    restore();
    return true;
}

template <class T, int N>
void AnimationMixer<T, N>::Sample(ValueInfo* entry, float& groupSum, DCArray<Temp>& samples) {
    float w = 0.0f;
    const T* sampled = SampleValue(entry, w);
    if (!sampled) return;
    // The sample is copied because the pointer leads into the source's own storage, which a later
    // entry with the same source would overwrite. A nested mix has already popped its own
    // elements, so the push lands directly behind this mix's earlier samples.
    groupSum += w;
    samples.Push(Temp{*sampled, w});
}

template <class T, int N>
bool AnimationMixer<T, N>::Admits(const ValueInfo* entry, float& total, float& scaled) const {
    const PlaybackController* controller = entry->mpController.Get();
    // Both outputs are set before any test, since the callers use them once the entry is admitted.
    total = controller->GetTotalContribution();
    scaled = total * entry->mContributionScale;
    if (entry->mpAnimatedValue->mFlags & eValueFlag_NotApplied) return false;
    if constexpr (N == 0) {
        if (controller->IsRootPaused()) return false;
    }
    // Tested before sampling, which spares evaluating a source that would hardly count. A NaN
    // weight passes here, but the callers' test after sampling turns it away.
    return controller->IsPlaying() && !(scaled < kSmallestWeight);
}

template <class T, int N> const T* AnimationMixer<T, N>::SampleValue(ValueInfo* entry, float& w) {
    float total, scaled;
    if (!Admits(entry, total, scaled)) return nullptr;
    // A value of the same type may be another mixer: its mix runs on the same
    // stacks and may move them, so nothing here points into them across this call.
    AnimatedValueInterface<T>* value = entry->mpAnimatedValue.Get();
    // The segment is kept in the entry, not in the curve, so a curve played under two controllers
    // keeps a separate place for each.
    if (KeyframedValue<T>* keys = KeysOf(entry))
        keys->SetTimeFrom(entry->mpController->GetTime(), entry->mKeySegment);
    else
        value->SetTime(entry->mpController->GetTime());
    // Read only after the time is set, because a mixer's contribution is a result of its mix. The
    // source gets the unscaled total, and the product uses the scaled one: a total of 0.5, a scale
    // of 0.5 and a contribution of 1 give 0.25.
    w = value->GetContribution(total) * scaled;
    if (!(w > kSmallestWeight)) return nullptr;
    return static_cast<const T*>(value->GetValue());
}

template <class T, int N> const T* AnimationMixer<T, N>::SampleNested(ValueInfo* entry, float& w) {
    float total, scaled;
    if (!Admits(entry, total, scaled)) return nullptr;
    // What the value interface's three calls give for a mixer: its mix, its weight, its value.
    AnimationMixer<T, 1>* nested = entry->mpNestedMixer;
    // The qualified name makes this a direct call, allowed because AddValue matched the exact
    // type. The pointer returned below leads to the nested mixer's own member, so it outlives the
    // scratch that mix used.
    nested->AnimationMixer<T, 1>::SetTime(entry->mpController->GetTime());
    w = nested->mCurrentContribution * scaled;
    if (!(w > kSmallestWeight)) return nullptr;
    return &nested->mCurrentValue;
}

template <class T, int N> bool AnimationMixer<T, N>::CloseGroup(int samplesStart, float groupSum, Stacks& stacks) {
    // Also keeps the division by the sum in Add away from zero when no entry of this priority
    // weighed.
    if (!(groupSum > kSmallestWeight)) return false;
    DCArray<Temp>& groups = stacks.mGroups;
    groups.Push(Temp{MixRules<T>::GroupStart(), 0.0f});
    // Taken after the push, which may move the block; nothing is pushed to the groups while the
    // reference is in use.
    Temp& group = groups[groups.mSize - 1];
    for (int i = samplesStart; i < stacks.mSamples.mSize; ++i) {
        const Temp& sample = stacks.mSamples[i];
        MixRules<T>::Add(group.mValue, sample.mValue, sample.mContribution, groupSum);
        // A group weighs as much as its strongest sample, not the sum: two samples at 0.6 average
        // half and half, and the group counts 0.6, so lower priorities still show through.
        group.mContribution = std::max(group.mContribution, sample.mContribution);
    }
    this->mCurrentContribution = std::max(this->mCurrentContribution, group.mContribution);
    return group.mContribution > 1.0f - kSmallestWeight;
}

template <class T, int N> void AnimationMixer<T, N>::Resort() {
    // From the tail, each entry goes before the first one of its priority or
    // lower: non-increasing order, equal priorities keeping their order.
    LinkedList<ValueInfo> sorted;
    // For priorities 5, 3, 9 the 9 goes in first, the 3 behind it and the 5 between them. Entries
    // are moved, not remade, so they keep their references and key segments.
    while (mMixedValues.mCount) {
        ValueInfo* entry = mMixedValues.RemoveTail();
        ValueInfo* position = sorted.mpHead;
        while (position && PriorityOf(position) > PriorityOf(entry))
            position = LinkedList<ValueInfo>::Next(position);
        sorted.InsertBefore(position, entry);
    }
    while (sorted.mCount)
        mMixedValues.AddTail(sorted.RemoveHead());
}

template <class T, int N> MetaClassDescription* AnimationMixer<T, N>::ValueInfo::RegisterMetaMembers() {
    MetaRegistrar<ValueInfo> r;
    r.template Member<&ValueInfo::mpController>("mpController");
    r.template Member<&ValueInfo::mpAnimatedValue>("mpAnimatedValue");
    r.template Member<&ValueInfo::mpTransitionRemapper>("mpTransitionRemapper");
    r.template Member<&ValueInfo::mContributionScale>("mContributionScale");
    return r.Done();
}

template <class T, int N> MetaClassDescription* AnimationMixer<T, N>::RegisterMetaMembers() {
    MetaRegistrar<AnimationMixer> r;
    // The base is registered under this literal text for every T; MixedType is not replaced by the
    // actual type.
    r.template Base<AnimatedValueInterface<T>>("Baseclass_AnimatedValueInterface<MixedType>");
    r.template Member<&AnimationMixer::mMixedValues>("mMixedValues");
    return r.Done();
}

// Lays a single value over a base without a mixer, using the weight SampleValue would compute at a
// scale of 1. With a total of 0.5 and a contribution of 1, a base component of 2 and a value of 4
// give 3. The base comes back unchanged when there is no controller or it is not playing.
template <class T>
T* AnimatedValueInterface<T>::BlendOver(T* result, const T* base, Ptr<PlaybackController> controller)
    requires(std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion>)
{
    if (!controller || !controller->IsPlaying()) {
        *result = *base;
        return result;
    }
    SetTime(controller->GetTime());
    const float c = controller->GetTotalContribution();
    const float w = GetContribution(c) * c;
    const T& value = *static_cast<const T*>(GetValue());
    if (w > 0.999999f) {
        *result = value;
    } else if constexpr (std::is_same_v<T, Vector3>) {
        *result = *base + (value - *base) * w;
    } else {
        // Slerp writes to a local, so result may be the same object as base.
        Quaternion out;
        base->Slerp(value, w, out);
        *result = out;
    }
    return result;
}

template Vector3* AnimatedValueInterface<Vector3>::BlendOver(Vector3*, const Vector3*, Ptr<PlaybackController>);
template Quaternion* AnimatedValueInterface<Quaternion>::BlendOver(Quaternion*, const Quaternion*,
                                                                   Ptr<PlaybackController>);

// The member bodies exist only in this source file, so each type used elsewhere needs its line
// here beside the extern declaration in the header, and a new T also needs its MixRules.
template class AnimationMixer<float, 1>;
template class AnimationMixer<int32_t, 1>;
template class AnimationMixer<bool, 1>;
template class AnimationMixer<String, 1>;
template class AnimationMixer<Color, 1>;
template class AnimationMixer<Vector3, 1>;
template class AnimationMixer<Quaternion, 1>;
template class AnimationMixer<AnimOrChore, 1>;
template class AnimationMixer<Vector3, 0>;
template class AnimationMixer<Quaternion, 0>;
