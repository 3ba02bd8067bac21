/*
 * Converts a vector curve to samples packed relative to its bounding box and time range, and back
 * to editable keys. Encode makes two passes: the first grows the box and range over the keys, the
 * second packs each key against the finished limits. A single key needs no samples, since the box
 * and start time hold it exactly.
 */
#include "anim/CompressedVector3Keys.h"

#include "anim/CompressedKeys.h"
#include "anim/KeyframedValue.h"

void CompressedVector3Keys::Encode(KeyframedValue<Vector3>& source) {
    mName = source.mName;
    mFlags |= source.mFlags;
    const int n = source.mSamples.mSize;
    if (n == 0) return;
    mBounds.SetPoint(source.mSamples[0].mValue);
    mStartTime = mEndTime = source.mSamples[0].mTime;
    // One key is the box and the time range themselves.
    if (n < 2) return;
    // Box and range must be complete before any key is packed; widening them later would change
    // what the words already stored decode to.
    for (int i = 1; i < n; ++i) {
        const auto& key = source.mSamples[i];
        mBounds.AddPoint(key.mValue);
        if (key.mTime < mStartTime) mStartTime = key.mTime;
        if (key.mTime > mEndTime) mEndTime = key.mTime;
    }
    mSamples.Resize(n);
    for (const auto& key : source.mSamples) {
        Sample sample;
        // With times running from 1 to 3, a key at 1.5 gives 0.25 * 16383 = 4095.75, stored as
        // 4095 and decoded to about 1.4999. If all keys share one time, the time bits are 0 and
        // decode to that time.
        sample.mTimeWord = CompressedKeyTime::Encode(key.mTime, key.mTangentMode, mStartTime, mEndTime);
        sample.mValueWord = key.mValue.PackInBox(mBounds.mMin, mBounds.mMax);
        mSamples.Push(sample);
    }
}

AnimationValueInterfaceBase* CompressedVector3Keys::GetEditableKeys() {
    auto* keys = new KeyframedValue<Vector3>;
    keys->mName = mName;
    keys->mFlags |= mFlags;
    KeyframedValue<Vector3>::Sample key;
    // Rebuilds a single key: (1, 2, 3) at 0.5 was stored as a box with both corners at (1, 2, 3)
    // and a start time of 0.5. Its tangent mode was not stored, so the key keeps the default.
    if (mSamples.mSize == 0) {
        key.mTime = mStartTime;
        key.mValue = mBounds.mMin;
        keys->mSamples.Push(key);
    }
    for (const Sample& sample : mSamples) {
        key.mTime = CompressedKeyTime::DecodeTime(sample.mTimeWord, mStartTime, mEndTime);
        key.mTangentMode = CompressedKeyTime::DecodeMode(sample.mTimeWord);
        key.mValue.UnpackInBox(sample.mValueWord, mBounds.mMin, mBounds.mMax);
        keys->mSamples.Push(key);
    }
    keys->FinalizeKeys();
    return keys;
}

MetaClassDescription* CompressedVector3Keys::GetClassDescription() {
    return GetMetaClassDescription<CompressedVector3Keys>();
}

MetaOpResult CompressedVector3Keys::MetaOperation_Serialize(void* object, MetaClassDescription* classDescription,
                                                            MetaMemberDescription*, void* userData) {
    auto& self = *static_cast<CompressedVector3Keys*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    CompressedKeyStream::Transfer(stream, classDescription, self, self.mSamples, [&] {
        // Six floats, minimum corner first, then the two times. The fields carry no labels, so
        // reading and writing share this one order.
        for (Vector3* corner : {&self.mBounds.mMin, &self.mBounds.mMax}) {
            CompressedKeyStream::Field(stream, corner->x);
            CompressedKeyStream::Field(stream, corner->y);
            CompressedKeyStream::Field(stream, corner->z);
        }
        CompressedKeyStream::Field(stream, self.mStartTime);
        CompressedKeyStream::Field(stream, self.mEndTime);
    });
    return stream.HasFailed() ? eMetaOpFail : eMetaOpSuccess;
}

MetaClassDescription* CompressedVector3Keys::Sample::RegisterMetaMembers() {
    MetaRegistrar<Sample> r;
    return r.Done();
}

MetaClassDescription* CompressedVector3Keys::RegisterMetaMembers() {
    MetaRegistrar<CompressedVector3Keys> r;
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &CompressedVector3Keys::MetaOperation_Serialize);
    r.Base<AnimationValueInterfaceBase>("Baseclass_AnimationValueInterfaceBase");
    return r.Done();
}
