#pragma once
// An agent's live skeleton: one node per joint of its skeleton, hung below a
// "Skeleton Instance" node under the agent's node, each posed every frame from
// a position mixer and a rotation mixer into which the animations playing on
// the agent bind their bone values. Nodes that are not joints (look targets)
// are added by name and posed the same way. Kept as the agent node's object
// data under the empty name, which owns it.
//
// Records are moved, never copied: each holds its node and the sources bound
// to its mixers.
#include "anim/AnimationMixer.h"
#include "anim/Skeleton.h"
#include "core/DCArray.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "resource/HandleBase.h"
#include "scene/Node.h"

class Agent;
class PropertySet;

class SkeletonInstance {
public:
    // Bits of a position mixer's mFlags: the kind of position values the bone
    // mixes, fixed by the first one bound.
    enum : int32_t {
        ePlainPositions = 0x400,
        eHomogenizedPositions = 0x800,
    };

    class SklNodeData {
    public:
        Ptr<Node> mNode;
        float mBoneLength = 1.0f;
        Vector3 mRestOffset;
        Quaternion mAnimScaleRotation;
        AnimationMixer<Vector3, 1> mPosMixer;
        AnimationMixer<Quaternion, 1> mQuatMixer;
        // Blend from the node's current local transform; otherwise from the
        // origin and the identity.
        bool mbBlendFromNode = true;

        SklNodeData() = default;
        explicit SklNodeData(Ptr<Node> node) : mNode(std::move(node)) {}
        SklNodeData(SklNodeData&&) noexcept = default;
        SklNodeData& operator=(SklNodeData&&) noexcept = default;
        SklNodeData(const SklNodeData&) = delete;
        SklNodeData& operator=(const SklNodeData&) = delete;

        // Poses the node from its mixers; `scale` multiplies plain positions.
        void Update(SkeletonInstance* instance, const Vector3& scale);

        static MetaClassDescription* RegisterMetaMembers();
    };

    Ptr<Agent> mpAgent;
    Ptr<Node> mRootNode;
    HandleLock<Skeleton> mhSkeleton;
    DCArray<SklNodeData> mNodes;
    DCArray<SklNodeData> mExtraNodes;

    SkeletonInstance() = default;
    SkeletonInstance(const SkeletonInstance&) = delete;
    SkeletonInstance& operator=(const SkeletonInstance&) = delete;
    ~SkeletonInstance();

    // A node per joint of `skeleton` (in its rest pose) under a new "Skeleton
    // Instance" node below `parent`; registered on `parent` when it has an agent.
    static SkeletonInstance* Create(Skeleton& skeleton, Ptr<Node> parent);

    // Binds a bone value of an animation the controller plays: to the joint of
    // its name, else to the last extra node of its name. Positions of the other
    // kind than the bone's first one are refused with a report.
    void AddValue(Ptr<PlaybackController> controller, AnimationValueInterfaceBase* value);
    // Takes every source of the controller off every node.
    void RemoveController(PlaybackController* controller);
    // Poses every joint, then every extra node.
    void Update();

    // The joint record whose node has exactly that name; null when none.
    SklNodeData* FindNode(const String& name);
    // The extra node of that name, made (unattached, blending from itself) when
    // missing and `create` is set.
    SklNodeData* FindOrAddNode(const String& name, bool create);

    static MetaClassDescription* RegisterMetaMembers();

    // The skeleton while it is in memory, else null.
    Skeleton* GetSkeleton() const;
};

template <> struct MetaTypeName<SkeletonInstance> : MetaNamed<"class SkeletonInstance"> {};
template <>
struct MetaTypeName<SkeletonInstance::SklNodeData> : MetaNamed<"struct SkeletonInstance::SklNodeData"> {};
// Records are moved, never copied: their arrays' descriptions offer no copy.
template <>
struct MetaLifecycleOf<DCArray<SkeletonInstance::SklNodeData>> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};

// The skeleton module: gives an agent whose properties derive from
// "module_skeleton.prop" and name a loadable "Skeleton File" its instance.
void AttachSkeletonModule(Ptr<Agent> agent, const Handle<PropertySet>& module);
// Writes "module_skeleton.prop" with its one key, an empty "Skeleton File".
void CreateSkeletonModuleProperties();
// Gives the module registry the module's attach pass and file builder.
void RegisterSkeletonModule();
// The live skeleton of `agent` (its node's object data); null when it has none.
SkeletonInstance* SkeletonInstanceOf(Agent* agent);
// The joint node `name` of the instance `node` carries; null when none.
Node* FindSkeletonInstanceNode(Node* node, const String& name);
// The same, only when the skeleton (loaded on demand) has an entry of that
// name too: a record left over from an older skeleton is no joint.
Node* FindSkeletonJointNode(Node* node, const String& name);
