// The "LuaCamera" script functions: the scene's view camera chosen through its
// camera layer, a camera's field of view, and a camera agent's navigation
// camera. The navigation setters write the camera agent's keys (even without a
// navigation camera); its key callbacks take the values over from there.
#include <cstring>

#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/NavCam.h"
#include "scene/NavCamKeys.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"

SCRIPT_FUNCTION_FILE(CameraScriptFunctions)

namespace {

Camera* CameraOf(Agent* agent) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<Camera>(String(), false) : nullptr;
}

// The agent's camera; a found agent without one is reported.
Camera* CameraOrReport(ScriptFrame& frame, Agent* agent) {
    if (!agent) return nullptr;
    Camera* camera = CameraOf(agent);
    if (!camera) {
        const String reason = String("agent \"") + agent->GetName() + "\" has no camera";
        frame.Report(reason);
    }
    return camera;
}

// The layer functions: `op` on the agent's scene with its camera; a found agent
// without a camera is reported and nothing changes.
int OnCameraLayer(lua_State* L, ScriptFrame& frame, void (Scene::*op)(Camera*)) {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    Camera* camera = CameraOrReport(frame, agent.Get());
    Scene* scene = agent ? agent->GetScene().Get() : nullptr;
    if (camera && scene) (scene->*op)(camera);
    return frame.Results(0);
}

// Writes `value` to the camera agent's key `key`, a local key made when missing.
template <class T>
void WriteNavKey(Agent* agent, const char* key, const T& value) {
    PropertySet* props = agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
    if (props) props->SetKeyValue<T>(String(key), value, true);
}

// CameraSetNavTargetOffset and CameraSetNavHome: (cam_agent, x, y, z) to `key`.
int WriteVectorKey(lua_State* L, ScriptFrame& frame, const char* key) {
    if (!frame.Accept(4)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const Vector3 value(ScriptManager::ToNumber(L, 2), ScriptManager::ToNumber(L, 3), ScriptManager::ToNumber(L, 4));
    lua_settop(L, 0);
    WriteNavKey<Vector3>(agent.Get(), key, value);
    return frame.Results(0);
}

}  // namespace

SCRIPT_FUNCTION(LuaCamera, 1, CameraActivate, "nil CameraActivate(cam_agent)",
                "Make a camera the current view camera.") {
    return OnCameraLayer(L, frame, &Scene::SetCamera);
}

SCRIPT_FUNCTION(LuaCamera, 2, CameraPush, "nil CameraPush(cam_agent)", "Push the camera") {
    return OnCameraLayer(L, frame, &Scene::PushCamera);
}

SCRIPT_FUNCTION(LuaCamera, 3, CameraPop, "nil CameraPop(cam_agent)", "Pop the camera") {
    return OnCameraLayer(L, frame, &Scene::PopCamera);
}

SCRIPT_FUNCTION(LuaCamera, 4, CameraSettle, "nil CameraSettle(cam_agent)", "Settle the camera.") {
    frame.AcceptAny(2, "the camera");
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    // The flag is read only when it is the second of two: nil and false there settle nothing.
    const bool settle = frame.Count() != 2 || lua_toboolean(L, 2);
    lua_settop(L, 0);
    if (NavCam* cam = NavCam::Of(agent.Get())) cam->Settle(settle);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCamera, 5, CameraGetFOV, "degrees CameraGetFOV(cam_agent)", "Get the FOV.") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    const Camera* camera = CameraOrReport(frame, agent.Get());
    ScriptManager::PushNumber(L, camera ? camera->mHFOV : 0.0f);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaCamera, 6, CameraSetFOV, "nil CameraSetFOV(cam_agent,newFov)", "Set the FOV.") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const float degrees = ScriptManager::ToNumber(L, 2);
    lua_settop(L, 0);
    if (Camera* camera = CameraOrReport(frame, agent.Get())) camera->SetFieldOfView(degrees);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCamera, 7, CameraSetNavTarget, "nil CameraSetNavTarget(cam_agent,newTarget)", "") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Ptr<Agent> target = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    if (agent && target) WriteNavKey<String>(agent.Get(), NavCamKeys::kTargetAgent, target->GetName());
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCamera, 8, CameraSetNavTargetOffset, "nil CameraSetNavTargetOffset(cam_agent,_x,_y,_z)", "") {
    return WriteVectorKey(L, frame, NavCamKeys::kTargetOffset);
}

SCRIPT_FUNCTION(LuaCamera, 9, CameraSetNavHome, "nil CameraSetNavHome(cam_agent,_x,_y,_z)", "") {
    return WriteVectorKey(L, frame, NavCamKeys::kHomePosition);
}

SCRIPT_FUNCTION(LuaCamera, 10, CameraSetNavMode, "nil CameraSetNavMode(cam_agent,_mode)", "") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    // Only the first six modes have script names; the names match exactly.
    static const char* const kNames[] = {"eNone",           "eLookAt",         "eOrbit",
                                         "eAnimation_Track", "eAnimation_Time", "eAnimation_Pos_ProcedualLookAt"};
    int mode = 0;
    if (lua_type(L, 2) == LUA_TSTRING) {
        size_t size = 0;
        const char* text = lua_tolstring(L, 2, &size);
        for (int i = 0; i < 6 && !mode; ++i)
            if (std::strlen(kNames[i]) == size && std::memcmp(kNames[i], text, size) == 0) mode = i + 1;
    }
    lua_settop(L, 0);
    if (mode) WriteNavKey<NavCam::EnumMode>(agent.Get(), NavCamKeys::kMode, NavCam::EnumMode{{}, NavCam::Mode(mode)});
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCamera, 11, CameraSetNavResetOnActivate, "nil CameraSetNavResetOnActivate(cam_agent,onOff)", "") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    WriteNavKey<bool>(agent.Get(), NavCamKeys::kResetOnActivate, on);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCamera, 12, CameraSetNavChore, "nil CameraSetNavChore(cam_agent,chore)", "") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    // Nil clears the camera's chore.
    const Handle<Chore> chore = lua_isnoneornil(L, 2) ? Handle<Chore>() : ScriptManager::ToHandle<Chore>(L, 2);
    lua_settop(L, 0);
    // Not loaded here: binding it is the navigation camera's business.
    AnimOrChore animation;
    animation.SetChore(chore.GetHandleObjectInfo().Get());
    WriteNavKey<AnimOrChore>(agent.Get(), NavCamKeys::kAnimation, animation);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCamera, 13, CameraGetSettled, "bool CameraGetSettled(cam_agent)", "") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    const NavCam* cam = NavCam::Of(agent.Get());
    lua_pushboolean(L, cam ? cam->IsSettled() : true);
    return frame.Results(1);
}
