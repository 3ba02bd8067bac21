// Drawing a text object's current page over the scene in screen space: a
// frame rh units high (rh the reference screen height) whose width follows the
// window's aspect, the anchor at its projected place, the background box, then
// the shadow pass and the text pass, each drawing as many quads as the reveal
// shows. The "Text" programme draws it: positions on stream 0, texture
// coordinates on stream 1, the pass's colour in c9, modulated with the glyph
// page by the "Default" set-up.
#include <algorithm>
#include <cstring>

#include "core/BoundingBox.h"
#include "core/Seams.h"
#include "language/RenderObject_Text.h"
#include "platform/MainWindow.h"
#include "platform/WindowSystem.h"
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3dx/D3DXMath.h"
#include "render/device/BuiltInResources.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/shader/ShaderParams.h"
#include "scene/Agent.h"
#include "scene/Node.h"

namespace {

// Both streams and the indices hold device buffers.
bool Drawable(const D3DVertexBuffer& positions, const D3DVertexBuffer& texCoords, const D3DIndexBuffer& indices) {
    return positions.mpD3DBuffer && texCoords.mpD3DBuffer && indices.mpD3DBuffer;
}

// Positions on stream 0, texture coordinates on stream 1.
void SetGeometry(const D3DVertexBuffer& positions, const D3DVertexBuffer& texCoords, const D3DIndexBuffer& indices) {
    RenderDevice::SetIndices(indices.mpD3DBuffer);
    RenderDevice::SetStreamSource(0, positions.mpD3DBuffer, uint32_t(positions.mVertSize));
    RenderDevice::SetStreamSource(1, texCoords.mpD3DBuffer, uint32_t(texCoords.mVertSize));
}

D3DMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    D3DMATRIX out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

}  // namespace

Vector3 RenderObject_Text::GetAnchor(Node* node) {
    // The offset, moved onto the selection box's top, middle or bottom, and
    // onto its side when confined.
    Vector3 anchor = mOffset;
    BoundingBox box;
    const bool aligned = (mFlags & kVerticalBits) || (mFlags & kConfine);
    if (!node || !aligned || !Seams::SelectableBoundingBox(node, box)) return anchor;
    const Vector3 centre = (box.mMin + box.mMax) * 0.5f;
    const Vector3 half = (box.mMax - box.mMin) * 0.5f;
    if (mFlags & kVerticalBits) {
        anchor.y += centre.y;
        if (mFlags & kAlignTop)
            anchor.y += half.y;
        else if (mFlags & kAlignBottom)
            anchor.y -= half.y;
    }
    if (mFlags & kConfine) {
        anchor.x += centre.x;
        anchor.z += centre.z;
        if (mFlags & kAlignLeft)
            anchor.x -= half.x;
        else if (!(mFlags & kAlignCenter))
            anchor.x += half.x;
    }
    return anchor;
}

void RenderObject_Text::Render(int pass) {
    if (pass != 1 || !mbDraw || !LoadedFont()) return;
    MainWindow* window = MainWindow::Get();
    Ptr<Agent> agent = GetAgent();
    if (!window || !window->HasWindow() || !agent || !agent->GetNode()) return;
    Camera* camera = agent->GetCamera();
    if (!camera || !RenderDevice::GetDevice()) return;

    Node* node = agent->GetNode().Get();
    const Vector3 anchor = GetAnchor(node);
    const Vector3 world = node->GetWorldTransform().ToWorld(anchor);
    Vector2 screen;
    if (!Seams::CameraWorldToScreen(camera, world, screen)) return;
    PlatformRect client;
    if (!WindowSystem::Get().GetClientRect(window->GetHandle(), client)) return;
    Draw(screen.x, 1.0f - screen.y, float(client.Width()), float(client.Height()));
}

void RenderObject_Text::ReleaseDeviceResources() {
    mGlyphPositions.ReleaseDeviceBuffer();
    mGlyphTexCoords.ReleaseDeviceBuffer();
    mGlyphIndices = D3DIndexBuffer();
    mBackgroundPositions.ReleaseDeviceBuffer();
    mBackgroundTexCoords.ReleaseDeviceBuffer();
    mBackgroundIndices = D3DIndexBuffer();
    mbGeometryOnDevice = false;
}

float RenderObject_Text::ScreenFrameWidth(float clientWidth, float clientHeight) const {
    const float rw = mReferenceScreenSize.x, rh = mReferenceScreenSize.y;
    return rw * ((clientWidth / clientHeight) / (rw / rh));
}

void RenderObject_Text::ConfineToScreen(float& sx, float& sy) {
    const float wr = GetLineWidth(0) * 0.001f;
    const float hr = GetTextHeight() * 0.0005f;
    auto clamp = [](float v, float lo, float hi) { return std::min(std::max(v, lo), hi); };
    if (mFlags & kAlignLeft)
        sx = clamp(sx, 0.025f, 0.975f - wr);
    else if (mFlags & kAlignCenter)
        sx = clamp(sx, wr / 2.0f + 0.025f, 0.975f - wr / 2.0f);
    else
        sx = clamp(sx, wr + 0.025f, 0.975f);
    sy = clamp(sy, hr + 0.025f, 0.975f - hr);
}

void RenderObject_Text::Draw(float sx, float sy, float clientWidth, float clientHeight) {
    IDirect3DDevice8* device = RenderDevice::GetDevice();
    const Font* font = LoadedFont();
    if (!device || !mbDraw || !font || clientHeight <= 0.0f) return;
    const int page = GetCurrentPage();
    if (mbLayoutDirty || page != mCurrentPage || !mbGeometryOnDevice) RebuildGeometry();
    if (mText.empty() && !((mFlags & kBackground) && (mMinWidth >= 0.000001f || mMinHeight >= 0.000001f))) return;

    RenderDevice::SetRenderState(D3DRS_CLIPPING, 1);
    RenderDevice::SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    RenderDevice::SetRenderState(D3DRS_ZENABLE, 1);
    RenderDevice::SetRenderState(D3DRS_ZWRITEENABLE, 0);
    RenderDevice::SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    const uint32_t filter = font->mbFiltered ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    RenderDevice::SetSamplerState(0, D3DTSS_MINFILTER, filter);
    RenderDevice::SetSamplerState(0, D3DTSS_MAGFILTER, filter);
    RenderDevice::SetSamplerState(0, D3DTSS_MIPFILTER, filter);
    RenderDevice::SetSamplerState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    RenderDevice::SetSamplerState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    D3DShader* shader = FindVertexShader(String("Text"));
    if (!shader) return;
    RenderDevice::SetVertexShader(shader);
    ApplyDefaultPixelShader();

    if (mFlags & kConfine) ConfineToScreen(sx, sy);

    // The frame's projection, view and world go to the device directly; the
    // programme reads them from there.
    const float rh = mReferenceScreenSize.y;
    const float width = ScreenFrameWidth(clientWidth, clientHeight);
    D3DXMATRIX projection;
    D3DXMatrixOrthoOffCenterLH(&projection, 0.0f, width, 0.0f, rh, 0.01f, 100.0f);
    D3DMATRIX deviceProjection;
    std::memcpy(deviceProjection.m, projection.m, sizeof deviceProjection.m);
    const D3DMATRIX identity = Identity();
    device->SetTransform(D3DTS_PROJECTION, &deviceProjection);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_WORLD, &identity);

    // Each draw: the world placement at (x, y) of the frame, the programme's
    // constants, the colour in c9.
    const Vector3 scale = mScaleNonProportional * mScale;
    ShaderParams defaults;
    Ptr<Agent> agent = GetAgent();
    auto place = [&](float x, float y, const Color& color) {
        RenderDevice::SetWorldTransform(Vector3(x * width, y * rh, 0.0f), Quaternion(), scale);
        shader->SetConstants(agent, &defaults, false);
        RenderDevice::SetVertexShaderConstant(9, color.r, color.g, color.b, color.a);
    };

    if ((mFlags & kBackground) && Drawable(mBackgroundPositions, mBackgroundTexCoords, mBackgroundIndices)) {
        RenderDevice::SetBlendMode(RenderDevice::kBlendAlpha);
        RenderDevice::ClearAllTextures();
        SetGeometry(mBackgroundPositions, mBackgroundTexCoords, mBackgroundIndices);
        place(sx, sy, mBackgroundColor);
        RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kBackgroundVertices, 0, kBackgroundTriangles);
    }

    // Only the first page is bound; a font without one draws no glyphs.
    if (Drawable(mGlyphPositions, mGlyphTexCoords, mGlyphIndices) && font->mTexturePages.GetSize() > 0 &&
        font->mTexturePages[0].mpD3DTexture) {
        RenderDevice::SetBlendMode(RenderDevice::kBlendAlpha);
        RenderDevice::SetTexture(0, const_cast<D3DTexture*>(&font->mTexturePages[0]));
        SetGeometry(mGlyphPositions, mGlyphTexCoords, mGlyphIndices);
        const int characters = mNumGlyphVerts / 4;
        const int shown = GetRevealedCount(characters);
        const int passes = (mFlags & kShadow) ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            if (passes == 2 && pass == 0)  // the shadow: black with the text's alpha, right of and below it
                place(sx + mShadowHeight / width, sy - mShadowHeight / rh, Color(0.0f, 0.0f, 0.0f, mColor.a));
            else
                place(sx, sy, mColor);
            if (shown > 0)
                RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, uint32_t(mNumGlyphVerts), 0,
                                                   uint32_t(2 * shown));
        }
    }
    RenderDevice::SetStreamSource(0, nullptr, 0);
    RenderDevice::SetStreamSource(1, nullptr, 0);
    RenderDevice::SetIndices(nullptr);
}
