#pragma once
// The stored form of an animated value: keys sorted by time, each with a value
// and a tangent mode, sampled at any time (SetTime), reduced (ReduceKeys) and
// written through its reflected members: the name and flags, the value range,
// then the keys (time, interpolate flag, tangent mode, value).
//
// For T = float, int, bool, String, Color, Vector3, Quaternion and AnimOrChore
// (the rules of each in KeyframedValueRules.h). Keys with equal times may lie in
// either order; a NaN time sorts after every number.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "anim/AnimatedValueInterface.h"
#include "anim/KeyframedValueInterface.h"
#include "anim/KeyframedValueRules.h"
#include "core/Console.h"
#include "core/DCArray.h"

template <class T> class KeyframedValue;

template <class T>
struct MetaTypeName<KeyframedValue<T>> : MetaTemplateName<"class KeyframedValue", T> {};

// Reported, at level 0 and without a channel, when a key index is outside the keys.
void ReportKeyIndexOutside(const String& valueName, int index, int numKeys);

// The packed forms of position and rotation curves (KeyframedValue.cpp): null
// without keys; the curve itself when it is root motion or has more keys than
// the packed form counts; else a new compressed value the caller owns.
AnimationValueInterfaceBase* CompressCurve(KeyframedValue<Vector3>& curve);
AnimationValueInterfaceBase* CompressCurve(KeyframedValue<Quaternion>& curve);
// Position keys brought once into the bone space of the skeleton's joint of
// the curve's name (SkeletonInstance.cpp): divided by the joint's rest length
// and turned back by its animation-scale rotation; flag 0x200 marks it done.
// False when already done or when the skeleton has no such joint.
bool HomogenizeCurve(KeyframedValue<Vector3>& curve, const Handle<Skeleton>& skeleton);

template <class T>
class KeyframedValue : public KeyframedValueInterface, public AnimatedValueInterface<T> {
public:
    using Rules = KeyframedValueRules<T>;

    struct Sample : SampleFields {
        T mValue{};

        static constexpr auto kMetaTypeName = MetaNestedName<"class", KeyframedValue, "Sample">();
        static MetaClassDescription* RegisterMetaMembers();
    };

    T mMinVal{};
    T mMaxVal{};
    DCArray<Sample> mSamples;

    // --- AnimationValueInterfaceBase ---
    void SetTime(float time) override;
    // SetTime for one user of the curve that keeps `segment` between calls
    // (0 at first): the key found last time, tried first (and the one after
    // it), so that a time moving on by frames seldom searches. Gives exactly
    // what SetTime gives.
    void SetTimeFrom(float time, int& segment);
    // The description argument is not consulted: the value must be a T.
    void AddKey(const void* value, MetaClassDescription*, float time, int tangentMode) override {
        AddKey(time, *static_cast<const T*>(value), tangentMode);
    }
    float GetStartTime() override { return mSamples.mSize ? mSamples[0].mTime : 1000000.0f; }
    float GetEndTime() override {
        return mSamples.mSize ? mSamples[mSamples.mSize - 1].mTime : 0.0f;
    }
    void Finalize() override { FinalizeKeys(); }
    bool ReduceKeys() override;
    bool HasFewerThanTwoKeys() override { return mSamples.mSize < 2; }
    bool Homogenize(Handle<Skeleton> skeleton) override {
        if constexpr (std::is_same_v<T, Vector3>)
            return HomogenizeCurve(*this, skeleton);
        else
            return AnimationValueInterfaceBase::Homogenize(skeleton);
    }
    AnimationValueInterfaceBase* Compress() override {
        if constexpr (std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion>)
            return CompressCurve(*this);
        else
            return this;
    }

    // --- key edits (by time range, each widened by a tolerance, or by selection) ---
    void OffsetAllKeys(float offset) override {
        for (Sample& key : mSamples)
            key.mTime += offset;
    }
    // Every key within 0.00001 s of the range; each counts an edit, changed or not.
    void SelectKeysInRange(float start, float end, bool selected) override;
    // Limits a proposed move of the selected keys (the curve is not changed): a key
    // stops on the edge of a range it would leave, 0.00002 s short of one it would
    // enter, 0.00001 s short of the next unselected key; then a value change of
    // type T is held to mMinVal..mMaxVal. `ranges` holds (start, end) pairs.
    void ClampSelectedMove(float* timeChange, DCArray<float>* ranges, void** valueChange,
                           MetaClassDescription* changeType) override;
    // Applies the move without re-sorting (ClampSelectedMove keeps the order).
    void MoveSelectedKeys(float* timeChange, void** valueChange, MetaClassDescription* changeType) override;
    // Keys within 0.000001 s of the range go; the rest keep their order.
    void DeleteKeysInRange(float start, float end) override;
    void ShiftKeysInRange(float start, float end, float offset) override;
    // Stretches [start, end] to the new length and moves the later keys by the
    // difference; a range of no length moves nothing.
    void ScaleKeysInRange(float start, float end, float newLength) override;
    // Float curves only; whether a limit changed (NaN always counts as a change).
    bool SetMinMax(float minimum, float maximum) override;
    // The edges of chore blocks, on float curves only (every other type keeps the
    // default, which changes nothing). A trim carries the keys of [start, end]
    // by `amount`, removing those it carries out of the kept window, and on a
    // time curve (flag 0x2) corrects their values by the curve's slope; only
    // time and contribution curves (0x4) move keys. A stretch rescales the keys
    // of [start, end] so that the moving edge goes by `amount`; a contribution
    // curve is trimmed instead, and a range of no length moves nothing. Each
    // ends with the keys sorted and finalised.
    void TrimRangeStart(float start, float end, float amount) override { TrimRange(start, end, amount, true); }
    void TrimRangeEnd(float start, float end, float amount) override { TrimRange(start, end, amount, false); }
    void StretchRangeStart(float start, float end, float amount) override { StretchRange(start, end, amount, true); }
    void StretchRangeEnd(float start, float end, float amount) override { StretchRange(start, end, amount, false); }

    // --- KeyframedValueInterface ---
    String GetName() override { return this->mName; }
    int GetNumKeys() override { return mSamples.mSize; }
    Sample* GetSample(int index) override {
        if (index >= 0 && index < mSamples.mSize) return &mSamples[index];
        ReportKeyIndexOutside(this->mName, index, mSamples.mSize);
        return nullptr;
    }
    MetaClassDescription* GetSampleClassDescription() override {
        return GetMetaClassDescription<Sample>();
    }
    void RemoveKey(int index) override {
        if (!GetSample(index)) return;
        CountEdit();
        mSamples.Remove(index);
        FinalizeKeys();
    }
    void FinalizeKeys() override;
    bool HasFlags(int mask) override { return (this->mFlags & mask) != 0; }

    // --- both ---
    MetaClassDescription* GetClassDescription() override {
        return GetMetaClassDescription<KeyframedValue>();
    }
    void* GetObject() override { return this; }

    // Adds a key holding a copy of `value`; mode 0 is stored as a knot. A key
    // within 0.0002 s of another is kept all the same, with an empty report.
    void AddKey(float time, const T& value, int tangentMode);

    static MetaClassDescription* RegisterMetaMembers();

private:
    // Whether the keys are in time order (NaN times last), remembered for the
    // key block, count and edit count it was found for: the keys only change
    // order through counted edits or a change of their array.
    struct KeyOrder {
        const Sample* storage = nullptr;
        int size = -1;
        int32_t transaction = 0;
        int ordered = 0;  // the keys before the first NaN time, when in order; else -1
    };
    mutable KeyOrder mKeyOrder;

    bool KeyOrderKnown(const Sample* keys, int n) const {
        return mKeyOrder.storage == keys && mKeyOrder.size == n && mKeyOrder.transaction == this->mTransaction;
    }
    // The first i in [1, n) with time < keys[i].mTime, n when there is none.
    // Keys in order are searched by halves, others one by one. Inlined into
    // both samplers: a call per sample shows on short curves.
    [[gnu::always_inline]] int KeyAfter(const Sample* keys, int n, float time) const {
        if (!KeyOrderKnown(keys, n)) FindKeyOrder(keys, n);
        const int ordered = mKeyOrder.ordered;
        if (ordered < 0) {
            int i = 1;
            while (i < n && !(time < keys[i].mTime))
                ++i;
            return i;
        }
        // Among ordered keys the test is false up to a point and true after
        // it; the NaN times that follow never pass it.
        int lo = 1, hi = ordered;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (time < keys[mid].mTime)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo < ordered ? lo : n;
    }
    // `segment` or the one after it when the keys are known to be in order and
    // the time falls there, else 0. The search would find the same: among keys
    // in order the first later than the time is the one the time lies before.
    int SegmentNear(const Sample* keys, int n, float time, int segment) const {
        if (segment < 1 || !KeyOrderKnown(keys, n) || segment >= mKeyOrder.ordered) return 0;
        if (time < keys[segment - 1].mTime) return 0;
        if (time < keys[segment].mTime) return segment;
        return segment + 1 < mKeyOrder.ordered && time < keys[segment + 1].mTime ? segment + 1 : 0;
    }
    // SetTime, and with kKept SetTimeFrom: the same code, less the kept
    // segment for plain SetTime (a short curve sampled often feels every step).
    template <bool kKept> void SampleKeys(float time, int* segment);
    void FindKeyOrder(const Sample* keys, int n) const {
        int finite = 0;
        while (finite < n && !std::isnan(keys[finite].mTime))
            ++finite;
        bool inOrder = true;
        for (int j = finite; j < n && inOrder; ++j)
            inOrder = std::isnan(keys[j].mTime);
        for (int j = 1; j < finite && inOrder; ++j)
            inOrder = !(keys[j].mTime < keys[j - 1].mTime);
        mKeyOrder = KeyOrder{keys, n, this->mTransaction, inOrder ? finite : -1};
    }

    // A strict order even with NaN times, which go after every number.
    static bool EarlierKey(const Sample& a, const Sample& b) {
        return !std::isnan(a.mTime) && (std::isnan(b.mTime) || a.mTime < b.mTime);
    }
    static bool InRange(float time, float start, float end, float tolerance) {
        return start - tolerance <= time && time <= end + tolerance;
    }
    // mRecipTimeToNextSample of every key, without counting an edit.
    void RecomputeReciprocals();
    void SortKeys() { std::sort(mSamples.begin(), mSamples.end(), &EarlierKey); }
    void TrimRange(float start, float end, float amount, bool atStart);
    void StretchRange(float start, float end, float amount, bool atStart);
    // Whether a value change takes part: given, and of type T.
    static const T* ChangeOf(void** valueChange, MetaClassDescription* changeType) {
        if (!valueChange || !*valueChange || changeType != GetMetaClassDescription<T>()) return nullptr;
        return static_cast<const T*>(*valueChange);
    }
};

template <class T> void KeyframedValue<T>::AddKey(float time, const T& value, int tangentMode) {
    if (tangentMode == eTangentUnknown) tangentMode = eTangentKnot;
    for (const Sample& key : mSamples)
        if (time >= key.mTime - 0.0002f && time <= key.mTime + 0.0002f)
            ConsoleReport(0, nullptr, String());
    // `value` may be a key of this curve: copy it before the keys can move.
    Sample key;
    key.mValue = value;
    key.mTime = time;
    key.mTangentMode = tangentMode;
    mSamples.Push(key);
    SortKeys();
    FinalizeKeys();
}

template <class T> void KeyframedValue<T>::FinalizeKeys() {
    if (mSamples.mSize == 0) return;
    CountEdit();
    RecomputeReciprocals();
}

template <class T> void KeyframedValue<T>::RecomputeReciprocals() {
    const int n = mSamples.mSize;
    if (n == 0) return;
    for (int i = 0; i + 1 < n; ++i)
        mSamples[i].mRecipTimeToNextSample = 1.0f / (mSamples[i + 1].mTime - mSamples[i].mTime);
    mSamples[n - 1].mRecipTimeToNextSample = 1.0f;
}

template <class T> void KeyframedValue<T>::SelectKeysInRange(float start, float end, bool selected) {
    for (Sample& key : mSamples) {
        if (!InRange(key.mTime, start, end, 0.00001f)) continue;
        key.mbSelected = selected;
        CountEdit();
    }
}

template <class T>
void KeyframedValue<T>::ClampSelectedMove(float* timeChange, DCArray<float>* ranges, void** valueChange,
                                          MetaClassDescription* changeType) {
    constexpr float e = 0.00001f;
    if (timeChange) {
        float& d = *timeChange;
        // An odd last entry starts no range.
        const int pairs = ranges ? ranges->mSize / 2 : 0;
        for (const Sample& key : mSamples) {
            if (!key.mbSelected) continue;
            const float t = key.mTime;
            for (int r = 0; r < pairs; ++r) {
                const float b = (*ranges)[2 * r];
                const float end = (*ranges)[2 * r + 1];
                const float g = t + d;
                const bool inNow = InRange(t, b, end, e);
                const bool inNew = InRange(g, b, end, e);
                if (inNow && !inNew) {
                    if (t < end + e && g > end)
                        d = end - t;
                    else if (t > b - e && g < b)
                        d = b - t;
                } else if (!inNow && inNew) {
                    if (t < b + e && g > b)
                        d = b - t - e - e;
                    else if (t > end - e && g < end)
                        d = end - t + 0.00002f;
                }
            }
        }
        const int n = mSamples.mSize;
        if (d > 0.0f) {
            for (int j = 0; j + 1 < n; ++j)
                if (mSamples[j].mbSelected && !mSamples[j + 1].mbSelected)
                    d = std::min(d, mSamples[j + 1].mTime - mSamples[j].mTime - e);
        } else {
            for (int j = n - 1; j >= 1; --j)
                if (mSamples[j].mbSelected && !mSamples[j - 1].mbSelected)
                    d = std::max(d, mSamples[j - 1].mTime - mSamples[j].mTime + e);
        }
    }
    if (ChangeOf(valueChange, changeType)) {
        T& change = *static_cast<T*>(*valueChange);
        for (const Sample& key : mSamples)
            if (key.mbSelected) change = T(Rules::LimitChange(key.mValue, change, mMinVal, mMaxVal));
    }
}

template <class T>
void KeyframedValue<T>::MoveSelectedKeys(float* timeChange, void** valueChange, MetaClassDescription* changeType) {
    const int32_t before = mTransaction;
    const float d = timeChange ? *timeChange : 0.0f;
    const T* given = ChangeOf(valueChange, changeType);
    // A copy: the change may not outlive the first key it is added to.
    const T change = given ? *given : T{};
    for (Sample& key : mSamples) {
        if (!key.mbSelected) continue;
        key.mTime += d;
        CountEdit();
        if (given) key.mValue = Rules::Plus(key.mValue, change);
    }
    if (mTransaction != before) FinalizeKeys();
}

template <class T> void KeyframedValue<T>::DeleteKeysInRange(float start, float end) {
    // The kept keys close up in one pass: removing keys one at a time moves
    // the later ones each time, which a curve of many keys cannot afford.
    int kept = 0;
    for (int i = 0; i < mSamples.mSize; ++i) {
        if (InRange(mSamples[i].mTime, start, end, 0.000001f)) continue;
        if (kept != i) mSamples[kept] = mSamples[i];
        ++kept;
    }
    const bool removed = kept < mSamples.mSize;
    while (mSamples.mSize > kept)
        mSamples.Remove(mSamples.mSize - 1);
    // The key before a deleted stretch would otherwise still aim at the deleted
    // key's time and overshoot its new neighbour; the edit counter stays.
    if (removed) RecomputeReciprocals();
}

template <class T> void KeyframedValue<T>::ShiftKeysInRange(float start, float end, float offset) {
    for (Sample& key : mSamples)
        if (InRange(key.mTime, start, end, 0.000001f)) key.mTime += offset;
    SortKeys();
    FinalizeKeys();
}

template <class T> void KeyframedValue<T>::TrimRange(float start, float end, float amount, bool atStart) {
    if constexpr (std::is_same_v<T, float>) {
        constexpr float e = 0.000001f;
        if (this->mFlags & (eValueFlag_TimeCurve | eValueFlag_ContributionCurve)) {
            if (this->mFlags & eValueFlag_TimeCurve) {
                // Every new value comes from the curve as it was: the probes
                // first, the stores after.
                const float gain = amount * (atStart ? 10.0f : -10.0f);
                std::vector<float> values(size_t(mSamples.mSize));
                for (int i = 0; i < mSamples.mSize; ++i) {
                    const float v = mSamples[i].mValue;
                    values[size_t(i)] = v;
                    if (!InRange(mSamples[i].mTime, start, end, e)) continue;
                    SetTime(mSamples[i].mTime + 0.1f);
                    values[size_t(i)] = v + (this->mCurrentValue - v) * gain;
                }
                for (int i = 0; i < mSamples.mSize; ++i)
                    mSamples[i].mValue = values[size_t(i)];
            }
            const float low = atStart ? start + amount : start;
            const float high = atStart ? end : end + amount;
            for (int i = 0; i < mSamples.mSize;) {
                const float t = mSamples[i].mTime;
                if (!InRange(t, start, end, e)) {
                    ++i;
                } else if (!InRange(t + amount, low, high, e)) {
                    RemoveKey(i); // the next key takes index i
                } else {
                    mSamples[i].mTime = t + amount;
                    ++i;
                }
            }
        }
        SortKeys();
        FinalizeKeys();
    } else {
        (void)start, (void)end, (void)amount, (void)atStart;
    }
}

template <class T> void KeyframedValue<T>::StretchRange(float start, float end, float amount, bool atStart) {
    if constexpr (std::is_same_v<T, float>) {
        // Contribution curves keep the spacing of their keys.
        if (this->mFlags & eValueFlag_ContributionCurve) return TrimRange(start, end, amount, atStart);
        const float length = end - start;
        if (length != 0.0f) {
            const float ratio = (atStart ? length - amount : length + amount) / length;
            for (Sample& key : mSamples) {
                if (!InRange(key.mTime, start, end, 0.000001f)) continue;
                key.mTime = atStart ? end - (end - key.mTime) * ratio : start + (key.mTime - start) * ratio;
            }
        }
        SortKeys();
        FinalizeKeys();
    } else {
        (void)start, (void)end, (void)amount, (void)atStart;
    }
}

template <class T> void KeyframedValue<T>::ScaleKeysInRange(float start, float end, float newLength) {
    const float length = end - start;
    if (length == 0.0f) return;
    const float extra = newLength - length;
    for (Sample& key : mSamples) {
        const float t = key.mTime;
        if (t < start - 0.000001f) continue;
        if (t < end + 0.000001f)
            key.mTime = start + (t - start) / length * newLength;
        else
            key.mTime = t + extra;
    }
    FinalizeKeys();
}

template <class T> bool KeyframedValue<T>::SetMinMax(float minimum, float maximum) {
    if constexpr (std::is_same_v<T, float>) {
        bool changed = false;
        if (minimum != mMinVal) {
            mMinVal = minimum;
            changed = true;
        }
        if (maximum != mMaxVal) {
            mMaxVal = maximum;
            changed = true;
        }
        return changed;
    } else {
        (void)minimum;
        (void)maximum;
        return false;
    }
}

template <class T> void KeyframedValue<T>::SetTime(float time) {
    SampleKeys<false>(time, nullptr);
}

template <class T> void KeyframedValue<T>::SetTimeFrom(float time, int& segment) {
    SampleKeys<true>(time, &segment);
}

template <class T> template <bool kKept> void KeyframedValue<T>::SampleKeys(float time, int* segment) {
    const int n = mSamples.mSize;
    if (n == 0) {
        this->mCurrentValue = Rules::Empty();
        this->mCurrentContribution = 0.0f;
        return;
    }
    this->mCurrentContribution = 1.0f;
    const Sample* keys = mSamples.begin();
    int i = 0;
    if constexpr (kKept) i = SegmentNear(keys, n, time, *segment);
    if (i == 0) {
        if (time < keys[0].mTime || n == 1) {
            this->mCurrentValue = keys[0].mValue;
            return;
        }
        if (time >= keys[n - 1].mTime) {
            this->mCurrentValue = keys[n - 1].mValue;
            return;
        }
        // The first key later than the time: a time equal to a key's belongs to
        // the segment that starts there.
        i = KeyAfter(keys, n, time);
        if (i == n) {
            // Only a NaN time or NaN key times get here.
            this->mCurrentValue = keys[n - 1].mValue;
            return;
        }
    }
    if constexpr (kKept) *segment = i;
    const Sample& prev = keys[i - 1];
    const Sample& next = keys[i];
    const float dt = time - prev.mTime;
    const float u = dt * prev.mRecipTimeToNextSample;
    if (prev.mTangentMode == eTangentKnot && next.mTangentMode == eTangentKnot) {
        this->mCurrentValue =
            Rules::Interpolate(prev.mValue, next.mValue, dt, prev.mRecipTimeToNextSample, u);
        return;
    }
    // Only the earlier key's mode makes a step.
    if (prev.mTangentMode == eTangentStepped) {
        this->mCurrentValue = prev.mValue;
        return;
    }
    T p0 = prev.mTangentMode == eTangentFlat     ? next.mValue
           : prev.mTangentMode == eTangentSmooth ? (i >= 2 ? keys[i - 2].mValue : prev.mValue)
                                                 : T(Rules::Mirror(next.mValue, prev.mValue));
    T p3 = next.mTangentMode == eTangentFlat     ? prev.mValue
           : next.mTangentMode == eTangentSmooth ? (i + 1 < n ? keys[i + 1].mValue : next.mValue)
                                                 : T(Rules::Mirror(prev.mValue, next.mValue));
    this->mCurrentValue = Rules::Spline(p0, prev.mValue, next.mValue, p3, u);
}

template <class T> bool KeyframedValue<T>::ReduceKeys() {
    bool removed = false;
    int i = 0;
    while (i < mSamples.mSize - 1) {
        const int n = mSamples.mSize;
        const Sample& a = mSamples[i];
        const Sample& b = mSamples[i + 1];
        const bool knots = a.mTangentMode == eTangentKnot && b.mTangentMode == eTangentKnot;
        const bool steps = a.mTangentMode == eTangentStepped && b.mTangentMode == eTangentStepped;
        // A knot on the line between its neighbours; skipped when the outer keys
        // share a time, which leaves no line to lie on.
        if (knots && i < n - 2 && mSamples[i + 2].mTime != a.mTime) {
            const Sample& c = mSamples[i + 2];
            const float f = (b.mTime - a.mTime) / (c.mTime - a.mTime);
            if (Rules::LineMatch(Rules::LineValue(a.mValue, c.mValue, f), b.mValue)) {
                mSamples.Remove(i + 1);
                removed = true;
                continue;
            }
        }
        // A stepped key repeating the stepped key before it.
        if (steps && Rules::RepeatMatch(a.mValue, b.mValue)) {
            mSamples.Remove(i + 1);
            removed = true;
            continue;
        }
        ++i;
    }
    if (mSamples.mSize == 2 && Rules::PairMatch(mSamples[0].mValue, mSamples[1].mValue)) {
        mSamples.Remove(1);
        removed = true;
    }
    FinalizeKeys();
    return removed;
}

template <class T> MetaClassDescription* KeyframedValue<T>::Sample::RegisterMetaMembers() {
    MetaRegistrar<Sample> r;
    r.template InheritedMember<&SampleFields::mTime>("mTime");
    r.template InheritedMember<&SampleFields::mbInterpolateToNextKey>("mbInterpolateToNextKey");
    r.template InheritedMember<&SampleFields::mTangentMode>("mTangentMode", MemberFlag_EnumValues)
        .EnumValues({{"eTangentUnknown", eTangentUnknown},
                     {"eTangentStepped", eTangentStepped},
                     {"eTangentKnot", eTangentKnot},
                     {"eTangentSmooth", eTangentSmooth},
                     {"eTangentFlat", eTangentFlat}});
    r.template Member<&Sample::mValue>("mValue");
    // Rebuilt by Finalize after reading, and editor state: memory only.
    r.template InheritedMember<&SampleFields::mRecipTimeToNextSample>(
        "mRecipTimeToNextSample", MemberFlag_NotSerialized | MemberFlag_Hidden);
    r.template InheritedMember<&SampleFields::mbSelected>("mbSelected", MemberFlag_NotSerialized |
                                                                            MemberFlag_Hidden);
    return r.Done();
}

template <class T> MetaClassDescription* KeyframedValue<T>::RegisterMetaMembers() {
    MetaRegistrar<KeyframedValue> r;
    // The base's name as the class template writes it, the same for every T
    // (the version checksum covers it).
    r.template Base<AnimatedValueInterface<T>>("Baseclass_AnimatedValueInterface<T>");
    r.template Base<KeyframedValueInterface>("Baseclass_KeyframedValueInterface");
    r.template Member<&KeyframedValue::mMinVal>("mMinVal");
    r.template Member<&KeyframedValue::mMaxVal>("mMaxVal");
    r.template Member<&KeyframedValue::mSamples>("mSamples");
    return r.Done();
}

// Made in KeyframedValue.cpp for the seven value types.
extern template class KeyframedValue<float>;
extern template class KeyframedValue<int32_t>;
extern template class KeyframedValue<bool>;
extern template class KeyframedValue<String>;
extern template class KeyframedValue<Color>;
extern template class KeyframedValue<Vector3>;
extern template class KeyframedValue<Quaternion>;
extern template class KeyframedValue<AnimOrChore>;

// The create-keyframed-value operation of T: a new KeyframedValue<T> handed
// back as its AnimationValueInterfaceBase through the user datum (an
// AnimationValueInterfaceBase**); float ranges over 0..1 and int over 0..10.
template <class T>
MetaOpResult MetaOp_CreateKeyFramedValue(void*, MetaClassDescription*, MetaMemberDescription*,
                                         void* userData) {
    auto** out = static_cast<AnimationValueInterfaceBase**>(userData);
    if (!out) return eMetaOpFail;
    auto* value = new KeyframedValue<T>;
    if constexpr (std::is_same_v<T, float>) {
        value->mMinVal = 0.0f;
        value->mMaxVal = 1.0f;
    } else if constexpr (std::is_same_v<T, int32_t>) {
        value->mMinVal = 0;
        value->mMaxVal = 10;
    }
    *out = value;
    return eMetaOpSuccess;
}
