/*
 * Attaches rollover behaviour to agents whose properties inherit the module's property set. The
 * attach pass creates the object, binds it to the agent's cursor key and hands it to the agent's
 * node, where Of finds it again. The same class writes the module's default property set, and
 * RegisterModule hooks up both jobs.
 */
#include "scene/Rollover.h"

#include "core/Color.h"
#include "core/EngineHeap.h"
#include "render/mesh/D3DMesh.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"

namespace {
constexpr const char* kCursorProps = "Rollover Cursor Props";
}  // namespace

String Rollover::sRolledOnCallback;
String Rollover::sRolledOffCallback;

Rollover::~Rollover() {
    // The property set holds callbacks that point at this object, so they must go before it does;
    // mpAgent is still needed here to reach that set.
    if (mpAgent)
        if (PropertySet* props = PropertySet::Resolve(mpAgent->GetProperties())) props->RemoveCallbacksOf(this);
    mhCursorProps = Handle<PropertySet>();
    mpAgent.Clear();
}

void* Rollover::operator new(size_t size) { return EngineAlloc(size); }
void Rollover::operator delete(void* p) { EngineFree(p); }

MetaClassDescription* Rollover::RegisterMetaMembers() {
    MetaRegistrar<Rollover> r;
    return r.Done();
}

void Rollover::BindKeyCallbacks(Ptr<Agent> agent) {
    mpAgent = agent;
    PropertySet* props = agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
    if (!props) return;
    props->AddKeyCallback<Handle<PropertySet>>(String(kCursorProps), this, &Rollover::SetCursorProperties);
    // Runs the callback just registered, so a cursor set before binding is picked up without
    // waiting for a change.
    props->CallKeyCallbacksOf(this);
}

void Rollover::AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    if (!agent || !agent->GetNode()) return;
    PropertySet* props = PropertySet::Resolve(agent->GetProperties());
    // Agents without a node, properties or this module among their parents get no rollover.
    if (!props || !props->HasParent(module, true)) return;
    auto* rollover = new Rollover();
    rollover->BindKeyCallbacks(agent);
    // The node owns the object from here and deletes it when it dies; Of must look it up under the
    // same name.
    agent->GetNode()->AddObjData(rollover, String());
}

Rollover* Rollover::Of(Agent* agent) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<Rollover>(String(), false) : nullptr;
}

void Rollover::WriteModuleProperties() {
    PropertySet set;
    // Each key gets a default here: null handles, an empty text and opaque black for both colours.
    set.SetKeyValue<Handle<PropertySet>>(String(kCursorProps), Handle<PropertySet>(), true);
    set.SetKeyValue<Handle<D3DMesh>>(String("Rollover Mesh"), Handle<D3DMesh>(), true);
    set.SetKeyValue<String>(String("Rollover Text"), String(), true);
    set.SetKeyValue<Color>(String("Rollover Text Color"), Color(0.0f, 0.0f, 0.0f, 1.0f), true);
    set.SetKeyValue<Color>(String("Rollover Text Background Color"), Color(0.0f, 0.0f, 0.0f, 1.0f), true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::Rollover), set);
}

void Rollover::RegisterModule() {
    SetModuleAttachPass(AgentModule::Rollover, &Rollover::AttachToAgent);
    SetModuleBuilder(ModuleBuilder::Rollover, &Rollover::WriteModuleProperties);
}

void Rollover::ClearCallbacks() {
    sRolledOnCallback = String();
    sRolledOffCallback = String();
}
