#include "scene/SceneScriptConversions.h"

#include "core/Console.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/StackIndex.h"

bool AcceptAgentName(ScriptFrame& frame, const String& name) {
    const char* refusal = Agent::NameFault(name);
    if (refusal) frame.Report((ScriptFrame::Quoted(name) + " cannot name an agent: it " + refusal));
    return !refusal;
}

namespace ScriptManager {

namespace {

// The record a script object is bound to, or null when it is bound to anything else.
HandleObjectInfo* BoundRecord(const ScriptObject* object) {
    if (!object || !object->mpObject || object->mpDescription != GetMetaClassDescription<HandleObjectInfo>())
        return nullptr;
    return static_cast<HandleObjectInfo*>(object->mpObject);
}

// A name argument as a scene's file name.
String SceneFileName(lua_State* L, int index) {
    return ResourceNameOfClass(ToText(L, index), GetMetaClassDescription<Scene>());
}

// The open scene a name argument names. An open scene is the game's scene of
// its name, also once a purge has taken it out of the cache (it is left to its
// holders until it closes): a lookup through the cache would load an unopened copy.
Scene* OpenSceneNamed(lua_State* L, int index) {
    if (!lua_isstring(L, index)) return nullptr;
    return Scene::FindOpenScene(SceneFileName(L, index));
}

}  // namespace

Ptr<Scene> ToScene(lua_State* L, int index) {
    index = AbsoluteIndex(L, index);
    MetaClassDescription* sceneClass = GetMetaClassDescription<Scene>();
    if (lua_isstring(L, index)) {
        if (!ResourceNameTaken(L, index, ToText(L, index))) return Ptr<Scene>();
        const String name = SceneFileName(L, index);
        if (Scene* open = Scene::FindOpenScene(name)) return Ptr<Scene>(open);
        return Ptr<Scene>(LoadedScene(Handle<Scene>(FindResourceHandle(name, sceneClass))));
    }
    // Nil names no scene (a typo, an undefined global, no argument): said as for an agent or
    // a resource.
    if (lua_isnoneornil(L, index)) return ReportNotTaken(L, index, "a scene (its name or table)"), Ptr<Scene>();
    ScriptObject* object = ToScriptObject(L, index);
    if (!object || !object->mpObject) return Ptr<Scene>();
    MetaClassDescription* agentClass = GetMetaClassDescription<Agent>();
    if (HandleObjectInfo* record = BoundRecord(object)) {
        if (record->mpClassDescription == sceneClass) return Ptr<Scene>(LoadedScene(Handle<Scene>(record)));
        if (record->mpClassDescription == agentClass) {
            auto* agent = static_cast<Agent*>(HandleBase(record).GetHandleObjectPointer());
            return agent ? agent->GetScene() : Ptr<Scene>();
        }
        // A resource of another class is never taken for a scene.
        ConsoleReport(0, "ScriptError", GetScriptLocation(L));
        return Ptr<Scene>();
    }
    if (object->mpDescription == sceneClass) return Ptr<Scene>(static_cast<Scene*>(object->mpObject));
    if (object->mpDescription == agentClass) return static_cast<Agent*>(object->mpObject)->GetScene();
    return Ptr<Scene>();
}

Scene* ToSceneOfHandle(lua_State* L, int index, Handle<Scene>& hold) {
    if (Scene* open = OpenSceneNamed(L, AbsoluteIndex(L, index))) return open;
    hold = ToHandle<Scene>(L, index);
    return LoadedScene(hold);
}

}  // namespace ScriptManager
