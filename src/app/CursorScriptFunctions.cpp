// The "LuaCursor" script functions: the drawn cursor's look and visibility,
// the mouse position in normalised client units (0 to 1 across the client
// area), confinement, and the mouse point taken into the 3D scene.
#include "app/Cursor.h"
#include "app/GameWindow.h"
#include "render/texture/D3DTexture.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneScriptConversions.h"
#include "scene/Selectable.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"

SCRIPT_FUNCTION_FILE(CursorScriptFunctions)

namespace {

// Length of the pick segment from the camera through the mouse point.
constexpr float kPickLength = 10000.0f;

// The resource the argument names, when it is or can be loaded; else the empty handle.
template <class T> Handle<T> LoadedArgument(lua_State* L, int index) {
    // The handle's object is asked for here, before the caller clears the stack. Callers then only
    // test mpHandleObjectInfo: on the empty handle they leave the cursor as it was.
    Handle<T> handle = ScriptManager::ToHandle<T>(L, index);
    return handle.GetHandleObjectPointer() ? handle : Handle<T>();
}

// The view camera of the scene the one argument names, else of the bottom-most visible
// scene; null when there is no such scene or it has no view camera. Nil for the scene is
// the bottom one, as left out (AgentCreate reads its optional scene so too).
Camera* ViewCameraOfArguments(lua_State* L, ScriptFrame& frame) {
    frame.AcceptAny(1, nullptr);
    // No argument, nil or more than one argument takes the bottom scene. A single argument that
    // names no scene does not fall back to it: the result is null, and the callers push their
    // default.
    Scene* scene = frame.Count() == 1 && !lua_isnil(L, 1) ? ScriptManager::ToScene(L, 1).Get()
                                                          : Scene::GetBottomScene();
    // The stack is emptied here, so a caller must read nothing more from it and pushes its one
    // result onto an empty stack.
    lua_settop(L, 0);
    return scene ? scene->GetViewCamera() : nullptr;
}

// Takes null, so callers can pass a lookup's result straight in. The result is null when any link
// is absent: the camera, its agent or the agent's node.
Node* CameraNode(Camera* camera) {
    Agent* agent = camera ? camera->mpAgent.Get() : nullptr;
    return agent ? agent->GetNode().Get() : nullptr;
}

// Where the mouse ray from the agent's view camera enters the agent's
// game-selectable box, in world space; false when it does not.
bool PointOnAgent(Agent* agent, Vector3& result) {
    // The tests come before any geometry, and `result` is written only on success, so a caller's
    // initial value survives each false return.
    Selectable* selectable = Selectable::Of(agent);
    if (!selectable || !selectable->mbGameSelectable) return false;
    Camera* camera = agent->GetCamera();
    Node* eye = CameraNode(camera);
    if (!eye || !agent->GetNode()) return false;
    const PlatformPoint mouse = GameWindow::GetCursorPosition();
    const Vector3 origin = eye->GetWorldTransform().mTrans;
    // ScreenToWorld's result serves as a direction here, not as a point: scaled by the pick length
    // and added to the eye's position it gives the far end of the segment.
    const Vector3 far = origin + camera->ScreenToWorld(mouse.x, mouse.y) * kPickLength;
    const Transform& placement = agent->GetNode()->GetWorldTransform();
    // The box is tested in the space of the agent's node, so both ends of the segment are taken
    // there. Their difference is then the local direction, with the node's translation cancelled
    // out.
    const Vector3 start = placement.ToLocal(origin);
    const Vector3 end = placement.ToLocal(far);
    // A start or end inside the box gives the start; otherwise the nearest face crossed.
    Vector3 hit;
    // The factor shortens the direction without turning it: a segment of 10000 units becomes a
    // vector of 10.
    if (!selectable->mBoundingBox.IntersectRay(start, (end - start) * 0.001f, &hit)) return false;
    // Back from the node's space to the world: rotated first, then moved. Adding mTrans before the
    // rotation would turn the node's position as well.
    result = placement.mRot * hit + placement.mTrans;
    return true;
}

}  // namespace

SCRIPT_FUNCTION(LuaCursor, 1, CursorSet, "nil CursorSet(cursorProps)", "Set the cursor using a cursor property set.") {
    if (!frame.Accept(1)) return 0;
    // The argument is read before lua_settop removes it; the other setters keep the same order.
    const Handle<PropertySet> props = LoadedArgument<PropertySet>(L, 1);
    lua_settop(L, 0);
    if (props.mpHandleObjectInfo) SetCursorProperties(props);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCursor, 2, CursorReset, "nil CursorReset()", "") {
    if (!frame.Accept(0)) return 0;
    ApplyCursorProperties();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCursor, 3, CursorConfine, "nil CursorConfine()",
                "Confine / release the cursor to / from the game window.\n"
                "  No parameters: Confine the cursor to the game window.\n"
                "  One bool parameter: confine or release the cursor.\n"
                "  Two Vector2 parameters: confine the cursor to the upper left and lower right screen "
                "positions.") {
    frame.AcceptAny(2, nullptr);
    const int count = frame.Count();
    GameWindow* window = GameWindow::Get();
    // Without a window, or with more than two arguments, the call changes nothing and only clears
    // the stack.
    if (!window || count > 2) {
        lua_settop(L, 0);
    } else if (count == 0) {
        GameWindow::ConfineCursor(true);
    } else if (count == 1) {
        // The type is asked for apart from the value, because lua_toboolean gives true for
        // everything but nil and false. CursorConfine(0) would otherwise confine the cursor; as it
        // is, a single argument that is no bool is ignored.
        const bool isBool = lua_isboolean(L, 1);
        const bool confine = lua_toboolean(L, 1) != 0;
        lua_settop(L, 0);
        if (isBool) GameWindow::ConfineCursor(confine);
    } else if (lua_istable(L, 1) && lua_istable(L, 2)) {
        Vector2 upperLeft(0.0f, 0.0f), lowerRight(0.0f, 0.0f);
        ScriptManager::ToVector2(L, 1, upperLeft);
        ScriptManager::ToVector2(L, 2, lowerRight);
        lua_settop(L, 0);
        const WindowSystem& windows = WindowSystem::Get();
        // The corners come in normalised client units, not in pixels, and go through client to
        // screen coordinates for ConfineCursorToRect. So (0.25, 0.25) and (0.75, 0.75) hold the
        // mouse to the middle half of the client area in each direction.
        const PlatformPoint a = windows.ClientToScreen(window->GetHandle(), GameWindow::NormalizedToClient(upperLeft));
        const PlatformPoint b = windows.ClientToScreen(window->GetHandle(), GameWindow::NormalizedToClient(lowerRight));
        GameWindow::ConfineCursorToRect(a.x, a.y, b.x, b.y);
    } else {
        lua_settop(L, 0);
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCursor, 4, CursorGetPos, "Vector2 CursorGetPos()",
                "Returns a table holding the x and y position of the cursor.") {
    if (!frame.Accept(0)) return 0;
    // The same units CursorSetPos takes, so a script can store this value and hand it back later.
    ScriptManager::PushVector2(L, GameWindow::GetNormalizedCursorPosition());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaCursor, 5, CursorSetAtScreenCenter, "nil CursorSetAtScreenCenter()",
                "Set the position of the cursor to the center of the screen.") {
    if (!frame.Accept(0)) return 0;
    // The centre meant is that of the window's client area, not of the display, which is why
    // nothing happens without a window.
    if (GameWindow::Get()) GameWindow::SetCursorPosition(GameWindow::NormalizedToClient(Vector2(0.5f, 0.5f)));
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCursor, 6, CursorSetPos, "nil CursorSetPos(pos)", "Set the position of the cursor.") {
    if (!frame.Accept(1)) return 0;
    Vector2 pos(0.0f, 0.0f);
    // When ToVector2 returns false the mouse stays where it is. Values outside 0 to 1 are not
    // clamped here.
    const bool finite = ScriptManager::ToVector2(L, 1, pos);
    lua_settop(L, 0);
    if (finite) GameWindow::SetCursorPosition(GameWindow::NormalizedToClient(pos));
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCursor, 7, CursorHide, "nil CursorHide(bHide)", "Hide or show the cursor.") {
    if (!frame.Accept(1)) return 0;
    // Lua's truth rule applies: nil and false show the cursor, anything else hides it, the number
    // 0 included.
    const bool hide = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    SetCursorShown(!hide);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCursor, 8, CursorHidden, "bool CursorHidden()", "Is the cursor hidden.") {
    if (!frame.Accept(0)) return 0;
    // The cursor's state is kept as "shown", so the answer is negated here just as CursorHide
    // negates its argument.
    lua_pushboolean(L, !IsCursorShown());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaCursor, 9, CursorSetTexture, "nil CursorSetTexture(texture)",
                "Set the texture used to draw the cursor.") {
    if (!frame.Accept(1)) return 0;
    const Handle<D3DTexture> texture = LoadedArgument<D3DTexture>(L, 1);
    lua_settop(L, 0);
    // A texture that cannot be loaded leaves the present one in use.
    if (texture.mpHandleObjectInfo) SetCursorTexture(texture);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCursor, 10, CursorSetOffset, "nil CursorSetOffset(x,y)", "Set the offset for the cursor.") {
    if (!frame.Accept(2)) return 0;
    const float x = ScriptManager::ToNumber(L, 1), y = ScriptManager::ToNumber(L, 2);
    lua_settop(L, 0);
    SetCursorOffset(x, y);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCursor, 11, CursorGetTexture, "string CursorGetTexture()",
                "Get the texture used to draw the cursor.") {
    if (!frame.Accept(0)) return 0;
    const Handle<D3DTexture> texture = GetCursorTexture();
    // PushValue takes the value by address along with its type's description, so the handle needs
    // a named local.
    ScriptManager::PushValue(L, &texture, GetMetaClassDescription<Handle<D3DTexture>>());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaCursor, 12, CursorSetSize, "nil CursorSetSize(size)", "Set the size used to draw the cursor.") {
    if (!frame.Accept(1)) return 0;
    const float size = ScriptManager::ToNumber(L, 1);
    lua_settop(L, 0);
    SetCursorSize(size);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCursor, 13, CursorSetColor, "nil CursorSetColor(r,g,b,a)",
                "Set the color used to draw the cursor.") {
    if (!frame.Accept(4)) return 0;
    // All four components are required, alpha too, and they are passed on in the order r, g, b, a
    // with no clamping here.
    const Color color(ScriptManager::ToNumber(L, 1), ScriptManager::ToNumber(L, 2), ScriptManager::ToNumber(L, 3),
                      ScriptManager::ToNumber(L, 4));
    lua_settop(L, 0);
    SetCursorColor(color);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaCursor, 14, CursorGet3DOrigin, "pos CursorGet3DOrigin(_scene)",
                "Get the origin of the 'cursor' in 3d space.\n"
                "Uses the camera from the bottom most scene if _scene is not specified.") {
    // The helper does the argument handling, so there is no Accept here. The mouse plays no part
    // in the origin: it is the position of the camera's node, and together with
    // CursorGet3DDirection for the same scene it makes the mouse ray.
    Node* eye = CameraNode(ViewCameraOfArguments(L, frame));
    // Nothing to measure without a camera: the world origin.
    ScriptManager::PushVector3(L, eye ? eye->GetWorldTransform().mTrans : Vector3());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaCursor, 15, CursorGet3DDirection, "dir CursorGet3DDirection(_scene)",
                "Get the direction of the 'cursor' in 3d space.\n"
                "Uses the camera from the bottom most scene if _scene is not specified.") {
    // Only the camera itself is tested, not its node, so the two halves of the ray fall back to
    // their defaults independently.
    Camera* camera = ViewCameraOfArguments(L, frame);
    const PlatformPoint mouse = GameWindow::GetCursorPosition();
    // Nothing to measure without a camera: straight ahead.
    ScriptManager::PushVector3(L, camera ? camera->ScreenToWorld(mouse.x, mouse.y) : Vector3(0.0f, 0.0f, 1.0f));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaCursor, 16, CursorGetAgent, "Agent CursorGetAgent()", "Get the agent under the cursor") {
    if (!frame.Accept(0)) return 0;
    PushAgent(L, GameWindow::AgentUnderCursor(true).Get());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaCursor, 17, CursorGetPointOnAgent, "pos CursorGetPointOnAgent(agent)",
                "Get the point on the agent the cursor intersects\n"
                "Assumes the cursor is over the agent, is with 'CursorGetAgent'") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    Vector3 point;
    // The vector is pushed whether or not there was a hit. An argument that gives no agent, an
    // agent that is not game-selectable and a ray that misses the box all give the script the same
    // default vector.
    if (agent) PointOnAgent(agent.Get(), point);
    ScriptManager::PushVector3(L, point);
    return frame.Results(1);
}
