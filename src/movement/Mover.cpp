#include "movement/Mover.h"

#include "scene/Agent.h"
#include "scene/Node.h"

namespace {
LinkedList<Mover>& Movers() {
    static LinkedList<Mover> list;
    return list;
}
} // namespace

Mover::Mover() { Movers().AddTail(this); }

Mover::Mover(const Mover& other) : ListNode<Mover>(), mpAgent(other.mpAgent), mbEnabled(other.mbEnabled) {
    Movers().AddTail(this);
}

Mover::~Mover() {
    Movers().Remove(this);
    mpAgent.Clear();
}

Mover* Mover::Of(Agent* agent, bool create) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<Mover>(String(), create) : nullptr;
}

int Mover::GetCount() { return Movers().mCount; }

MetaClassDescription* Mover::RegisterMetaMembers() {
    MetaRegistrar<Mover> r;
    r.Member<&Mover::mpAgent>("mpAgent");
    return r.Done();
}
