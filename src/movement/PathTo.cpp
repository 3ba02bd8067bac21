/*
 * Keeps an agent's path length limit, radius and use direction in step with its properties. The
 * attach pass makes a PathTo for an agent that derives from the module, and Bind hooks one setter
 * to each key; from then on property changes reach the members, which the path mover and the
 * script functions read through Of.
 */
#include "movement/PathTo.h"

#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"

namespace {
const String& MaxPathLengthKey() {
    static const String key("Max Path Length");
    return key;
}
const String& WalkRadiusKey() {
    static const String key("Walk Radius");
    return key;
}
const String& UseDirectionKey() {
    static const String key("Use Direction");
    return key;
}
} // namespace

PathTo::~PathTo() {
    if (mpAgent)
        if (PropertySet* props = PropertySet::Resolve(mpAgent->GetProperties())) props->RemoveCallbacksOf(this);
    mpAgent.Clear();
}

void PathTo::AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    if (!agent || !agent->GetNode()) return;
    PropertySet* props = PropertySet::Resolve(agent->GetProperties());
    // An agent that does not derive from the module gets no PathTo, so Of returns null for it and
    // callers use their own fallback.
    if (!props || !props->HasParent(module, true)) return;
    auto* pathTo = new PathTo;
    pathTo->Bind(agent);
    agent->GetNode()->AddObjData(pathTo, String());
}

void PathTo::Bind(Ptr<Agent> agent) {
    mpAgent = agent;
    PropertySet* props = agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
    if (!props) return;
    props->AddKeyCallback<float>(MaxPathLengthKey(), this, &PathTo::SetMaxPathLength);
    props->AddKeyCallback<float>(WalkRadiusKey(), this, &PathTo::SetRadius);
    props->AddKeyCallback<Vector3>(UseDirectionKey(), this, &PathTo::SetUseDir);
    // Has to follow the registrations: it runs the callbacks just added, which brings in values
    // set before the binding.
    props->CallKeyCallbacksOf(this);
}

PathTo* PathTo::Of(Agent* agent) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<PathTo>(String(), false) : nullptr;
}

void PathTo::WriteModuleProperties() {
    PropertySet set;
    // The same 1000 that mMaxPathLength starts with; the radius member starts at 0 and gets its
    // 0.5 through the callbacks.
    set.SetKeyValue<float>(MaxPathLengthKey(), 1000.0f, true);
    set.SetKeyValue<float>(WalkRadiusKey(), 0.5f, true);
    set.SetKeyValue<Vector3>(UseDirectionKey(), Vector3(0, 0, 1), true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::PathTo), set);
}

void PathTo::RegisterModule() {
    SetModuleAttachPass(AgentModule::PathTo, &PathTo::AttachToAgent);
    SetModuleBuilder(ModuleBuilder::PathTo, &PathTo::WriteModuleProperties);
}

MetaClassDescription* PathTo::RegisterMetaMembers() {
    MetaRegistrar<PathTo> r;
    r.Member<&PathTo::mRadius>("mRadius");
    r.Member<&PathTo::mMaxPathLength>("mMaxPathLength");
    r.Member<&PathTo::mUseDir>("mUseDir");
    return r.Done();
}
