/*
 * Keeps one shared cursor state, which the setters and the applied property sets write and
 * DrawCursor reads each frame. DrawCursor first picks the agent under the mouse and rolls off the
 * old one and onto the new one, which may run script callbacks or switch the property set in
 * force. Only then does it build the quad, so a change of look made by the rollover shows in the
 * same frame.
 */
#include "app/Cursor.h"

#include "app/GameWindow.h"
#include "core/Seams.h"
#include "platform/WindowSystem.h"
#include "render/texture/D3DTexture.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Rollover.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptExecution.h"

namespace {

constexpr const char* kSize = "Cursor Size";
constexpr const char* kOffsetX = "Cursor Offset X";
constexpr const char* kOffsetY = "Cursor Offset Y";
constexpr const char* kColor = "Cursor Color";
constexpr const char* kTexture = "Cursor Texture";

// Allocated once and not freed, because the quad holds a texture handle that must not be torn down
// at exit.
CursorQuad& LastQuad() {
    static CursorQuad& quad = *new CursorQuad;
    return quad;
}
int gRecordedQuads = 0;

void CallWithAgent(const char* kind, const String& function, Agent* agent) {
    if (ScriptManager::CallbackIsDue(kind, function))
        ScriptManager::CallFunctionWithObjects(function, GetScriptObjectForAgent(agent), nullptr);
}

}  // namespace

CursorState& GetCursorState() {
    // Never destroyed: handles left at exit would reach into a cache already gone.
    static CursorState& state = *new CursorState;
    return state;
}

void SetCursorShown(bool shown) { GetCursorState().mbShown = shown; }
bool IsCursorShown() { return GetCursorState().mbShown; }
void SetCursorSize(float size) { GetCursorState().mSize = size; }

void SetCursorOffset(float x, float y) {
    GetCursorState().mOffsetX = x;
    GetCursorState().mOffsetY = y;
}

void SetCursorColor(const Color& color) { GetCursorState().mColor = color; }
void SetCursorTexture(const Handle<D3DTexture>& texture) { GetCursorState().mhTexture = texture; }
Handle<D3DTexture> GetCursorTexture() { return GetCursorState().mhTexture; }

// Current is replaced along with default, so a rollover's set in force gives way at once and does
// not return until its agent is rolled on again.
void SetCursorProperties(const Handle<PropertySet>& props) {
    CursorState& state = GetCursorState();
    state.mhDefaultProps = props;
    state.mhCurrentProps = props;
    ApplyCursorProperties();
}

void ApplyCursorProperties() {
    CursorState& state = GetCursorState();
    PropertySet* props = PropertySet::Resolve(state.mhCurrentProps);
    if (!props) return;
    props->GetKeyValue<float>(String(kSize), state.mSize, true);
    props->GetKeyValue<float>(String(kOffsetX), state.mOffsetX, true);
    props->GetKeyValue<float>(String(kOffsetY), state.mOffsetY, true);
    props->GetKeyValue<Color>(String(kColor), state.mColor, true);
    // Read through an empty local, unlike the other keys, so a missing key clears the image. If a
    // set gives only "Cursor Size" 48, the size becomes 48, offsets and tint stay, and DrawCursor
    // draws no quad.
    Handle<D3DTexture> texture;
    props->GetKeyValue<Handle<D3DTexture>>(String(kTexture), texture, true);
    state.mhTexture = texture;
}

// ---------------------------------------------------------------------------
// Rollover tracking

Agent* GetRolledOnAgent() { return GetCursorState().mRolledOn.Get(); }
void ForgetRolledOnAgent() { GetCursorState().mRolledOn.SetID(0); }

// An agent without a rollover is not recorded, so DrawCursor comes back here for it every frame
// and leaves at the test below.
void RollOnAgent(Agent* agent) {
    Rollover* rollover = Rollover::Of(agent);
    if (!rollover) return;
    CursorState& state = GetCursorState();
    // Recorded before the callback runs, so a script asking for the rolled-on agent already gets
    // this one.
    state.mRolledOn.SetID(agent->GetWeakId());
    if (const String& callback = Rollover::GetRolledOnCallback(); !callback.empty()) {
        CallWithAgent(Rollover::kRolledOnCallback, callback, agent);
        return;
    }
    state.mhCurrentProps = rollover->GetCursorProperties();
    // If the rollover's set does not resolve, the handle goes back to the default without applying
    // it, and the look stays as it was.
    if (PropertySet::Resolve(state.mhCurrentProps))
        ApplyCursorProperties();
    else
        state.mhCurrentProps = state.mhDefaultProps;
}

void RollOffCurrentAgent() {
    CursorState& state = GetCursorState();
    Agent* agent = state.mRolledOn.Get();
    if (!agent) return;
    // A named callback replaces the return to the default set. The agent is forgotten only after
    // either branch, so GetRolledOnAgent still gives it during the callback.
    if (const String& callback = Rollover::GetRolledOffCallback(); !callback.empty()) {
        CallWithAgent(Rollover::kRolledOffCallback, callback, agent);
    } else {
        state.mhCurrentProps = state.mhDefaultProps;
        ApplyCursorProperties();
    }
    ForgetRolledOnAgent();
}

// ---------------------------------------------------------------------------
// Drawing

void DrawCursor() {
    CursorState& state = GetCursorState();
    const GameWindow* window = GameWindow::Get();
    // Only the play mode's overlay calls this, so play is on; a mouse that has
    // left the window leaves the cursor at the window's nearest edge.
    if (!state.mbShown || !window) return;

    // The pick uses the raw mouse point; the clamp further down serves the drawing alone.
    PlatformPoint at = GameWindow::GetCursorPosition();
    Ptr<Agent> agent = GameWindow::AgentAtPosition(at.x, at.y, true);
    if (!agent) {
        RollOffCurrentAgent();
    } else if (agent.Get() != GetRolledOnAgent()) {
        // Roll-off must come first, since RollOnAgent overwrites mRolledOn. Without callbacks it
        // also reapplies the default set, so keys the new rollover's set lacks take the default
        // values.
        RollOffCurrentAgent();
        RollOnAgent(agent.Get());
    }

    // Tested after the tracking, so rollovers work even for a cursor without an image.
    if (!state.mhTexture.GetHandleObjectPointer()) return;
    // A callback may have closed the window.
    window = GameWindow::Get();
    PlatformRect client;
    if (!window || !WindowSystem::Get().GetClientRect(window->GetHandle(), client)) return;
    const int width = client.Width(), height = client.Height();
    at.x = at.x < 0 ? 0 : (at.x > width ? width : at.x);
    at.y = at.y < 0 ? 0 : (at.y > height ? height : at.y);

    CursorQuad quad;
    quad.mScreenSize = Vector2(float(width), float(height));
    // Client y grows downward and the quad's y upward, hence the flip. With height 720, mouse y
    // 100, size 32 and offset 0, the flipped point is 620 and the quad's y is 588.
    quad.mPosition = Vector3(float(at.x) + state.mOffsetX, float(height - at.y) - state.mSize + state.mOffsetY, 0.0f);
    quad.mSize = Vector3(state.mSize, state.mSize, 1.0f);
    quad.mColor = state.mColor;
    quad.mhTexture = state.mhTexture;
    Seams::DrawCursorQuad(quad);
}

void RecordCursorQuad(const CursorQuad& quad) {
    LastQuad() = quad;
    ++gRecordedQuads;
}

const CursorQuad& GetLastCursorQuad() { return LastQuad(); }
int GetRecordedCursorQuadCount() { return gRecordedQuads; }

void ClearRecordedCursorQuads() {
    LastQuad() = CursorQuad();
    gRecordedQuads = 0;
}

// ---------------------------------------------------------------------------

void ReleaseCursorResources() {
    CursorState& state = GetCursorState();
    // A game started again in the process (a restart) starts as the first did: the
    // cursor hidden, at its first size, offset and colour.
    const CursorState first;
    state.mbShown = first.mbShown;
    state.mSize = first.mSize;
    state.mOffsetX = first.mOffsetX;
    state.mOffsetY = first.mOffsetY;
    state.mColor = first.mColor;
    // Assigning empty handles lets the locks go; the state object itself lives on, so no
    // destructor would do it.
    state.mhDefaultProps = Handle<PropertySet>();
    state.mhCurrentProps = Handle<PropertySet>();
    state.mhTexture = Handle<D3DTexture>();
    ForgetRolledOnAgent();
    // The recorded quad holds a texture handle too, so it is emptied with the rest.
    ClearRecordedCursorQuads();
}

// These file defaults (size 32, offsets 0) differ from the starting values in CursorState (24 and
// 1), which hold until a property set or a setter replaces them.
void RegisterCursorModuleProperties() {
    PropertySet set;
    set.SetKeyValue<float>(String(kSize), 32.0f, true);
    set.SetKeyValue<float>(String(kOffsetX), 0.0f, true);
    set.SetKeyValue<float>(String(kOffsetY), 0.0f, true);
    set.SetKeyValue<Color>(String(kColor), Color(1.0f, 1.0f, 1.0f, 1.0f), true);
    set.SetKeyValue<Handle<D3DTexture>>(String(kTexture), Handle<D3DTexture>(), true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::Cursor), set);
}

void RegisterCursorModule() {
    SetModuleBuilder(ModuleBuilder::Cursor, &RegisterCursorModuleProperties);
}
