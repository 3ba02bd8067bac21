#pragma once
// One agent of a chore: its name (matched without regard to case), the
// indices of the chore's tracks it plays, in the order they were added, and
// how it is attached to another agent while the chore plays.
#include <cstdint>

#include "core/DCArray.h"
#include "core/Flags.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/PtrMeta.h"

class Chore;

class ChoreAgent {
public:
    // Bits of mFlags.
    enum : int {
        eNoRootMotion = 0x1,            // mover values of this agent's tracks are not applied
        eGroupFilterNonSkeleton = 0x2,  // values that are not joints pass a track's group filter
    };

    class Attachment {
    public:
        bool mbDoAttach = false;
        String mAttachTo;
        // A joint of that agent; empty attaches to the agent's own node.
        String mAttachToNode;
        // Local to the parent node.
        Vector3 mAttachPos;
        Quaternion mAttachQuat;
        bool mbAttachPreserveWorldPos = true;
        bool mbLeaveAttachedWhenComplete = false;

        static MetaClassDescription* RegisterMetaMembers();
    };

    static MetaClassDescription* RegisterMetaMembers();

    // Declared members, in file order (mpChore is never written).
    Ptr<Chore> mpChore;
    String mAgentName;
    Flags mFlags;
    DCArray<int32_t> mResources;
    Attachment mAttachment;
};

template <> struct MetaTypeName<ChoreAgent> : MetaNamed<"class ChoreAgent"> {};
template <> struct MetaTypeName<ChoreAgent::Attachment> : MetaNamed<"class ChoreAgent::Attachment"> {};
template <> struct MetaTypeName<Ptr<ChoreAgent>> : MetaTemplateName<"class Ptr", ChoreAgent> {};
