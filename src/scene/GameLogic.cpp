/*
 * Keeps one process-wide handle to a property set and rewires that set's parent.
 * InitGameLogicProperties fills the handle before it calls GameLogicSet, because GameLogicSet and
 * GameLogicClear work on whatever the handle resolves to and change nothing when it resolves to no
 * set.
 */
#include "scene/GameLogic.h"

#include "core/Seams.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/RuntimeProperties.h"

namespace {
constexpr const char* kGameLogicSetName = "runtime_game_logic.prop";
constexpr const char* kDefaultGameLogicKey = "Default Game Logic Properties";
} // namespace

Handle<PropertySet>& GetGameLogicPropertiesHandle() {
    static Handle<PropertySet> handle;
    return handle;
}

void InitGameLogicProperties() {
    GetGameLogicPropertiesHandle() = GetRuntimeProperties(String(kGameLogicSetName));
    const String name = GetDefaultGameLogicPropertiesName();
    // An empty preference still goes through GameLogicSet, which strips the runtime set's parents
    // and keys and adds no parent.
    GameLogicSet(name.empty() ? Handle<PropertySet>() : Handle<PropertySet>(name));
}

void ReleaseGameLogicProperties() { GetGameLogicPropertiesHandle() = Handle<PropertySet>(); }

void GameLogicSet(const Handle<PropertySet>& parent) {
    const Handle<PropertySet>& handle = GetGameLogicPropertiesHandle();
    PropertySet* logic = PropertySet::Resolve(handle);
    // Leaving here keeps the keys already written; a parent without mpHandleObjectInfo goes on to
    // the clearing below.
    if (logic && parent.mpHandleObjectInfo && (parent == handle || logic->HasParent(parent, true))) return;
    GameLogicClear();
    if (logic && PropertySet::Resolve(parent)) logic->AddParent(parent);
}

void GameLogicClear() {
    if (PropertySet* logic = PropertySet::Resolve(GetGameLogicPropertiesHandle())) {
        logic->ClearParents();
        logic->ClearKeys();
    }
}

void GameLogicSetAgent(Agent* agent) {
    if (agent) GetGameLogicPropertiesHandle() = Handle<PropertySet>(agent->GetProperties());
}

String GetDefaultGameLogicPropertiesName() {
    String name;
    PropertySet* prefs = PropertySet::Resolve(Seams::GetPrefs());
    if (!prefs) return name;
    if (!prefs->GetKeyValue<String>(String(kDefaultGameLogicKey), name, true)) {
        prefs->SetKeyValue<String>(String(kDefaultGameLogicKey), String(), true);
        name = String();
    }
    return name;
}
