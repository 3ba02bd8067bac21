#pragma once
// The packed file form of a rotation curve (KeyframedValue<Quaternion>): each key
// a time word and a rotation word (Quaternion::PackCompressed), 6 bytes. Like
// CompressedVector3Keys it exists only around files.
#include <cstdint>

#include "anim/AnimationValueInterfaceBase.h"
#include "core/DCArray.h"
#include "core/Quaternion.h"

template <class T> class KeyframedValue;

class CompressedQuaternionKeys : public AnimationValueInterfaceBase {
public:
    struct Sample {
        uint16_t mTimeWord = 0;   // bits 0-13 time, 14-15 tangent mode
        uint32_t mValueWord = 0;  // the packed rotation
        static MetaClassDescription* RegisterMetaMembers();
    };

    float mStartTime = 0.0f;
    float mEndTime = 0.0f;
    DCArray<Sample> mSamples;

    // Fills this new value from the curve; every key, even a single one, is a sample.
    void Encode(KeyframedValue<Quaternion>& source);

    MetaClassDescription* GetValueType() override { return GetClassDescription(); }
    MetaClassDescription* GetTypeDescription() override { return GetClassDescription(); }
    MetaClassDescription* GetClassDescription() override;
    // A new KeyframedValue<Quaternion> with the decoded keys; the caller owns it.
    AnimationValueInterfaceBase* GetEditableKeys() override;

    static MetaOperationFn MetaOperation_Serialize;
    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<CompressedQuaternionKeys> : MetaNamed<"class CompressedQuaternionKeys"> {};
template <>
struct MetaTypeName<CompressedQuaternionKeys::Sample> : MetaNamed<"struct CompressedQuaternionKeys::Sample"> {};
