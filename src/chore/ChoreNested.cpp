// A chore placed on a track of another chore: it plays on that track's clock
// and on the agent the enclosing track drives.
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "core/Console.h"
#include "meta/MetaOpDefaults.h"
#include "scene/Agent.h"

namespace {

// Whether `chore` is already being played somewhere up the clock chain that
// ends in `controller`: a chore nested in itself, directly or through other
// chores, would otherwise be instantiated without end.
bool PlaysUpTheChain(const Chore* chore, PlaybackController* controller) {
    for (Ptr<PlaybackController> c(controller); c; c = c->GetParent())
        if (ChoreInst* instance = c->GetObjData<ChoreInst>(String(), false); instance && instance->GetChore() == chore)
            return true;
    return false;
}

} // namespace

void Chore::AddToChoreAgentInst(ChoreAgentInst& enclosing) {
    Ptr<PlaybackController> controller(enclosing.GetController());
    if (!controller) return;
    if (PlaysUpTheChain(this, controller.Get())) {
        ConsoleReportf(0, nullptr, "Chore \"%s\" is nested in itself; the nested play is skipped", mName.c_str());
        return;
    }
    auto* nested = new ChoreInst;
    controller->AddObjData<ChoreInst>(nested, String());
    nested->SetChore(this);
    nested->SetController(controller.Get());

    ChoreAgent* enclosingAgent = enclosing.GetChoreAgent();
    int index = enclosingAgent ? FindAgentIndex(enclosingAgent->mAgentName) : -1;
    if (index < 0) index = FindAgentIndex(String("default"));
    Ptr<Agent> agent = enclosing.GetAgent();
    if (index < 0 || !agent) return;
    nested->AddAgentInstance(GetAgent(index), agent.Get());
    // The enclosing track drives the nested instance as it drives an animation.
    if (ChoreAgentInst* instance = nested->FindAgentInst(agent.Get()))
        PerformMetaOperation(instance, GetMetaClassDescription<Animation>(), nullptr, eMetaOpAddToChoreAgentInst,
                             &MetaOp_AddToChoreAgentInstDefault, &enclosing);
}

MetaOpResult Chore::MetaOperation_AddToChoreAgentInst(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                      void* userData) {
    auto* enclosing = static_cast<ChoreAgentInst*>(userData);
    if (!object || !enclosing) return eMetaOpFail;
    static_cast<Chore*>(object)->AddToChoreAgentInst(*enclosing);
    return eMetaOpSuccess;
}
