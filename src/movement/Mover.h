#pragma once
// An agent's mover: moves the agent by the root motion of the animations it
// plays. Kept as the agent node's object data under the empty name, made on
// first use (an animation played with root motion, or a script switching
// movement). Every mover sits in one global list, oldest first.
//
// So far it knows its agent and whether movement is on; its mixers, its
// controller callbacks and its per-frame update come with root motion (the
// engine's seams Mover::CreateControllerCallback, Mover::AddRootMotionValue and
// Mover::UpdateAll stand for them).
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "meta/MetaClassDescription_Typed.h"

class Agent;

class Mover : public ListNode<Mover> {
public:
    Ptr<Agent> mpAgent;
    bool mbEnabled = true;

    Mover();
    // A copy takes its own place in the global list.
    Mover(const Mover& other);
    Mover& operator=(const Mover&) = delete;
    ~Mover();

    void SetAgent(Ptr<Agent> agent) { mpAgent = agent; }

    // The mover of `agent`'s node, made when missing and `create` is set; null
    // for an agent without a node.
    static Mover* Of(Agent* agent, bool create);
    static int GetCount();

    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<Mover> : MetaNamed<"class Mover"> {};
