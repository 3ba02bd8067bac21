// The "LuaWalkBoxes" functions: scripts turn the cursor or a position into a
// point on the walk boxes, block and unblock triangles (one, all, or those
// under an agent), and ask whether a position lies on an enabled triangle.
#include "core/Seams.h"
#include "movement/WalkBoxes.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"

#include <climits>
#include <cmath>

SCRIPT_FUNCTION_FILE(WalkBoxesScriptFunctions)

namespace {

WalkBoxes* Resolve(const Handle<WalkBoxes>& handle) {
    return static_cast<WalkBoxes*>(handle.GetHandleObjectPointer());
}

WalkBoxes* BottomSceneWalkBoxes() {
    Scene* scene = Scene::GetBottomScene();
    return scene ? Resolve(scene->GetWalkBoxes()) : nullptr;
}

// Sets or clears bit 0x20 of the triangles under the agent's selection box,
// grown by `grow` on each axis.
void SetAreaAroundAgent(WalkBoxes* walkBoxes, Agent* agent, const Vector3& grow, bool enable) {
    if (!walkBoxes || !agent) return;
    Selectable* selectable = Selectable::Of(agent);
    if (!selectable) return;
    BoundingBox box = selectable->mBoundingBox;
    box.Grow(grow.x, grow.y, grow.z);
    walkBoxes->SetAreaEnabled(box, agent->GetWorldTransform(), enable);
}

} // namespace

SCRIPT_FUNCTION(LuaWalkBoxes, 1, WalkBoxesGetClickPos, "pos WalkBoxesGetClickPos()",
                "Get a walk to position from the cursor.\nReturns nil if the click position does not intersect a "
                "walkbox.") {
    if (!frame.Accept(0)) return 0;
    lua_settop(L, 0);
    Scene* scene = Scene::GetBottomScene();
    WalkBoxes* walkBoxes = scene ? Resolve(scene->GetWalkBoxes()) : nullptr;
    Camera* camera = walkBoxes ? scene->GetViewCamera() : nullptr;
    Ptr<Agent> cameraAgent = camera ? camera->GetAgent() : Ptr<Agent>();
    if (!cameraAgent) {
        lua_pushnil(L);
        return frame.Results(1);
    }
    int x = 0, y = 0;
    Seams::GetCursorPosition(x, y);
    Vector3 out;
    walkBoxes->RayHitPoint(cameraAgent->GetWorldPosition(), camera->ScreenToWorld(x, y), 0.0f, &out, false);
    ScriptManager::PushVector3(L, out);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaWalkBoxes, 2, WalkBoxesPosOnWalkBoxes, "Vector3 WalkBoxesPosOnWalkBoxes(position,radius)", "") {
    if (!frame.Accept(2)) return 0;
    Vector3 position;
    ScriptManager::ToVector3(L, 1, position);
    float radius = ScriptManager::ToNumber(L, 2);
    lua_settop(L, 0);
    // An endless clearance has no point to keep: the nearest walkable one is given.
    if (!frame.AcceptFinite("the radius", radius, false)) radius = 0.0f;
    if (!Scene::GetBottomScene()) {
        lua_pushnil(L);
        return frame.Results(1);
    }
    Vector3 out;
    if (WalkBoxes* walkBoxes = BottomSceneWalkBoxes()) walkBoxes->ClosestPointOnWalkBoxes(position, radius, &out, false);
    ScriptManager::PushVector3(L, out);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaWalkBoxes, 3, WalkBoxesEnableAll, "nil WalkBoxesEnableAll(walkBoxes)", "Enable all the walk boxes") {
    if (!frame.Accept(1)) return 0;
    WalkBoxes* walkBoxes = Resolve(ScriptManager::ToHandle<WalkBoxes>(L, 1));
    lua_settop(L, 0);
    if (walkBoxes) walkBoxes->EnableAll();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaWalkBoxes, 4, WalkBoxesDisableTri, "nil WalkBoxesDisableTri(walkBoxes,triIndex)",
                "Disable / Enable a walkbox triangle by index\nOptional 3rd parameter: bool bDisable = true.\n") {
    // Without an index there is no triangle to change (not triangle 0).
    if (!frame.AcceptBetween(2, INT_MAX)) return 0;
    WalkBoxes* walkBoxes = Resolve(ScriptManager::ToHandle<WalkBoxes>(L, 1));
    const float number = ScriptManager::ToNumber(L, 2);
    // Left out, disabled; given, its truth value: nil and false enable.
    const bool disable = frame.Count() < 3 || lua_toboolean(L, 3);
    lua_settop(L, 0);
    const float index = std::trunc(number);
    if (walkBoxes && index >= 0.0f && index < float(walkBoxes->mTris.GetSize())) {
        Flags& flags = walkBoxes->mTris[int(index)].mFlags;
        if (disable) flags.mFlags |= WalkBoxes::eTriDisabled;
        else flags.mFlags &= ~WalkBoxes::eTriDisabled;
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaWalkBoxes, 5, WalkBoxesDisableAreaAroundAgent, "nil WalkBoxesDisableAreaAroundAgent(walkBoxes,agent)",
                "Disable the walk boxes in the area contained by the given agent\nOptional: 3rd parameter is "
                "inflate/deflate amount in meters.\n          This can be a single size for uniform or a vector for "
                "non-proportional") {
    frame.AcceptAny();
    WalkBoxes* walkBoxes = Resolve(ScriptManager::ToHandle<WalkBoxes>(L, 1));
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 2);
    Vector3 grow;
    // A third argument given is an amount or a vector, nil included (said by the reader).
    if (frame.Count() > 2) {
        if (lua_isnumber(L, 3)) {
            const float amount = ScriptManager::ToNumber(L, 3);
            grow = Vector3(amount, amount, amount);
        } else if (lua_istable(L, 3) || lua_isstring(L, 3)) {
            ScriptManager::ToVector3(L, 3, grow);
        } else {
            // Nil or a truth value: said as what it is, where either kind is taken.
            ScriptManager::ReportNotTaken(L, 3, "a number or a vector");
        }
    }
    lua_settop(L, 0);
    SetAreaAroundAgent(walkBoxes, agent.Get(), grow, false);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaWalkBoxes, 6, WalkBoxesEnableAreaAroundAgent, "nil WalkBoxesEnableAreaAroundAgent(walkBoxes,agent)",
                "Enable the walk boxes in the area contained by the given agent") {
    if (!frame.Accept(2)) return 0;
    WalkBoxes* walkBoxes = Resolve(ScriptManager::ToHandle<WalkBoxes>(L, 1));
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    SetAreaAroundAgent(walkBoxes, agent.Get(), Vector3(), true);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaWalkBoxes, 7, WalkBoxesValidatePosition, "bool WalkBoxesValidatePosition(walkBoxes,world_position)",
                "Validate that the given position is accessable from the walkboxes") {
    if (!frame.Accept(2)) return 0;
    WalkBoxes* walkBoxes = Resolve(ScriptManager::ToHandle<WalkBoxes>(L, 1));
    Vector3 position;
    ScriptManager::ToVector3(L, 2, position);
    lua_settop(L, 0);
    const int tri = walkBoxes ? walkBoxes->FindTriangle(position) : -1;
    lua_pushboolean(L, tri >= 0 && !walkBoxes->mTris[tri].IsDisabled());
    return frame.Results(1);
}
