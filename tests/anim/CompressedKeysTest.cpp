// Packed position and rotation curves: what one key, shared times and tangent
// modes become, and that expansion gives the keys back.
#include <gtest/gtest.h>

#include <memory>

#include "KeyedValues.h"
#include "anim/CompressedQuaternionKeys.h"
#include "anim/CompressedVector3Keys.h"

namespace {

// Takes ownership of the packed curve and deletes it on return, so the caller must not touch it
// afterwards. The expanded keys get an owner of their own, which relies on GetEditableKeys making
// a new object. The argument must not be null.
template <class T> std::unique_ptr<KeyframedValue<T>> Expanded(AnimationValueInterfaceBase* packed) {
    std::unique_ptr<AnimationValueInterfaceBase> owner(packed);
    return std::unique_ptr<KeyframedValue<T>>(dynamic_cast<KeyframedValue<T>*>(packed->GetEditableKeys()));
}

TEST(CompressedKeys, OneKeyCurves) {
    KeyframedValue<Vector3> position = Keyed<Vector3>({{2.0f, Vector3(1, 2, 3)}});
    auto* packed = dynamic_cast<CompressedVector3Keys*>(position.Compress());
    ASSERT_NE(packed, nullptr);
    // A single position needs no samples: the key is held as a box whose corners are equal, and
    // its time as equal start and end times.
    EXPECT_EQ(packed->mSamples.mSize, 0);
    EXPECT_EQ(packed->mBounds.mMin, Vector3(1, 2, 3));
    EXPECT_EQ(packed->mBounds.mMax, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(packed->mStartTime, 2.0f);
    EXPECT_FLOAT_EQ(packed->mEndTime, 2.0f);
    auto back = Expanded<Vector3>(packed);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetNumKeys(), 1);
    EXPECT_FLOAT_EQ(back->GetKeyTime(0), 2.0f);
    EXPECT_EQ(back->mSamples[0].mValue, Vector3(1, 2, 3));

    KeyframedValue<Quaternion> rotation = Keyed<Quaternion>({{2.0f, Quaternion(0, 0, 0, 1), kSmooth}});
    auto* turned = dynamic_cast<CompressedQuaternionKeys*>(rotation.Compress());
    ASSERT_NE(turned, nullptr);
    ASSERT_EQ(turned->mSamples.mSize, 1);
    // The tangent mode fills the top two bits and the time the lower 14. The only key lies at the
    // curve's start, so its time part is 0.
    EXPECT_EQ(turned->mSamples[0].mTimeWord, uint16_t(kSmooth << 14));
    EXPECT_EQ(turned->mSamples[0].mValueWord, 0u);  // the identity
    delete turned;
}

TEST(CompressedKeys, KeysAtOneTimeAndTangentModesComeBack) {
    // Five keys at 1.5 make a curve of zero duration, where scaling a time by the duration would
    // divide by zero. Each key must still return 1.5, in its old order.
    KeyframedValue<Quaternion> rotation;
    const int modes[5] = {kUnknown, kStepped, kKnot, kSmooth, kFlat};
    for (int mode : modes) {
        KeyframedValue<Quaternion>::Sample key;
        key.mTime = 1.5f;
        key.mTangentMode = mode;
        key.mValue = Quaternion(0, 0, 0, 1);
        rotation.mSamples.Push(key);
    }
    auto back = Expanded<Quaternion>(rotation.Compress());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetNumKeys(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(back->GetKeyTime(i), 1.5f);
        EXPECT_EQ(back->GetKeyTangentMode(i), modes[i] == kFlat ? kUnknown : modes[i]);
    }
}

// Three results to tell apart: null when there is nothing to keep, the curve itself when it stays
// unpacked, and otherwise a new object. A caller must compare pointers before deleting the
// original.
TEST(CompressedKeys, EmptyAndRootMotionCurvesAreNotPacked) {
    KeyframedValue<Vector3> empty;
    // The flag is set to show that emptiness wins: the result is null, not the curve itself.
    empty.mFlags = eValueFlag_RootMotion;
    EXPECT_EQ(empty.Compress(), nullptr);
    KeyframedValue<Vector3> root = Keyed<Vector3>({{0.0f, Vector3(1, 0, 0)}, {1.0f, Vector3(2, 0, 0)}});
    root.mFlags = eValueFlag_RootMotion;
    EXPECT_EQ(root.Compress(), &root);
    KeyframedValue<float> f = Keyed<float>({{0.0f, 1.0f}});
    EXPECT_EQ(f.Compress(), &f);
}

}  // namespace
