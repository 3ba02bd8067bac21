#pragma once
// Eyes that follow the camera: an animation of three rotation values (left eye,
// right eye, head, named after the agent's bones when bound) that turn toward
// the view camera of the bottom visible scene, measured in the right eye's
// frame, within fixed limits. The eyes take ten times their controller's
// contribution (up to all of it), the head a tenth of its turn. Nothing of it
// is written to a file: reading one builds a fresh one.
#include "anim/Procedural_LookAt.h"

class ProceduralEyes;

class Procedural_Eyes_Value : public AnimatedValueInterface<Quaternion> {
public:
    // An eye follows its controller's contribution; the head keeps its own.
    bool mbEye = true;
    ProceduralEyes* mpOwner = nullptr;

    void SetTime(float time) override;
    float GetContribution(float controllerContribution) override;
    // Shares the look-at value's class (whose file form is empty).
    MetaClassDescription* GetClassDescription() override;
};

class ProceduralEyes : public Animation {
public:
    WeakPtr<Agent> mHostAgent;
    Procedural_Eyes_Value* mpLeftEye = nullptr;
    // Its bone is the frame the direction is measured in.
    Procedural_Eyes_Value* mpRightEye = nullptr;
    Procedural_Eyes_Value* mpHead = nullptr;
    float mHeadWeight = 0.1f;
    LookLimits mLimits;

    ProceduralEyes();
    // Takes the values over (as every animation copy does) and makes itself their owner.
    ProceduralEyes(const ProceduralEyes& other);
    ~ProceduralEyes() override;
    MetaClassDescription* GetClassDescription() override;

    // A new eyes animation; the caller owns it.
    static ProceduralEyes* Create() { return new ProceduralEyes; }

    MetaOpResult AddToChoreAgentInst(ChoreAgentInst& instance);
    Quaternion ComputeRotation();

    static MetaOperationFn MetaOperation_Serialize;
    static MetaOperationFn MetaOperation_AddToChore;
    static MetaOperationFn MetaOperation_AddToChoreAgentInst;
    static MetaClassDescription* RegisterMetaMembers();

private:
    void LinkValues();
};

template <> struct MetaTypeName<ProceduralEyes> : MetaNamed<"class ProceduralEyes"> {};
