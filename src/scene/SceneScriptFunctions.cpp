// The "LuaScene" script functions: scene files made, scenes opened and added
// (at the next frame's scene step), found, hidden, and their agent entries,
// walk boxes, render priority, camera and scene agent. A scene argument is what
// ScriptManager::ToScene takes (a name, a scene's table, any agent of it),
// except where a function takes scene handles only.
#include <cstring>
#include <string>

#include "core/Console.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "movement/WalkBoxes.h"
#include "platform/PlatformFolder.h"
#include "resource/FileSysBase.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneKeys.h"
#include "scene/SceneScriptConversions.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptCategories.h"
#include "script/ScriptManager.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"

SCRIPT_FUNCTION_FILE(SceneScriptFunctions)

ScriptObject* GetScriptObjectForScene(Scene* scene) {
    return scene ? ScriptManager::GetScriptObject(scene, GetMetaClassDescription<Scene>()) : nullptr;
}

namespace {

void PushScene(lua_State* L, Scene* scene) {
    ScriptObject* object = GetScriptObjectForScene(scene);
    if (object)
        object->Push(L, false);
    else
        lua_pushnil(L);
}

// The scene agent's runtime set, or null without an instantiated scene agent.
PropertySet* SceneAgentProps(Scene* scene) {
    Ptr<Agent> agent = scene ? scene->GetSceneAgent() : Ptr<Agent>();
    return agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
}

// The file text and entry text of SceneOpen and SceneAdd; false, reported, when
// the name can name no file.
bool ReadSceneRequest(lua_State* L, ScriptFrame& frame, bool appendCall, String& file, String& entry) {
    // Nil (a misspelt variable) is said as nil, not as the empty name it reads as.
    file = ScriptManager::ToName(L, 1);
    if (!frame.AcceptFileName(file)) {
        lua_settop(L, 0);
        return false;
    }
    file = ScriptManager::ResourceNameOfClass(file, GetMetaClassDescription<Scene>());
    if (frame.Count() < 2) {
        std::string text(file.c_str(), file.size());
        const size_t dot = text.rfind('.');
        if (dot != std::string::npos) text.resize(dot);
        entry = String((text + "()").c_str());
    } else if (lua_isstring(L, 2) || lua_type(L, 2) == LUA_TFUNCTION) {
        // The entry function itself is taken by its global's name, as every callback is.
        if (lua_isstring(L, 2))
            entry = ScriptManager::ToText(L, 2);
        else if (!ScriptManager::ToCallbackName(L, 2, Scene::kEntryFunctionKind, entry))
            entry.clear();
        // An empty name calls nothing: "()" alone is no script.
        if (appendCall && !entry.empty() && !std::strchr(entry.c_str(), '(')) entry += "()";
    }
    lua_settop(L, 0);
    return frame.AcceptFileName(file);
}

// Where SceneCreate writes the scene a script names `given`, its file-name
// part given the extension "scene" as every scene function names scenes (so
// that SceneAdd of the same name opens it). A full path is used as it is: the
// stream writes only into a folder the game mounted. Any other name lies in
// the game's data folder: a bare name in the folder itself, a folder part in
// the sub-folder of that name; a folder part that starts with the data
// folder's own name, as a script run from the game folder names it
// ("Pack/room"), names the data folder too. ".." is refused, so that a name
// never leads out of the data folder, and so is a folder the data does not
// hold. Empty, with the reason in `refusal`, when the name is refused.
String NewSceneFilePath(const String& given, std::string& refusal) {
    const bool full = FileSysBase::IsAbsolutePath(given);
    String name = given;
    if (!full) name.ToBackslashes();
    String file = name.GetFileName();
    if (file.empty()) {
        refusal = "no file name in \"" + std::string(given.c_str()) + "\"";
        return String();
    }
    file.SetExtension("scene");
    if (full) return name.GetPath() + file;

    String folder = name.GetPath();
    if (FileSysBase::ClimbsUp(folder.c_str())) {
        refusal = std::string("\"").append(given.c_str()).append("\" leads out of the game's data folder");
        return String();
    }
    FileSysBase* files = FileSysBase::Get();
    const String home = files ? files->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) : String();
    if (home.empty()) {
        refusal = "there is no game data folder to write \"" + std::string(given.c_str()) + "\" in";
        return String();
    }
    auto isDataFolder = [&](const String& below) { return files->FindDirectory(home + below) != nullptr; };
    if (!isDataFolder(folder)) {
        String own = home;
        while (!own.empty() && (own.back() == '\\' || own.back() == '/')) own.pop_back();
        own = own.GetFileName() + "\\";
        const String rest = folder.size() >= own.size() ? folder.substr(own.size()) : String();
        if (!String(folder.substr(0, own.size())).IsEqualNoCase(own) || !isDataFolder(rest)) {
            refusal = "the game's data folder holds no folder \"" + std::string(folder.c_str()) + "\"";
            return String();
        }
        folder = rest;
    }
    return home + folder + file;
}

}  // namespace

SCRIPT_FUNCTION(LuaScene, 1, SceneCreate, "nil SceneCreate(fileName)",
                "Creates a new scene file that is empty, fileName should include path\n"
                "Optional 2nd param is the prop file for the scene agent to use") {
    frame.AcceptAny();
    const String given = ScriptManager::ToText(L, 1);
    // With the name alone, the scene module's set; a second argument given names the set as
    // given, nil and the empty text none.
    const String props = frame.Count() == 1 ? String("module_scene.prop") : ScriptManager::ToText(L, 2);
    lua_settop(L, 0);
    if (!frame.AcceptFileName(given)) return frame.Results(0);
    std::string refusal;
    const String path = NewSceneFilePath(given, refusal);
    if (path.empty()) {
        frame.Report(refusal);
        return frame.Results(0);
    }
    if (!frame.AcceptFileName(path)) return frame.Results(0);
    // A new scene only: another of its name would be replaced, or hidden by it or
    // hide it wherever scenes are found by name. The one there (open or not) stays.
    const String sceneName = path.GetFileName();
    FileSysBase* files = FileSysBase::Get();
    if (Scene::FindOpenScene(sceneName) || (files && files->Exists(sceneName)) ||
        PlatformFolder::IsFile(std::string_view(path.c_str(), path.size()))) {
        frame.WarnFileKept(sceneName, nullptr);
        return frame.Results(0);
    }
    bool written = false;
    {
        MetaStream stream;
        if (stream.Open(path, MetaStream::eMode_Write)) {
            Scene scene;
            scene.SetName(sceneName);
            Handle<PropertySet> classProps;
            if (!props.empty()) classProps = Handle<PropertySet>(props);
            scene.AddAgentInfoDefault(sceneName, classProps);
            PerformSerialize(&scene, GetMetaClassDescription<Scene>(), stream);
            // The file is in place, whole, only once Close has renamed it there.
            written = stream.Close();
        }
    }
    if (written)
        ConsoleReportf(0, "FileSystem", "Scene file \"%s\" written", path.c_str());
    else
        frame.Report((std::string("could not write \"") + path.c_str() + "\""));
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaScene, 2, SceneOpen, "nil SceneOpen(fileName)",
                "Open the scene file.\nOptional 2nd parameter is the name of the entry function.") {
    frame.AcceptAny();
    String file;
    String entry;
    if (ReadSceneRequest(L, frame, true, file, entry)) {
        ScriptManager::NoteCallbackName(Scene::kEntryFunctionKind, ScriptManager::CalledFunctionName(entry));
        Scene::SetPendingOpen(file, entry, ScriptManager::GetRunningScriptLocation());
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaScene, 3, SceneAdd, "nil SceneAdd(fileName)",
                "Add the scene file.\nOptional 2nd parameter is the name of the entry function.") {
    frame.AcceptAny();
    String file;
    String entry;
    if (ReadSceneRequest(L, frame, false, file, entry)) {
        ScriptManager::NoteCallbackName(Scene::kEntryFunctionKind, ScriptManager::CalledFunctionName(entry));
        Scene::AddPendingSceneAdd(file, entry, ScriptManager::GetRunningScriptLocation());
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaScene, 4, SceneCaptureAgentInfo, "nil SceneCaptureAgentInfo(scene,agent)",
                "Capture all agent info.\n"
                "Optional 3rd parameter is the capture type (1 = position, 2 = visibility).") {
    frame.AcceptAny();
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 2);
    uint32_t type = Scene::eAll;
    // A type given is read as a number, nil included (said by the reader).
    if (frame.Count() >= 3) {
        const int given = ScriptManager::ToInteger(L, 3);
        if (given == 1 || given == 2) type = uint32_t(given);
    }
    lua_settop(L, 0);
    if (scene && agent) scene->CaptureAgentInfo(agent.Get(), type);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaScene, 5, SceneAddAgent, "nil SceneAddAgent(scene,agent_name,agent_props)",
                "Add an agent to the scene.") {
    if (!frame.Accept(3)) return 0;
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const String name = ScriptManager::ToText(L, 2);
    const Handle<PropertySet> props = ScriptManager::ToHandle<PropertySet>(L, 3);
    lua_settop(L, 0);
    // As every function that names a new agent: a name that could not be typed to
    // find the agent, nor shown or saved as it is, makes no entry.
    if (AcceptAgentName(frame, name) && scene && PropertySet::Resolve(props))
        scene->AddAgentInfoDefault(name, props);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaScene, 6, SceneSetAgentStartPosition, "nil SceneSetAgentStartPosition(scene,agent_name,x,y,z)",
                "Set the start position for an agent in the scene") {
    if (!frame.Accept(5)) return 0;
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const String name = ScriptManager::ToText(L, 2);
    const Vector3 at(ScriptManager::ToNumber(L, 3), ScriptManager::ToNumber(L, 4), ScriptManager::ToNumber(L, 5));
    lua_settop(L, 0);
    if (Scene::AgentInfo* info = scene ? scene->FindAgentInfo(name) : nullptr)
        info->mAgentSceneProps.SetKeyValue<Vector3>(SceneKeys::kStartPosition, at, true);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaScene, 7, SceneSetAgentStartQuaternion,
                "nil SceneSetAgentStartQuaternion(scene,agent_name,x,y,z,w)",
                "Set the start quaternion for an agent in the scene") {
    if (!frame.Accept(6)) return 0;
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const String name = ScriptManager::ToText(L, 2);
    const Quaternion rotation(ScriptManager::ToNumber(L, 3), ScriptManager::ToNumber(L, 4),
                              ScriptManager::ToNumber(L, 5), ScriptManager::ToNumber(L, 6));
    lua_settop(L, 0);
    if (Scene::AgentInfo* info = scene ? scene->FindAgentInfo(name) : nullptr)
        info->mAgentSceneProps.SetKeyValue<Quaternion>(SceneKeys::kStartRotation, rotation, true);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaScene, 8, SceneSetWalkBoxes, "nil SceneSetWalkBoxes(scene,walkboxes)",
                "Set the walkboxes used by the scene.") {
    if (!frame.Accept(2)) return 0;
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    // Held for the call: the walk boxes' load runs the game's loading call, which may
    // unload a scene that is not open.
    const HandleLock<Scene> held(Handle<Scene>(scene ? scene->GetCacheEntry() : nullptr));
    const Handle<WalkBoxes> walkBoxes = ScriptManager::ToHandle<WalkBoxes>(L, 2);
    lua_settop(L, 0);
    if (scene && walkBoxes.GetHandleObjectPointer())
        if (PropertySet* props = SceneAgentProps(scene.Get()))
            props->SetKeyValue<Handle<WalkBoxes>>(String("Walk Boxes"), walkBoxes, true);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaScene, 9, SceneHide, "nil SceneHide(scene,bHide)",
                "Hide or show the scene.  scene can be the scene name, scene agent, or a proper scene object.") {
    if (!frame.Accept(2)) return 0;
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const bool hide = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (scene) scene->SetHidden(hide);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaScene, 10, SceneIsHidden, "bool SceneIsHidden(scene)",
                "Is the scene hidden?  scene can be the scene name, scene agent, or a proper scene object.") {
    if (!frame.Accept(1)) return 0;
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    if (scene)
        lua_pushboolean(L, scene->IsHidden());
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaScene, 11, SceneGetCamera, "agent SceneGetCamera(scene)",
                "Get the scene's current view camera.  scene can be the scene name, scene agent, or a proper scene "
                "object.") {
    if (!frame.Accept(1)) return 0;
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    Camera* camera = scene ? scene->GetViewCamera() : nullptr;
    PushAgent(L, camera ? camera->GetAgent().Get() : nullptr);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaScene, 12, SceneGetReferencedScene, "agent SceneGetReferencedScene(scene)",
                "Get the scene's first referenced scene.\n"
                "Scene can be a scene name, scene agent, or scene object.\n"
                "Optional 2nd param is the index of the referenced scene (default is 0).") {
    frame.AcceptAny();
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const int index = frame.Count() >= 2 ? ScriptManager::ToInteger(L, 2) : 0;
    lua_settop(L, 0);
    if (scene && index >= 0 && index < scene->mReferencedScenes.GetSize()) {
        // A referenced scene that cannot be loaded pushes nothing.
        if (Scene* referenced = LoadedScene(scene->mReferencedScenes[index])) PushScene(L, referenced);
    } else {
        lua_pushnil(L);
    }
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaScene, 13, SceneGetSceneAgent, "agent SceneGetSceneAgent(scene)",
                "Get the scene's scene agent.  scene can be the scene name, scene agent, or a proper scene object.") {
    if (!frame.Accept(1)) return 0;
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    Ptr<Agent> agent = scene ? scene->GetSceneAgent() : Ptr<Agent>();
    if (scene && !agent) {
        const String reason = String("the scene has no scene agent: ") + scene->GetName();
        frame.Report(reason);
    }
    PushAgent(L, agent.Get());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaScene, 14, SceneFind, "scene SceneFind(name)",
                "Get the scene from the name or from the scene agent.") {
    if (!frame.Accept(1)) return 0;
    // A probe, as AgentFind is: nil finds nothing, unsaid.
    Ptr<Scene> scene = lua_isnoneornil(L, 1) ? Ptr<Scene>() : ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    PushScene(L, scene.Get());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaScene, 15, SceneGetAgentSceneProps, "properties SceneGetAgentSceneProps(scene,agent_name)",
                "Get the scene properties for the given agent.") {
    if (!frame.Accept(2)) return 0;
    Handle<Scene> handle;
    Scene* scene = ScriptManager::ToSceneOfHandle(L, 1, handle);
    const String name = ScriptManager::ToText(L, 2);
    lua_settop(L, 0);
    if (scene) {
        const Handle<PropertySet> props = scene->GetAgentSceneProps(name);
        ScriptManager::PushValue(L, &props, GetMetaClassDescription<Handle<PropertySet>>());
    } else {
        lua_pushnil(L);
    }
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaScene, 16, SceneGetBottomScene, "scene SceneGetBottomScene()", "") {
    if (!frame.Accept(0)) return 0;
    lua_settop(L, 0);
    PushScene(L, Scene::GetBottomScene());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaScene, 17, SceneSetRenderPriority, "nil SceneSetRenderPriority(scene,newPriority)", "") {
    if (!frame.Accept(2)) return 0;
    Handle<Scene> handle;
    Scene* scene = ScriptManager::ToSceneOfHandle(L, 1, handle);
    const int priority = ScriptManager::ToInteger(L, 2);
    lua_settop(L, 0);
    if (PropertySet* props = SceneAgentProps(scene))
        props->SetKeyValue<int>(String("Scene Render Priority"), priority, true);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaScene, 18, SceneRestoreAllAgents, "nil SceneRestoreAllAgents(scene)",
                "Restores all agents in a scene to their initial states.") {
    if (!frame.Accept(1)) return 0;
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    if (scene) scene->RestoreAllAgents(Scene::eAll);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaScene, 19, SceneGetAgentNames, "agents SceneGetAgentNames(scene)",
                "Gets names of all agents in the scene.") {
    if (!frame.Accept(1)) return 0;
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    if (scene) {
        Set<String> names;
        scene->GetAgentNames(names);
        lua_newtable(L);
        int key = 1;
        for (const String& name : names) {
            ScriptManager::PushNumber(L, key++);
            lua_pushlstring(L, name.c_str(), name.size());
            lua_settable(L, -3);
        }
    } else {
        lua_pushnil(L);  // the scene's reader said why
    }
    return frame.Results(1);
}
