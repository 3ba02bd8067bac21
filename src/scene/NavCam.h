#pragma once
// A navigation camera: moves a camera agent by itself. It frames a target
// agent, orbits it, follows a camera animation, holds a scene position or
// frames a conversation, easing toward each new pose instead of cutting.
//
// It is an Animation of three output values (the "absoluteNode" position and
// rotation, the "Field of View") played on the camera agent under its own
// controller by the agent's animation manager: whatever the solve writes into
// them reaches the camera while that controller plays. The camera node itself
// is only posed for a moment to compute a look rotation and put back.
//
// One per camera agent whose properties derive from both the camera and the
// navigation-camera module, kept as the node's object data under the empty
// name; every navigation camera is in one global list, updated once a frame.
#include <cstdint>

#include "anim/AnimOrChore.h"
#include "anim/Animation.h"
#include "anim/PlaybackController.h"
#include "anim/SingleValue.h"
#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/Polar.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/EnumBase.h"
#include "resource/ObjOwner.h"
#include "resource/WeakPtr.h"

class Agent;
class Camera;
class Node;
class PropertySet;

class NavCam : public Animation, public ListNode<NavCam>, public ObjOwner {
public:
    enum Mode : int {
        eNone = 1,
        eLookAt = 2,
        eOrbit = 3,
        eAnimation_Track = 4,
        eAnimation_Time = 5,
        eAnimation_Pos_ProcedualLookAt = 6,
        eScenePosition = 7,
        eDynamicConversationCamera = 8,
    };
    struct EnumMode : EnumBase {
        Mode mVal;
        static MetaClassDescription* RegisterMetaMembers();
    };

    // Bits of mOrbitFlags.
    enum : uint32_t { eOrbitMinSet = 0x1, eOrbitMaxSet = 0x2, eOrbitPendingApplied = 0x4 };

    NavCam();
    // A copy (through the class description) takes the settings and the
    // references, not the source's place: it is in no list, owns no object data
    // and no controller, binds no keys, and has output values of its own.
    NavCam(const NavCam& other);
    NavCam& operator=(const NavCam&) = delete;
    ~NavCam() override;
    MetaClassDescription* GetClassDescription() override;
    void* GetObject() override { return this; }

    // The module attach pass: an agent deriving from this module and from the
    // camera module gets a mover, an animation manager and a bound NavCam.
    static void AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module);
    // Writes the default "module_nav_cam.prop".
    static void WriteModuleProperties();
    // Gives the module registry the module's attach pass and file builder.
    static void RegisterModule();
    // The module's nineteen keys with their defaults, in the file's order.
    static void AddModuleKeys(PropertySet& set);

    // Binds to `agent`'s keys and controller; an empty agent unbinds.
    void BindKeyCallbacks(Ptr<Agent> agent);
    // The "NavCam - Animation" callback: binds the camera animation.
    void SetAnimation(AnimOrChore animation);
    // mbResetPending becomes `settle`; true solves at once.
    void Settle(bool settle);
    bool IsSettled() const { return !mbMoving; }

    // The frame step: every navigation camera, head to tail.
    static void UpdateAll();
    // Every navigation camera snaps at its next solve; the next frame is not drawn.
    static void ResetAll();
    static int GetCount();
    // The navigation camera of an agent's node, or null.
    static NavCam* Of(Agent* agent);

    void Update();
    void Solve();
    // The camera animation's time that best frames `aimPoint` (see the .cpp).
    float FindBestAnimationTime(const Vector3& aimPoint);

    // Key callbacks.
    void SetMode(EnumMode mode) { mMode = mode; }
    void SetHomePos(Vector3 home) { mHomePos = home; }
    void SetHorizontalTriggerPercentage(float value) { mHorizontalTriggerPercentage = value; }
    void SetVerticalTriggerPercentage(float value) { mVerticalTriggerPercentage = value; }
    void SetTargetAgentName(String name);
    void SetTargetNodeName(String name);
    void SetTargetOffset(Vector3 offset) { mTargetOffset = offset; }
    void SetOrbitOffset(Polar offset);
    void SetOrbitMin(Polar bound);
    void SetOrbitMax(Polar bound);
    void SetAnimationTime(float time);
    void SetDampenValue(float value) { mDampenValue = value; }
    void SetInterestingAgents(DCArray<String> agents) { mInterestingAgents = agents; }
    void SetResetOnActivate(bool on) { mbResetOnActivate = mbResetPending = on; }
    void SetOrbitRelative(bool on) { mbOrbitRelative = on; }
    void SetDynamicConversationAgentName(String name) { mDynamicConversationAgentName = name; }
    void SetDynamicConversationDistance(float distance) { mDynamicConversationDistance = distance; }
    void SetAlwaysActive(bool on) { mbAlwaysActive = on; }

    Ptr<PlaybackController> GetController() const { return mpController; }
    Animation* GetNavCamAnimation() const { return mpNavCamAnimation.Get(); }
    Agent* GetTarget() const { return mpTarget.Get(); }
    bool IsResetPending() const { return mbResetPending; }
    uint32_t GetOrbitFlags() const { return mOrbitFlags; }
    const Polar& GetPendingOrbitOffset() const { return mPendingOrbitOffset; }
    SingleValue<Vector3>* GetPositionValue() const { return mpNodePositionValue; }
    SingleValue<Quaternion>* GetRotationValue() const { return mpNodeRotationValue; }
    SingleValue<float>* GetFovValue() const { return mpFovValue; }
    float GetDynamicConversationDistance() const { return mDynamicConversationDistance; }
    const String& GetTargetAgentName() const { return mTargetAgentName; }
    const String& GetTargetNodeName() const { return mTargetNodeName; }
    const DCArray<String>& GetInterestingAgents() const { return mInterestingAgents; }
    bool IsAlwaysActive() const { return mbAlwaysActive; }
    bool IsResetOnActivate() const { return mbResetOnActivate; }

    static MetaClassDescription* RegisterMetaMembers();

    // The reflected members, in order.
    Ptr<Agent> mpAgent;
    EnumMode mMode{{}, eLookAt};
    Vector3 mHomePos;
    WeakPtr<Agent> mpTarget;
    Vector3 mTargetOffset;
    bool mbMoving = false;
    AnimOrChore mhNavCamAnim;
    float mAnimationTime = 0.0f;
    float mHorizontalTriggerPercentage = 0.25f;
    float mVerticalTriggerPercentage = 0.25f;
    float mDampenValue = 5.0f;
    Polar mOrbitPos;
    Polar mOrbitMax;
    Polar mOrbitMin;
    float mMinMoveAmount = 0.1f;
    float mMinRotateAmount = 1.5f;
    bool mbOrbitRelative = false;

private:
    void CreateOutputValues();
    // `offset` clamped per component into the bounds becomes the orbit offset in force.
    void ApplyOrbitOffset(const Polar& offset);
    // Drops the held controller after running its completion and stop callbacks.
    void ReleaseController();
    // The camera animation's values bound by name and type; a missing
    // "absoluteNode" value is reported.
    void BindAnimationValues();
    // The easing factor of this frame: time scale × average frame time × dampen.
    float EasingFactor() const;
    // The controller's time, its parent's when it follows its parent.
    float ControllerTime() const;
    // `value` at the controller's time, or null when not bound.
    bool AnimPositionAt(Vector3& out);
    bool AnimRotationAt(Quaternion& out);
    // The rotation that faces `lookPoint` from `position` (the camera node posed
    // there for a moment and put back).
    Quaternion LookRotation(Node* node, const Vector3& position, const Vector3& lookPoint);

    bool mbTargetResolved = false;
    String mTargetAgentName;
    String mTargetNodeName;
    Camera* mpCamera = nullptr;
    Ptr<PlaybackController> mpController;
    SingleValue<Vector3>* mpNodePositionValue = nullptr;
    SingleValue<Quaternion>* mpNodeRotationValue = nullptr;
    SingleValue<float>* mpFovValue = nullptr;
    DCArray<String> mInterestingAgents;
    bool mbAlwaysActive = false;
    bool mbResetOnActivate = true;
    bool mbResetPending = true;
    Ptr<Animation> mpNavCamAnimation;
    AnimatedValueInterface<Vector3>* mpAnimPositionValue = nullptr;
    AnimatedValueInterface<Quaternion>* mpAnimRotationValue = nullptr;
    AnimationValueInterfaceBase* mpAnimFovValue = nullptr;
    String mDynamicConversationAgentName;
    float mDynamicConversationDistance = 2.0f;
    uint32_t mOrbitFlags = 0;
    Polar mPendingOrbitOffset;
    // False for a copy: it is not in the global list.
    bool mbListed = false;
};

template <> struct MetaTypeName<NavCam> : MetaNamed<"class NavCam"> {};
template <> struct MetaTypeName<NavCam::Mode> : MetaNamed<"enum NavCam::Mode"> {};
template <> struct MetaTypeName<NavCam::EnumMode> : MetaNamed<"struct NavCam::EnumMode"> {};
