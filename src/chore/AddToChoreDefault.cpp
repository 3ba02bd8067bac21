#include "chore/AddToChoreDefault.h"

#include "anim/KeyframedValue.h"
#include "chore/ChoreResource.h"

MetaOpResult MetaOp_AddToChoreDefault(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // The resource's play time and weight over chore time; curves it has already
    // (an edited chore) are kept as they are.
    auto* resource = static_cast<ChoreResource*>(userData);
    if (!resource)
        return eMetaOpFail;
    Animation& control = resource->mControlAnimation;
    if (!control.FindValueByName(String("time"))) {
        KeyframedValue<float>* time = resource->AddKeyframedFloat(String("time"));
        time->mFlags |= eValueFlag_TimeCurve;
        time->mMinVal = 0.0f;
        time->mMaxVal = resource->mResLength;
    }
    if (!control.FindValueByName(String("contribution"))) {
        KeyframedValue<float>* contribution = resource->AddKeyframedFloat(String("contribution"));
        contribution->mFlags |= eValueFlag_ContributionCurve;
        contribution->mMinVal = 0.0f;
        contribution->mMaxVal = 1.0f;
    }
    return eMetaOpSuccess;
}
