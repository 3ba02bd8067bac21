#pragma once
// One resource of a chore (an animation, a sound, a look-at, ...) as far as it
// is built yet: its control animation, whose float curves carry the resource's
// play time ("time"), weight ("contribution") and other channels over chore
// time; its length; its property keys; its flags.
#include "anim/Animation.h"
#include "core/Flags.h"
#include "core/String.h"
#include "resource/PropertySet.h"

template <class T> class KeyframedValue;

class ChoreResource {
public:
    // Bits of mFlags.
    enum : int {
        eNoRootMotion = 0x1,    // the hand-over to the agent leaves out root-motion values
        eMusicChannel = 0x4,    // the per-agent controller plays on the music channel
    };

    Animation mControlAnimation;
    // Seconds.
    float mResLength = 0.0f;
    PropertySet mResourceProperties;
    Flags mFlags;

    // A new empty float curve of the control animation; callers look for an
    // existing one of that name first.
    KeyframedValue<float>* AddKeyframedFloat(const String& name) { return mControlAnimation.AddKeyframedFloat(name); }
};
