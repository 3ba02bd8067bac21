#pragma once
// The part of a playing chore that belongs to one agent, as far as it is built
// yet: it knows its agent, its chore resource and its controller, and keeps
// one mixer per value name into which the chore's animations hand their
// values. The chores complete it.
#include "anim/Animation.h"
#include "anim/PlaybackController.h"
#include "core/Ptr.h"

class Agent;
class ChoreResource;

class ChoreAgentInst : public Animation {
public:
    ChoreAgentInst(Ptr<Agent> agent, ChoreResource* resource, Ptr<PlaybackController> controller);
    ~ChoreAgentInst() override;

    Ptr<Agent> GetAgent() const;
    ChoreResource* GetChoreResource() const { return mpChoreResource; }
    PlaybackController* GetController() const { return mpController.Get(); }

    // Joins `value` to the mixer of its name (made through the value type's
    // mixer creator, taking the value's name and flags, when missing) under
    // `controller`, scaled by the instance's contribution scale. A type that
    // makes no mixer takes nothing.
    void AddAnimationValue(Ptr<PlaybackController> controller, AnimationValueInterfaceBase* value);

    // In [0, 1]: how much of each handed value the mixers take.
    float mContributionScale = 1.0f;

private:
    Ptr<Agent> mpAgent;
    ChoreResource* mpChoreResource;
    Ptr<PlaybackController> mpController;
};
