/*
 * Binds a chore's agents to agents in the scene and drives their tracks while a controller plays.
 * The chore and the controller must be set before Start, which reads the one and hands the other
 * to every agent instance and animation manager. From then on UpdateAll reaches the instance
 * through the shared list. When the controller stops, the instance leaves that list and lets go of
 * both, but its agent instances live on until Reset or the destructor deletes them.
 */
#include "chore/ChoreInst.h"

#include <algorithm>

#include "anim/AnimationManager.h"
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "core/Console.h"
#include "core/FrameClock.h"
#include "scene/Agent.h"
#include "scene/NavCam.h"
#include "scene/Scene.h"

namespace {

using PC = PlaybackController;

// The list is built on first use, so it is ready however early an instance is made.
LinkedList<ChoreInst>& Instances() {
    static LinkedList<ChoreInst> list;
    return list;
}

} // namespace

ChoreInst::ChoreInst() {
    Instances().AddTail(this);
    mbListed = true;
}

ChoreInst::~ChoreInst() {
    // Reset has to come first: ending the controller can run OnControllerStopped, which still
    // reads the chore. That callback may already have left the list, which LeaveList allows for.
    Reset();
    LeaveList();
    mpController.Clear();
    mhChore = Handle<Chore>();
    mpChore = nullptr;
}

void ChoreInst::LeaveList() {
    if (!mbListed) return;
    Instances().Remove(this);
    mbListed = false;
}

const LinkedList<ChoreInst>& ChoreInst::GetList() { return Instances(); }

void ChoreInst::SetChore(Chore* chore) {
    mpChore = chore;
    mhChore = Handle<Chore>(chore ? chore->mCacheInfo : nullptr);
}

Chore* ChoreInst::GetChore() const {
    // The handle goes first whenever it has a cache record; the plain pointer serves only a chore
    // without one.
    if (mhChore.mpHandleObjectInfo) return static_cast<Chore*>(mhChore.GetHandleObjectPointer());
    return mpChore;
}

void ChoreInst::SetController(PlaybackController* controller) {
    // The old controller loses its callback before the new one is bound, so a later stop of the
    // old one cannot end this play. Passing null just unbinds.
    if (PC* old = mpController.Get())
        PC::RemoveCallback(old->GetStoppedCallbacks(), this, &ChoreInst::OnControllerStopped);
    mpController = controller;
    if (controller)
        controller->AddStoppedCallback(Method<ChoreInst, PC>::Create(this, &ChoreInst::OnControllerStopped));
}

void ChoreInst::Start(const Map<String, String>* remap) {
    Chore* chore = GetChore();
    if (!chore) return;
    for (int i = 0; i < chore->GetNumAgents(); ++i) {
        ChoreAgent* choreAgent = chore->GetAgent(i);
        if (!choreAgent) continue;
        String name = choreAgent->mAgentName;
        // The remap changes only which agent is looked for; the names in use stay keyed by the
        // chore's own name.
        if (remap) {
            auto it = remap->find(name);
            if (it != remap->end()) name = it->second;
        }
        Ptr<Agent> agent = FindAgent(name);
        // A ".scene" name falls back on the bottom scene's agent when nothing was found, or when
        // the agent found came from a referenced scene. If there is no such scene agent, the first
        // result stands.
        if (name.find(".scene") != String::npos && (!agent || agent->mbFromReferencedScene))
            if (Scene* bottom = Scene::GetBottomScene())
                if (Ptr<Agent> sceneAgent = bottom->GetSceneAgent()) agent = sceneAgent;
        if (!agent) {
            ConsoleReportf(0, nullptr, "Chore \"%s\": no agent \"%s\"; its tracks are skipped", chore->mName.c_str(),
                           name.c_str());
            continue;
        }
        ChoreAgentInst* instance = AddAgentInstance(choreAgent, agent.Get());
        if (!instance) continue;
        AnimationManager* manager = AnimationManager::Of(agent.Get(), true);
        if (!manager) continue;
        manager->mpAgent = agent;
        manager->AddAnimation(mpController.Get(), instance, -1);
    }
}

ChoreAgentInst* ChoreInst::AddAgentInstance(ChoreAgent* choreAgent, Agent* agent) {
    Chore* chore = GetChore();
    if (!choreAgent || !agent || !chore) return nullptr;
    // The name is recorded before the instance is made, so RemapAgentName knows it even when
    // creation gives null.
    mAgentNamesInUse[choreAgent->mAgentName] = agent->GetName();
    ChoreAgentInst* instance = chore->CreateAgentInstances(choreAgent, agent, mpController.Get(), this);
    if (!instance) return nullptr;
    instance->SetChoreInst(this);
    // From here the list owns the instance, and Reset deletes it.
    mAgentInsts.AddTail(instance);
    instance->SetController(mpController.Get());
    return instance;
}

ChoreAgentInst* ChoreInst::FindAgentInst(Agent* agent) const {
    for (ChoreAgentInst* i = mAgentInsts.mpHead; i; i = LinkedList<ChoreAgentInst>::Next(i))
        if (agent && i->GetAgent().Get() == agent) return i;
    return nullptr;
}

ChoreAgentInst* ChoreInst::FindAgentInstByName(const String& name) const {
    for (ChoreAgentInst* i = mAgentInsts.mpHead; i; i = LinkedList<ChoreAgentInst>::Next(i))
        if (Ptr<Agent> agent = i->GetAgent(); agent && agent->GetName() == name) return i;
    return nullptr;
}

String ChoreInst::RemapAgentName(const String& choreAgentName) const {
    auto it = mAgentNamesInUse.find(choreAgentName);
    return it != mAgentNamesInUse.end() ? it->second : choreAgentName;
}

void ChoreInst::Reset() {
    // The local pointer keeps the controller alive through End, since the stop callback clears
    // mpController.
    if (Ptr<PC> controller = mpController) {
        controller->End();
        PC::CollectUnreferenced();
    }
    // Each instance is unlinked before it is deleted, and the head is read afresh every time
    // round.
    while (ChoreAgentInst* instance = mAgentInsts.mpHead) {
        mAgentInsts.Remove(instance);
        delete instance;
    }
    mAgentNamesInUse.clear();
}

void ChoreInst::OnControllerStopped(PlaybackController*) {
    // Unbinding first takes this callback off the controller and drops the instance's reference to
    // it.
    SetController(nullptr);
    if (Chore* chore = GetChore()) {
        // The level is only ever raised: with 3 already set, a chore that asks for 2 leaves it at
        // 3.
        gCameraChangedLevel = std::max(gCameraChangedLevel, int(chore->mRenderDelay));
        if (chore->mbResetNavCamsOnExit) {
            ConsoleReportf(0, nullptr, "Chore \"%s\" resets the navigation cameras", chore->mName.c_str());
            NavCam::ResetAll();
        }
    }
    LeaveList();
    // The play is over and holds the chore no longer: a script that waited for it
    // may unload it at once.
    mpChore = nullptr;
    mhChore = Handle<Chore>();
}

void ChoreInst::ApplyControls() {
    for (ChoreAgentInst* i = mAgentInsts.mpHead; i; i = LinkedList<ChoreAgentInst>::Next(i)) i->ApplyControls();
}

void ChoreInst::Update() {
    if (mpController && mpController->IsPlaying()) ApplyControls();
}

void ChoreInst::UpdateAll() {
    for (ChoreInst* instance = Instances().mpHead; instance;) {
        // The next instance is fetched before the update, so the walk can go on if this one leaves
        // the list during it.
        ChoreInst* next = LinkedList<ChoreInst>::Next(instance);
        instance->Update();
        instance = next;
    }
}

MetaClassDescription* ChoreInst::RegisterMetaMembers() {
    MetaRegistrar<ChoreInst> r;
    return r.Done();
}
