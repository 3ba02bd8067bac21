#include "script/ScriptObject.h"

#include <unordered_map>

#include "core/ContainerInterface.h"
#include "core/Map.h"
#include "core/Seams.h"
#include "meta/MetaOpDefaults.h"
#include "resource/HandleBase.h"
#include "resource/PropertySet.h"
#include "script/Collector.h"
#include "script/EngineStore.h"
#include "script/LuaAdaptation.h"
#include "script/ScriptManager.h"
#include "script/StackIndex.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

// The content of a table's "__ScriptObject" userdata.
struct ScriptObjectKey {
    ScriptObject* object;
    uint64_t generation;
};

uint64_t gNextGeneration = 1;

Map<void*, ScriptObject*>& Registry() {
    static Map<void*, ScriptObject*> registry;
    return registry;
}

// The bound script objects that Lua's collector owns, by object: they are out
// of the registry, and still must let go of an object that ends before them.
std::unordered_multimap<void*, ScriptObject*>& Collected() {
    static std::unordered_multimap<void*, ScriptObject*> collected;
    return collected;
}

using ScriptManager::PushEngineReference;

// Gives the table on top of L the property-set metatable.
void SetPropertySetMetaTable(lua_State* L) {
    int reference = ScriptManager::GetMetaTableReference();
    if (reference == LUA_NOREF) return;
    PushEngineReference(L, reference);
    lua_setmetatable(L, -2);
}

}  // namespace

void ScriptObject::Unbind() {
    if (!mpObject) return;
    void* object = mpObject;
    MetaClassDescription* description = mpDescription;
    Unregister();
    mpObject = nullptr;
    mpDescription = nullptr;
    if (description)
        PerformMetaOperation(object, description, nullptr, eMetaOpScriptUnlock, MetaOp_ScriptUnlockDefault, nullptr);
}

void ScriptObject::Unregister() {
    auto found = Registry().find(mpObject);
    if (found != Registry().end() && found->second == this) Registry().erase(found);
    if (!mbCollectable) return;
    auto [first, last] = Collected().equal_range(mpObject);
    for (auto it = first; it != last; ++it)
        if (it->second == this) {
            Collected().erase(it);
            break;
        }
}

ScriptObject::ScriptObject() : mGeneration(gNextGeneration++) { CreateTable(); }

ScriptObject::~ScriptObject() { mGeneration = 0; }

ScriptObject* ScriptObject::FromKey(lua_State* L, int index, bool* isKey) {
    if (isKey) *isKey = false;
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    index = ScriptManager::AbsoluteIndex(L, index);
    // Only a key the engine made is read as one: the set is out of the game's reach.
    lua_pushvalue(L, index);
    ScriptManager::GetEngineTableValue(L, ScriptManager::EngineTable::kObjectKeys);
    const bool known = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!known) return nullptr;
    if (isKey) *isKey = true;
    const auto* key = static_cast<const ScriptObjectKey*>(lua_touserdata(L, index));
    // A released slot has generation 0; a reused one a newer generation.
    if (!key->object || key->generation == 0 || key->object->mGeneration != key->generation) return nullptr;
    return key->object;
}

void ScriptObject::CreateTable() {
    ReleaseTable();
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    // The main state may be anywhere in its own C frame (a thread's body runs on another):
    // room for the table, its key, the key's userdata and the set it is noted in, with a pair.
    lua_checkstack(L, 6);
    lua_newtable(L);
    ScriptManager::PushObjectKey(L);
    auto* key = static_cast<ScriptObjectKey*>(lua_newuserdata(L, sizeof(ScriptObjectKey)));
    ScriptManager::NoteNewUserdata();
    *key = ScriptObjectKey{this, mGeneration};
    ScriptManager::PushEngineTable(L, ScriptManager::EngineTable::kObjectKeys);
    lua_pushvalue(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_rawset(L, -3);
    mTableReference = ScriptManager::MakeEngineReference(L);
}

int ScriptObject::Push(lua_State* L, bool keepOwnership) {
    PushEngineReference(L, mTableReference);
    if (!keepOwnership && mTableReference != LUA_NOREF && mpObject && mpDescription &&
        (mpDescription->mFlags & ClassFlag_ScriptCollected))
        MakeCollectable(L, true);
    return lua_gettop(L);
}

void ScriptObject::MakeCollectable(lua_State* L, bool pushed) {
    if (!pushed) PushEngineReference(L, mTableReference);
    if (lua_istable(L, -1)) {
        lua_pushliteral(L, "__gc");
        lua_pushcfunction(L, ScriptManager::ObjectGcHandler);
        lua_rawset(L, -3);
        // The key userdata takes T as its metatable, so collecting it runs "__gc".
        ScriptManager::PushObjectKey(L);
        lua_rawget(L, -2);
        if (lua_isuserdata(L, -1)) {
            lua_pushvalue(L, -2);
            lua_setmetatable(L, -2);
        }
        lua_pop(L, 1);
    }
    if (mpObject && !mbCollectable) {
        Unregister();
        Collected().emplace(mpObject, this);
    }
    mbCollectable = true;
    ReleaseTable();
    if (!pushed) lua_pop(L, 1);
}

void ScriptObject::SetObject(void* object, MetaClassDescription* description) {
    Unbind();
    mpObject = object;
    mpDescription = description;
    if (!object) return;
    if (description)
        PerformMetaOperation(object, description, nullptr, eMetaOpScriptLock, MetaOp_ScriptLockDefault, nullptr);
    if (mbCollectable)
        Collected().emplace(object, this);
    else
        Registry()[object] = this;

    lua_State* L = ScriptManager::GetState();
    if (!L || !description) return;
    PushEngineReference(L, mTableReference);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    if (description == ScriptManager::GetAgentClass()) {
        const Seams::ScriptAgentAccess* agents = Seams::ScriptAgents();
        Handle<PropertySet> props = agents && agents->agentProperties
                                        ? agents->agentProperties(static_cast<Agent*>(object))
                                        : Handle<PropertySet>();
        lua_pushliteral(L, "mProps");
        if (ScriptManager::PushHandle(L, props) == 0) lua_pushnil(L);
        lua_rawset(L, -3);
    } else if (description == GetMetaClassDescription<HandleObjectInfo>()) {
        auto* record = static_cast<HandleObjectInfo*>(object);
        if (record->mpClassDescription == GetMetaClassDescription<PropertySet>()) SetPropertySetMetaTable(L);
    }
    lua_pop(L, 1);
}

void ScriptObject::Clear() {
    Unbind();
    ReleaseTable();
    StopWaitingOnController();
    mName.clear();
}

void ScriptObject::Track() {
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    Push(L, false);
    ScriptManager::MarkWatched(L);
    lua_pop(L, 1);
}

bool ScriptObject::HasTable() {
    lua_State* L = ScriptManager::GetState();
    if (!L || mTableReference == LUA_NOREF) return false;
    int top = lua_gettop(L);
    PushEngineReference(L, mTableReference);
    bool has = false;
    if (lua_istable(L, -1)) {
        ScriptManager::PushObjectKey(L);
        lua_rawget(L, -2);
        has = lua_isuserdata(L, -1);
    }
    lua_settop(L, top);
    return has;
}

void ScriptObject::ReleaseTable() {
    if (lua_State* L = ScriptManager::GetState(); L && mTableReference != LUA_NOREF)
        ScriptManager::ReleaseEngineReference(L, mTableReference);
    mTableReference = LUA_NOREF;
}

ScriptObject* ScriptObject::GetForContainer(ContainerInterface* container) {
    return ScriptManager::GetScriptObject(container, GetMetaClassDescription<ContainerInterface>());
}

namespace ScriptManager {

void PushObjectKey(lua_State* L) {
    int reference = GetObjectKeyReference();
    if (reference == LUA_NOREF)
        lua_pushliteral(L, "__ScriptObject");
    else
        PushEngineReference(L, reference);
}

int ObjectGcHandler(lua_State* L) {
    // Scripts can reach this through a collectable table's "__gc" and hand it anything, or
    // make it the finalizer of any key: it lets go only of what Lua owns.
    if (ScriptObject* object = ScriptObject::FromKey(L, 1); object && object->mbCollectable) {
        object->Unbind();
        object->mbCollectable = false;
        DeleteScriptObject(object);
    }
    lua_settop(L, 0);
    return 0;
}

ScriptObject* FindScriptObject(void* object) {
    if (!object) return nullptr;
    auto found = Registry().find(object);
    return found == Registry().end() ? nullptr : found->second;
}

ScriptObject* CreateScriptObject(void* object, MetaClassDescription* description) {
    ScriptObject* slot = ScriptObjectPool::GetPool().Alloc(true);
    slot->SetObject(object, description);
    return slot;
}

ScriptObject* GetScriptObject(void* object, MetaClassDescription* description) {
    if (ScriptObject* found = FindScriptObject(object)) return found;
    return object ? CreateScriptObject(object, description) : nullptr;
}

ScriptObject* GetHandleScriptObject(HandleObjectInfo* record) {
    return GetScriptObject(record, GetMetaClassDescription<HandleObjectInfo>());
}

ScriptObject* GetScriptObjectForHandle(const HandleBase& handle) {
    // The shared empty record stands for no resource: it has no table.
    if (handle.mpHandleObjectInfo == gEmptyHandle.mpHandleObjectInfo) return nullptr;
    return GetHandleScriptObject(handle.mpHandleObjectInfo);
}

MetaClassDescription* GetAgentClass() {
    // Nothing can be an agent before agents exist: no report for asking.
    if (!Seams::ScriptAgents.IsFilled()) return nullptr;
    const Seams::ScriptAgentAccess* agents = Seams::ScriptAgents();
    return agents && agents->agentClass ? agents->agentClass() : nullptr;
}

ScriptObject* GetAgentScriptObject(Agent* agent) {
    MetaClassDescription* agentClass = GetAgentClass();
    return agentClass ? GetScriptObject(agent, agentClass) : nullptr;
}

int PushHandle(lua_State* L, const HandleBase& handle) {
    ScriptObject* object = GetScriptObjectForHandle(handle);
    return object ? object->Push(L, false) : 0;
}

void ReleaseToCollector(ScriptObject* object) {
    lua_State* L = GetState();
    if (!object || !L) return;
    object->Push(L, true);
    object->MakeCollectable(L, true);
    lua_pop(L, 1);
}

void DeleteScriptObject(ScriptObject* object) {
    if (!object) return;
    object->Clear();
    object->~ScriptObject();
    ScriptObjectPool::GetPool().Delete(object);
}

void ForgetObject(void* object) {
    if (!object) return;
    if (ScriptObject* owned = FindScriptObject(object)) DeleteScriptObject(owned);
    // Lua keeps the tables it owns: their script objects name nothing any more.
    for (auto found = Collected().find(object); found != Collected().end(); found = Collected().find(object))
        found->second->Unbind();
}

void ReleaseAllScriptObjects() {
    while (!Registry().empty()) DeleteScriptObject(Registry().begin()->second);
}

int GetRegisteredScriptObjectCount() { return int(Registry().size()); }

}  // namespace ScriptManager
