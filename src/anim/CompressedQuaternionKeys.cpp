/*
 * Converts a rotation curve to 16-bit time words and 32-bit rotation words, and back to editable
 * keys. Encode must find the curve's time range first, because each time word is a fraction of it.
 * The same range is streamed ahead of the samples, so decoding depends on it staying unchanged.
 */
#include "anim/CompressedQuaternionKeys.h"

#include "anim/CompressedKeys.h"
#include "anim/KeyframedValue.h"

void CompressedQuaternionKeys::Encode(KeyframedValue<Quaternion>& source) {
    mName = source.mName;
    // Flags are merged, so bits already set on this value survive.
    mFlags |= source.mFlags;
    const int n = source.mSamples.mSize;
    if (n == 0) return;
    mStartTime = mEndTime = source.mSamples[0].mTime;
    for (int i = 1; i < n; ++i) {
        const float t = source.mSamples[i].mTime;
        if (t < mStartTime) mStartTime = t;
        if (t > mEndTime) mEndTime = t;
    }
    mSamples.Resize(n);
    for (const auto& key : source.mSamples) {
        Sample sample;
        // Time is truncated to a step of the range: in a range of 0 to 2, time 1 gives 8191.5, is
        // stored as 8191 and decodes to about 0.99994.
        sample.mTimeWord = CompressedKeyTime::Encode(key.mTime, key.mTangentMode, mStartTime, mEndTime);
        Quaternion rotation = key.mValue;
        sample.mValueWord = rotation.PackCompressed();
        mSamples.Push(sample);
    }
}

AnimationValueInterfaceBase* CompressedQuaternionKeys::GetEditableKeys() {
    auto* keys = new KeyframedValue<Quaternion>;
    keys->mName = mName;
    keys->mFlags |= mFlags;
    KeyframedValue<Quaternion>::Sample key;
    for (const Sample& sample : mSamples) {
        key.mTime = CompressedKeyTime::DecodeTime(sample.mTimeWord, mStartTime, mEndTime);
        key.mTangentMode = CompressedKeyTime::DecodeMode(sample.mTimeWord);
        key.mValue.UnpackCompressed(sample.mValueWord);
        keys->mSamples.Push(key);
    }
    // Runs once all keys are in place.
    keys->FinalizeKeys();
    return keys;
}

MetaClassDescription* CompressedQuaternionKeys::GetClassDescription() {
    return GetMetaClassDescription<CompressedQuaternionKeys>();
}

MetaOpResult CompressedQuaternionKeys::MetaOperation_Serialize(void* object, MetaClassDescription* classDescription,
                                                               MetaMemberDescription*, void* userData) {
    auto& self = *static_cast<CompressedQuaternionKeys*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    CompressedKeyStream::Transfer(stream, classDescription, self, self.mSamples, [&] {
        CompressedKeyStream::Field(stream, self.mStartTime);
        CompressedKeyStream::Field(stream, self.mEndTime);
    });
    return stream.HasFailed() ? eMetaOpFail : eMetaOpSuccess;
}

// No members are registered: the stream code writes the two words one by one, which keeps a sample
// at 6 bytes whatever padding the struct has.
MetaClassDescription* CompressedQuaternionKeys::Sample::RegisterMetaMembers() {
    MetaRegistrar<Sample> r;
    return r.Done();
}

MetaClassDescription* CompressedQuaternionKeys::RegisterMetaMembers() {
    MetaRegistrar<CompressedQuaternionKeys> r;
    // The time range and samples are not registered as members, so this operation is what carries
    // them.
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &CompressedQuaternionKeys::MetaOperation_Serialize);
    r.Base<AnimationValueInterfaceBase>("Baseclass_AnimationValueInterfaceBase");
    return r.Done();
}
