#pragma once
// The actor-to-agent mapper ("aam" files): dialog lines and subtitles name
// speakers by actor, scenes name agents. Its property set maps each actor name
// (an own key) to an agent name (the key's String value); names compare
// without regard to letter case, and only the mapper's own keys count. The
// preference "Actor to Agent Map" names the one mapper the project uses.
#include "core/Set.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"
#include "resource/PropertySet.h"

class ActorAgentMapper {
public:
    ActorAgentMapper();

    // The agent of the first own key (ascending) equal to `actor`; "" with a
    // report when none, and "" when that key holds no String.
    String ActorToAgent(const String& actor);
    // The first own key (ascending) whose own String value equals `agent`; ""
    // with a report when none.
    String AgentToActor(const String& agent);
    bool HasActor(const String& name);
    bool IsActionActor(const String& name) const;

    static MetaClassDescription* RegisterMetaMembers();
    static MetaOperationFn NothingOp;

    PropertySet mActorAgentMap;
    Set<String> mActionActors;
};

// The mapper the preference "Actor to Agent Map" names; empty without it.
Handle<ActorAgentMapper> GetActorAgentMapper();
// The project mapper's translations: "" (or false) when there is no mapper.
String ActorToAgent(const String& actor);
String AgentToActor(const String& agent);
bool IsActorName(const String& name);
bool IsActionActor(const String& name);

template <> struct MetaTypeName<ActorAgentMapper> : MetaNamed<"class ActorAgentMapper"> {};
