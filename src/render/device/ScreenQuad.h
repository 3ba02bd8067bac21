#pragma once
// A textured, tinted square in screen space: the renderer's unit quad through the
// "Billboard" programme, used for the software cursor.
//
// Main thread only.
#include "core/Color.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "resource/HandleBase.h"

class D3DTexture;

// What one frame's cursor asks the renderer to draw: the screen-space quad of
// the client area seen bottom-up (x 0..W, y 0 at the bottom), lower-left
// corner and scale.
struct CursorQuad {
    Vector2 mScreenSize;
    Vector3 mPosition;
    Vector3 mSize;
    Color mColor;
    Handle<D3DTexture> mhTexture;
};

// Draws the unit quad scaled by `size` and placed at `position` (pixels of a screen
// `screenSize` large, y from the bottom) with stage 0's texture as it stands. It sets
// no blend state itself: the programme chooses alpha blending.
void DrawScreenQuad(const Vector2& screenSize, const Vector3& position, const Vector3& size, const Color& color);

// The frame's cursor: its texture at stage 0 (the grey fallback when the texture has
// no device texture), then the quad; nothing when the texture does not load.
void DrawCursorQuad(const CursorQuad& quad);
