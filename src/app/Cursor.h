#pragma once
// The software cursor: a textured, tinted square drawn at the mouse point over
// every frame of the play mode, and the rollover tracking that runs with it.
//
// Its look (size, displacement, tint, image) comes from cursor property sets
// ("Cursor Size", "Cursor Offset X", "Cursor Offset Y", "Cursor Color",
// "Cursor Texture", through the set's parents): scripts choose the default
// set, and while the mouse rests on an agent with a rollover, that rollover's
// set is in force instead, unless a roll-on callback is named, which is called
// in its place. The square itself is handed to the renderer's cursor-quad
// drawing (Seams::DrawCursorQuad). Main thread only.
#include "core/Color.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "render/device/ScreenQuad.h"
#include "resource/HandleBase.h"
#include "resource/WeakPtr.h"

class Agent;
class D3DTexture;
class PropertySet;

struct CursorState {
    bool mbShown = false;
    float mSize = 24.0f;
    float mOffsetX = 1.0f;  // pixels, positive to the right
    float mOffsetY = 1.0f;  // pixels, positive upward
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    HandleLock<D3DTexture> mhTexture;
    HandleLock<PropertySet> mhDefaultProps;
    HandleLock<PropertySet> mhCurrentProps;
    // The agent rolled on, weakly: a destroyed agent simply stops resolving.
    WeakPtr<Agent> mRolledOn;
};

// The one cursor state (never destroyed: ReleaseCursorResources empties it).
CursorState& GetCursorState();

void SetCursorShown(bool shown);
bool IsCursorShown();
void SetCursorSize(float size);
void SetCursorOffset(float x, float y);
void SetCursorColor(const Color& color);
// The lock moves from the old texture to the new one.
void SetCursorTexture(const Handle<D3DTexture>& texture);
Handle<D3DTexture> GetCursorTexture();
// Makes `props` the default and the current set and applies it.
void SetCursorProperties(const Handle<PropertySet>& props);
// Applies the current set: nothing when it is empty or does not load; keys found
// nowhere keep their values, except the texture, which is always replaced.
void ApplyCursorProperties();

// Once per frame from the play mode's overlay: the rollover tracking, then the
// quad, at the window's nearest edge while the mouse is outside it. Nothing while
// the cursor is hidden or without a game window.
void DrawCursor();
// Roll-on of an agent with a rollover (others are ignored), and roll-off of the
// agent rolled on (nothing when none, or when it is gone).
void RollOnAgent(Agent* agent);
void RollOffCurrentAgent();
// The agent rolled on; null when none or gone.
Agent* GetRolledOnAgent();
// Forgets the agent rolled on, without a roll-off.
void ForgetRolledOnAgent();

// Drops the sets and the texture with their locks and forgets the agent (shutdown).
void ReleaseCursorResources();

// A stand-in for the cursor-quad drawing (tests): keeps the last quad.
void RecordCursorQuad(const CursorQuad& quad);
// The last quad recorded and how many were; ClearRecordedCursorQuads starts over.
const CursorQuad& GetLastCursorQuad();
int GetRecordedCursorQuadCount();
void ClearRecordedCursorQuads();

// Writes the default "module_cursor.prop".
void RegisterCursorModuleProperties();
// Gives the module registry the cursor module's file builder (it has no attach pass).
void RegisterCursorModule();
