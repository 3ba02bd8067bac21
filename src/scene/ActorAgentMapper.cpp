/*
 * Translates between actor names and agent names through the one mapper that the preferences name.
 * The free functions at the end get that mapper from ProjectMapper on each call, so a changed
 * preference counts from the next call, and they pass the name on to the method that scans the
 * map. Scans walk the own keys one by one, because names match without regard to letter case.
 */
#include "scene/ActorAgentMapper.h"

#include "core/Console.h"
#include "core/Seams.h"

namespace {

constexpr const char* kMapperPreference = "Actor to Agent Map";

// The own keys in ascending order, collected afresh each time.
Set<String> OwnKeys(PropertySet& set) {
    Set<String> keys;
    set.GetKeyNames(keys, false);
    return keys;
}

const String* OwnText(PropertySet& set, const String& key) {
    // Null also when the key holds something other than a String, so callers test the pointer
    // before using it.
    return set.GetKeyValuePtr<String>(key, false);
}

// The project's mapper, loaded; null (with a report) when there is none.
ActorAgentMapper* ProjectMapper() {
    Handle<ActorAgentMapper> handle = GetActorAgentMapper();
    if (!handle.mpHandleObjectInfo || handle == gEmptyHandle) return nullptr;
    auto* mapper = static_cast<ActorAgentMapper*>(handle.GetHandleObjectPointer());
    if (!mapper)
        ConsoleReportf(0, nullptr, "Actor to agent mapper \"%s\" could not be loaded",
                       handle.GetObjectName().c_str());
    return mapper;
}

} // namespace

ActorAgentMapper::ActorAgentMapper() {
    // OR-ed in, so flags the set already carries stay.
    mActorAgentMap.mPropertyFlags.mFlags =
        int(uint32_t(mActorAgentMap.mPropertyFlags.mFlags) | PropertySet::eActorAgentMap);
}

String ActorAgentMapper::ActorToAgent(const String& actor) {
    for (const String& key : OwnKeys(mActorAgentMap)) {
        if (!key.IsEqualNoCase(actor)) continue;
        const String* agent = OwnText(mActorAgentMap, key);
        // The first matching key decides: if it holds no String the answer is "" without a report,
        // and a later key differing only in letter case is not tried.
        return agent ? *agent : String();
    }
    ConsoleReportf(2, nullptr, "Actor to agent mapper: no agent for the actor \"%s\"", actor.c_str());
    return String();
}

String ActorAgentMapper::AgentToActor(const String& agent) {
    for (const String& key : OwnKeys(mActorAgentMap)) {
        const String* value = OwnText(mActorAgentMap, key);
        // Several actors may share an agent, so the way back can name another actor: with "Al" and
        // "Bo" both mapped to "Guard", "Bo" gives "Guard", but "guard" gives "Al".
        if (value && value->IsEqualNoCase(agent)) return key;
    }
    ConsoleReportf(2, nullptr, "Actor to agent mapper: no actor for the agent \"%s\"", agent.c_str());
    return String();
}

// Looks at keys alone: true even for an actor whose value is no String, and a miss is not
// reported.
bool ActorAgentMapper::HasActor(const String& name) {
    for (const String& key : OwnKeys(mActorAgentMap))
        if (key.IsEqualNoCase(name)) return true;
    return false;
}

bool ActorAgentMapper::IsActionActor(const String& name) const {
    for (const String& actor : mActionActors)
        if (actor.IsEqualNoCase(name)) return true;
    return false;
}

MetaOpResult ActorAgentMapper::NothingOp(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

MetaClassDescription* ActorAgentMapper::RegisterMetaMembers() {
    MetaRegistrar<ActorAgentMapper> r;
    r.Resource("aam", "Actor to Agent mapper");
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &ActorAgentMapper::NothingOp);
    r.Member<&ActorAgentMapper::mActorAgentMap>("mActorAgentMap");
    r.Member<&ActorAgentMapper::mActionActors>("mActionActors").Label("Action Line actors");
    return r.Done();
}

Handle<ActorAgentMapper> GetActorAgentMapper() {
    PropertySet* prefs = PropertySet::Resolve(Seams::GetPrefs());
    if (!prefs) return Handle<ActorAgentMapper>();
    String name;
    // Passes true where the mapper's own lookups pass false, so an inherited preference counts
    // too.
    if (!prefs->GetKeyValue<String>(String(kMapperPreference), name, true)) {
        ConsoleReportf(0, nullptr, "The preferences have no \"%s\"", kMapperPreference);
        return Handle<ActorAgentMapper>();
    }
    return Handle<ActorAgentMapper>(name);
}

String ActorToAgent(const String& actor) {
    ActorAgentMapper* mapper = ProjectMapper();
    // "" stands both for no mapper and for an unknown actor; callers can't tell them apart.
    return mapper ? mapper->ActorToAgent(actor) : String();
}

String AgentToActor(const String& agent) {
    ActorAgentMapper* mapper = ProjectMapper();
    return mapper ? mapper->AgentToActor(agent) : String();
}

bool IsActorName(const String& name) {
    ActorAgentMapper* mapper = ProjectMapper();
    return mapper && mapper->HasActor(name);
}

bool IsActionActor(const String& name) {
    ActorAgentMapper* mapper = ProjectMapper();
    return mapper && mapper->IsActionActor(name);
}
