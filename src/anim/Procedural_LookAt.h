#pragma once
// Computed turns toward a target. A look-at is an animation of one rotation
// value whose every sample turns a host bone of an agent toward another agent,
// one of its nodes or the view camera, within a left/right limit and separate
// up and down limits. It plays as a resource of a chore: it writes its default
// keys into the chore resource's properties, and when the chore starts on an
// agent it binds to that agent and follows those keys through callbacks.
//
// By default the rotation goes to a private node ("<bone>:procedual look",
// spelled so) inserted between the bone and its parent, so that the bone keeps
// its own animation under the look.
#include "anim/AnimatedValueInterface.h"
#include "anim/Animation.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "resource/WeakPtr.h"

class Agent;
class ChoreAgentInst;
class ChoreResource;
class Node;
class PropertySet;
class Procedural_LookAt;

// The look limits, radians.
struct LookLimits {
    float mYaw;
    float mUp;
    float mDown;
};
// Degrees as the keys give them, to radians.
constexpr float kLookDegrees = 0.017453292f;
// Until a binding reads the keys (eyes keep them): 40 degrees to either side, 35 up, 20 down.
constexpr LookLimits kDefaultLookLimits{40.0f * kLookDegrees, 35.0f * kLookDegrees, 20.0f * kLookDegrees};

// The rotation that turns `host`'s +Z toward `target` (world) within `limits`:
// the direction is measured in the host's frame with its local rotation set to
// `rest` for the measurement. A target at the host gives the identity.
Quaternion ComputeLookRotation(Node& host, const Quaternion& rest, const Vector3& target, const LookLimits& limits);

// The one value of a look-at: each SetTime asks its owner for the rotation.
class Procedural_LookAt_Value : public AnimatedValueInterface<Quaternion> {
public:
    Procedural_LookAt* mpOwner = nullptr;

    void SetTime(float time) override;
    MetaClassDescription* GetClassDescription() override;

    static MetaOperationFn MetaOperation_Serialize;
    static MetaClassDescription* RegisterMetaMembers();
};

class Procedural_LookAt : public Animation {
public:
    // Keys of the chore resource's properties.
    static constexpr const char* kTargetAgent = "Target Agent";
    static constexpr const char* kTargetNode = "Target Agent Node";
    static constexpr const char* kTargetOffset = "Target Agent Node Offset";
    static constexpr const char* kYawLimit = "Max Left/Right Angle";
    static constexpr const char* kUpLimit = "Max Up Angle";
    static constexpr const char* kDownLimit = "Max Down Angle";
    static constexpr const char* kUsePrivateNode = "Use Private Node";
    static constexpr const char* kHostNode = "Host Agent Node";
    static constexpr const char* kPrivateNodeSuffix = ":procedual look";

    PropertySet* mpResourceProperties = nullptr;
    WeakPtr<Agent> mHostAgent;
    String mHostNode;
    // "cam" (exactly) is the view camera's agent.
    String mTargetAgent;
    String mTargetNode;
    bool mbUsePrivateNode = true;
    Vector3 mTargetOffset;
    Quaternion mRestRotation;
    LookLimits mLimits;

    Procedural_LookAt();
    // Takes the source's value over (as every animation copy does) and makes
    // itself its owner.
    Procedural_LookAt(const Procedural_LookAt& other);
    ~Procedural_LookAt() override;
    MetaClassDescription* GetClassDescription() override;

    // A new look-at holding its one value; the caller owns it.
    static Procedural_LookAt* Create();

    // Chore resource (user data of Meta_AddToChore): the "contribution" curve
    // and the default keys.
    void AddToChore(ChoreResource& resource);
    // Chore agent instance (user data of MetaOp_AddToChoreAgentInst): binds to
    // its agent and its resource's keys, then hands the value over.
    MetaOpResult AddToChoreAgentInst(ChoreAgentInst& instance);

    Quaternion ComputeRotation();

    // Key callbacks.
    void SetUsePrivateNode(bool use) { mbUsePrivateNode = use; }
    void SetTargetAgent(const String& name) { mTargetAgent = name; }
    void SetTargetNode(const String& name) { mTargetNode = name; }
    void SetTargetOffset(const Vector3& offset) { mTargetOffset = offset; }
    void SetHostNode(const String& name);
    void SetYawLimit(float degrees);
    void SetUpLimit(float degrees);
    void SetDownLimit(float degrees);

    static MetaOperationFn MetaOperation_Serialize;
    static MetaOperationFn MetaOperation_AddToChore;
    static MetaOperationFn MetaOperation_AddToChoreAgentInst;
    static MetaClassDescription* RegisterMetaMembers();

private:
    void LinkValue();
    Node* FindHostNode();
    void SetUpPrivateNode();
};

template <> struct MetaTypeName<Procedural_LookAt> : MetaNamed<"class Procedural_LookAt"> {};
template <> struct MetaTypeName<Procedural_LookAt_Value> : MetaNamed<"class Procedural_LookAt_Value"> {};

// The "contribution" curve (flag 0x4, 0 to 1) a computed animation needs in its
// chore resource's control animation, added once.
void AddContributionCurve(ChoreResource& resource);
