#pragma once
// The packed file form of a position curve (KeyframedValue<Vector3>): each key a
// time word and a position quantised inside the curve's bounding box, 6 bytes.
// It exists only around files: an animation makes one just before writing and
// expands it back (GetEditableKeys) right after reading or writing; it is never
// sampled or edited.
#include <cstdint>

#include "anim/AnimationValueInterfaceBase.h"
#include "core/BoundingBox.h"
#include "core/DCArray.h"
#include "core/Vector3.h"

template <class T> class KeyframedValue;

class CompressedVector3Keys : public AnimationValueInterfaceBase {
public:
    struct Sample {
        uint16_t mTimeWord = 0;   // bits 0-13 time, 14-15 tangent mode
        uint32_t mValueWord = 0;  // the position packed in mBounds
        static MetaClassDescription* RegisterMetaMembers();
    };

    float mStartTime = 0.0f;
    float mEndTime = 0.0f;
    BoundingBox mBounds;
    DCArray<Sample> mSamples;

    // Fills this new value from the curve. A one-key curve keeps no samples: its
    // key is the box and the time range.
    void Encode(KeyframedValue<Vector3>& source);

    MetaClassDescription* GetValueType() override { return GetClassDescription(); }
    MetaClassDescription* GetTypeDescription() override { return GetClassDescription(); }
    MetaClassDescription* GetClassDescription() override;
    // A new KeyframedValue<Vector3> with the decoded keys; the caller owns it.
    AnimationValueInterfaceBase* GetEditableKeys() override;

    static MetaOperationFn MetaOperation_Serialize;
    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<CompressedVector3Keys> : MetaNamed<"class CompressedVector3Keys"> {};
template <>
struct MetaTypeName<CompressedVector3Keys::Sample> : MetaNamed<"struct CompressedVector3Keys::Sample"> {};
