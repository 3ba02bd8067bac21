/*
 * Turns overlap between agents' bounding boxes into script calls. Each trigger joins one shared
 * list on construction and leaves it on destruction; UpdateAll walks that list, and Update tests
 * the trigger's box against other selectables. The occupant list remembers who was inside at the
 * last test, so only a change reaches Fire, which picks the script function to call. Settings come
 * from the agent's property set: RegisterModule hands over the default keys and the attach pass,
 * and AttachToAgent builds a trigger and binds it to those keys.
 */
#include "scene/Trigger.h"

#include <algorithm>
#include <cstring>

#include "core/EngineHeap.h"
#include "core/Geometry.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Selectable.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptExecution.h"

namespace {

// Binding, the module's defaults and the script registration all look these keys up by text, so
// they share one spelling here.
constexpr const char* kEnteredCallback = "Trigger Entered Callback";
constexpr const char* kExitedCallback = "Trigger Exited Callback";
constexpr const char* kTargetName = "Trigger Target Name";
constexpr const char* kEnabled = "Trigger Enabled";

// A function-local static is built on first use, so a trigger constructed during static
// initialization still finds a list to join.
LinkedList<Trigger>& TriggerList() {
    static LinkedList<Trigger> list;
    return list;
}

}  // namespace

Trigger::Trigger() { TriggerList().AddTail(this); }

// The list node starts fresh instead of copying the other's links, and the copy joins the tail
// itself. Occupants are copied, so agents already inside do not enter the copy a second time.
Trigger::Trigger(const Trigger& other)
    : ListNode<Trigger>(),
      mEnteredCallback(other.mEnteredCallback),
      mExitedCallback(other.mExitedCallback),
      mTargetName(other.mTargetName),
      mbEnabled(other.mbEnabled),
      mpAgent(other.mpAgent),
      mOccupants(other.mOccupants) {
    TriggerList().AddTail(this);
}

Trigger::~Trigger() {
    // The property set's callbacks were registered with this object's address, so they go before
    // the object does.
    if (mpAgent)
        if (PropertySet* props = PropertySet::Resolve(mpAgent->GetProperties())) props->RemoveCallbacksOf(this);
    TriggerList().Remove(this);
    mOccupants.clear();
    mpAgent.Clear();
}

void* Trigger::operator new(size_t size) { return EngineAlloc(size); }
void Trigger::operator delete(void* p) { EngineFree(p); }

// The agent and the occupants are left out: they are run-time state, set by binding and by Update.
MetaClassDescription* Trigger::RegisterMetaMembers() {
    MetaRegistrar<Trigger> r;
    r.Member<&Trigger::mEnteredCallback>("mEnteredCallback");
    r.Member<&Trigger::mExitedCallback>("mExitedCallback");
    r.Member<&Trigger::mTargetName>("mTargetName");
    r.Member<&Trigger::mbEnabled>("mbEnabled");
    return r.Done();
}

const LinkedList<Trigger>& Trigger::GetList() { return TriggerList(); }

void Trigger::BindKeyCallbacks(Ptr<Agent> agent) {
    mpAgent = agent;
    PropertySet* props = agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
    if (!props) return;
    props->AddKeyCallback<String>(String(kEnteredCallback), this, &Trigger::SetEnteredCallback);
    props->AddKeyCallback<String>(String(kExitedCallback), this, &Trigger::SetExitedCallback);
    props->AddKeyCallback<String>(String(kTargetName), this, &Trigger::SetTargetName);
    props->AddKeyCallback<bool>(String(kEnabled), this, &Trigger::SetEnabled);
    // Runs after all four registrations, since it works on the callbacks registered for this
    // trigger.
    props->CallKeyCallbacksOf(this);
}

void Trigger::AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    if (!agent || !agent->GetNode()) return;
    PropertySet* props = PropertySet::Resolve(agent->GetProperties());
    // Only an agent whose properties descend from the trigger module gets a trigger.
    if (!props || !props->HasParent(module, true)) return;
    auto* trigger = new Trigger();
    trigger->BindKeyCallbacks(agent);
    agent->GetNode()->AddObjData(trigger, String());
}

void Trigger::WriteModuleProperties() {
    PropertySet set;
    set.AddParent(Handle<PropertySet>(GetModuleFileName(AgentModule::Selectable)));
    set.SetKeyValue<String>(String(kEnteredCallback), String(), true);
    set.SetKeyValue<String>(String(kExitedCallback), String(), true);
    set.SetKeyValue<String>(String(kTargetName), String(), true);
    set.SetKeyValue<bool>(String(kEnabled), true, true);
    set.SetKeyValue<bool>(String("Game Selectable"), false, true);
    set.SetKeyValue<Color>(String("Selection Color"), Color(1.0f, 0.25f, 0.25f, 1.0f), true);
    // With the maximum below, the default box is 1 by 1 by 1, centred on the origin in x and z and
    // rising from y = 0 to y = 1.
    set.SetKeyValue<Vector3>(String("Extents Min"), Vector3(-0.5f, 0.0f, -0.5f), true);
    set.SetKeyValue<Vector3>(String("Extents Max"), Vector3(0.5f, 1.0f, 0.5f), true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::Trigger), set);
}

void Trigger::RegisterModule() {
    // A script that sets these keys names the function: its line is the report's.
    ScriptManager::RegisterCallbackKey(kEnteredCallback, kEnteredCallbackKind);
    ScriptManager::RegisterCallbackKey(kExitedCallback, kExitedCallbackKind);
    SetModuleAttachPass(AgentModule::Trigger, &Trigger::AttachToAgent);
    SetModuleBuilder(ModuleBuilder::Trigger, &Trigger::WriteModuleProperties);
}

// ---- Frame step ----

void Trigger::UpdateAll() {
    for (Trigger* trigger = TriggerList().mpHead; trigger; trigger = LinkedList<Trigger>::Next(trigger))
        trigger->Update();
}

bool Trigger::IsOccupant(Selectable* selectable) const {
    return std::find(mOccupants.begin(), mOccupants.end(), selectable) != mOccupants.end();
}

void Trigger::Update() {
    // A disabled trigger keeps its occupants untouched. Once enabled again, an agent that left
    // meanwhile fires its exit then, and one that stayed fires nothing.
    if (!mbEnabled || !mpAgent || !mpAgent->GetNode()) return;
    Selectable* own = Selectable::Of(mpAgent.Get());
    if (!own) return;
    for (Selectable* s = Selectable::GetList().mpHead; s; s = LinkedList<Selectable>::Next(s)) {
        if (s == own) continue;
        Agent* agent = s->GetAgent().Get();
        if (!agent || !agent->GetNode()) continue;
        // Without a target name, only agents of the trigger's own scene count; with one, an agent
        // of any scene is tested and Fire checks the name.
        if (mTargetName.empty() && agent->GetScene() != mpAgent->GetScene()) continue;
        const bool wasInside = IsOccupant(s);
        const Transform& mine = mpAgent->GetNode()->GetWorldTransform();
        const Transform& theirs = agent->GetNode()->GetWorldTransform();
        const bool inside = OrientedBoxesIntersect(own->mBoundingBox, mine, s->mBoundingBox, theirs);
        if (inside && !wasInside) {
            // Recorded before the call, so a script already finds the new state, and recorded even
            // if Fire then ignores the agent because of its name.
            mOccupants.push_back(s);
            Fire(s, true);
        } else if (wasInside && !inside) {
            RemoveOccupant(s);
            Fire(s, false);
        }
    }
}

void Trigger::Fire(Selectable* selectable, bool entered) {
    Agent* agent = selectable->GetAgent().Get();
    if (!agent || !mpAgent) return;
    // An exact, case-sensitive match.
    if (!mTargetName.empty() && std::strcmp(mTargetName.c_str(), agent->GetName().c_str()) != 0) return;
    const String& name = entered ? mEnteredCallback : mExitedCallback;
    if (!name.empty()) {
        const String origin = String("the key \"")
                                  .append(entered ? kEnteredCallback : kExitedCallback)
                                  .append("\" of the agent \"")
                                  .append(mpAgent->GetName())
                                  .append("\"");
        // When this refuses the name, the fallback function below is not tried either.
        if (!ScriptManager::CallbackIsDue(entered ? kEnteredCallbackKind : kExitedCallbackKind, name, origin)) return;
        // A targeted trigger passes only its own agent, the other being known by name; an
        // untargeted one passes the moving agent first, then its own.
        if (!mTargetName.empty())
            ScriptManager::CallFunctionWithObjects(name, GetScriptObjectForAgent(mpAgent.Get()), nullptr);
        else
            ScriptManager::CallFunctionWithObjects(name, GetScriptObjectForAgent(agent),
                                                   GetScriptObjectForAgent(mpAgent.Get()));
        return;
    }
    // With no callback named, the function name is composed: agent "Guard" entering trigger "Gate"
    // gives "GuardEnteredGate", and leaving gives "GuardExitedGate". If no such function exists,
    // nothing is called.
    String fallback = agent->GetName();
    fallback += entered ? "Entered" : "Exited";
    fallback += mpAgent->GetName();
    if (ScriptManager::FunctionExists(fallback)) ScriptManager::CallFunctionWithObjects(fallback, nullptr, nullptr);
}

void Trigger::RemoveOccupant(Selectable* selectable) { mOccupants.remove(selectable); }

// Agents still overlapping an enabled trigger count as new at its next Update, so their entered
// callbacks fire again.
void Trigger::ClearAllOccupancy() {
    for (Trigger* trigger = TriggerList().mpHead; trigger; trigger = LinkedList<Trigger>::Next(trigger))
        trigger->mOccupants.clear();
}

void Trigger::RemoveAgentEverywhere(Agent* agent) {
    Selectable* selectable = Selectable::Of(agent);
    if (!selectable) return;
    // The agent's own trigger can be skipped because Update never lists a trigger's own
    // selectable.
    for (Trigger* trigger = TriggerList().mpHead; trigger; trigger = LinkedList<Trigger>::Next(trigger))
        if (trigger->mpAgent.Get() != agent) trigger->RemoveOccupant(selectable);
}

// Works from the pointer alone, with no agent needed. Occupants are matched by address, so an
// entry left behind could make a later selectable at the same address seem to be inside already.
void Trigger::RemoveSelectableEverywhere(Selectable* selectable) {
    for (Trigger* trigger = TriggerList().mpHead; trigger; trigger = LinkedList<Trigger>::Next(trigger))
        trigger->RemoveOccupant(selectable);
}
