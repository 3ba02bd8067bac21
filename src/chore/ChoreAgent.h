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
class ChoreResource;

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

    // The name every look-at track of a chore bears.
    static constexpr const char* kLookAtResourceName = "Procedural Look At";

    const String& GetName() const { return mAgentName; }
    Chore* GetChore() const { return mpChore.Get(); }

    // ---- the indices of the tracks the agent plays ----
    bool HasResourceIndex(int index) const;
    // The position of `index` in the list, appended when missing.
    int AddResourceIndex(int index);
    void RemoveResourceIndexAll(int index);
    // After the chore removed track `index`: its entries go and the ones above
    // it move down by one.
    void OnResourceRemoved(int index);
    // A new track of this agent with track `index`'s settings and resource,
    // fresh control curves and no blocks; null when the agent does not play it.
    ChoreResource* DuplicateResource(int index);

    // ---- the agent's own tracks ----
    // The track named like the agent (its keyed properties) and the one named
    // like it + " blocking"; made (priority 100000, curves emptied) only when
    // `create` is set, else null when missing. A made one joins the agent.
    ChoreResource* GetAgentResource(bool create);
    ChoreResource* GetBlockingResource(bool create);
    // The agent and its own tracks take the new name; none is made.
    void Rename(const String& name);
    // An embedded look-at toward `targetAgent` (its node, offset by
    // `targetOffset`), played by this agent. With a positive start it gets a
    // block of `length` seconds and a contribution envelope with these fades
    // (each cut to half the length when together they exceed it); callers that
    // place their own blocks pass -1. Null when the look-at cannot be made.
    ChoreResource* AddLookAtResource(float start, float length, const String& targetAgent, const String& targetNode,
                                     const Vector3& targetOffset, float fadeIn, float fadeOut);
    // The same with one fade both ways; a fade of 0 takes the preference
    // "Procedural Look At Fade Time" (0.6 s without it).
    ChoreResource* AddProceduralLookAt(float start, float length, const String& targetAgent,
                                       const String& targetNode, const Vector3& targetOffset, float fade);

    // Loads, before the chore plays, the idles its own track keys: every
    // "Style Idle" class name looked up in every guide a "Style Guide" key
    // names (the actor's own guide is not assumed).
    void PreloadStyleIdles();

    static MetaOperationFn MetaOperation_PreloadStyleIdles;
    static MetaClassDescription* RegisterMetaMembers();

    // Declared members, in file order (mpChore is never written).
    Ptr<Chore> mpChore;
    String mAgentName;
    Flags mFlags;
    DCArray<int32_t> mResources;
    Attachment mAttachment;

private:
    // The agent's own track `name` (bit `flag` of its flags), made when missing
    // and `create` is set.
    ChoreResource* OwnTrack(const String& name, bool create, int flag);
    // Drops the entries equal to `index`; with `lowerAbove` the ones above it
    // move down by one.
    void OnResourceRemoved(int index, bool lowerAbove);
};

template <> struct MetaTypeName<ChoreAgent> : MetaNamed<"class ChoreAgent"> {};
template <> struct MetaTypeName<ChoreAgent::Attachment> : MetaNamed<"class ChoreAgent::Attachment"> {};
template <> struct MetaTypeName<Ptr<ChoreAgent>> : MetaTemplateName<"class Ptr", ChoreAgent> {};
