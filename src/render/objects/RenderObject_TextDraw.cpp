// Drawing a text object's current page over the scene in screen space: a
// frame rh units high (rh the reference screen height) whose width follows the
// window's aspect, the anchor at its projected place, the background box, then
// the shadow pass and the text pass, each drawing as many quads as the reveal
// shows.
//
// Until the renderer's "Text" programme exists, the draw goes through the
// device wrapper's states to the fixed-function pipeline: one interleaved
// stream (position, white, texture coordinates) and the pass's colour as the
// texture factor, modulated with the glyph page.
#include <algorithm>
#include <cstring>

#include "app/GameWindow.h"
#include "app/Seams.h"
#include "core/BoundingBox.h"
#include "platform/WindowSystem.h"
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3dx/D3DXMath.h"
#include "render/device/RenderDevice.h"
#include "render/objects/RenderObject_Text.h"
#include "scene/Agent.h"
#include "scene/Node.h"

namespace {

// The device reads position, diffuse and texture coordinates in this order, so TextVertex has to
// declare its members the same way.
constexpr uint32_t kTextFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct TextVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
// Twelve bytes of position, four of colour and eight of texture coordinates; the same size is the
// stride given to SetStreamSource, so padding would shift each vertex after the first.
static_assert(sizeof(TextVertex) == 24);

// Colours to the device: each component x 255, saturated, alpha on top.
uint32_t PackColor(const Color& c) {
    // The negated test sends NaN to 0 along with zero and negative input, and values from 1 up
    // stop at 255 so that no component spills into its neighbour's byte. Fractions are cut, not
    // rounded: 0.5 gives 127.
    auto byte = [](float v) {
        if (!(v > 0.0f)) return 0u;
        if (v >= 1.0f) return 255u;
        return uint32_t(v * 255.0f);
    };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Takes the pointer by reference and clears it, so releasing the same member twice does nothing
// the second time.
template <class Buffer>
void ReleaseBuffer(Buffer*& buffer) {
    if (buffer) buffer->Release();
    buffer = nullptr;
}

// Packs the separate position and coordinate arrays into one interleaved buffer, which the caller
// then owns. Empty input or a failed creation gives null, and Draw skips a part whose buffer is
// null. A position without a matching coordinate gets (0, 0).
IDirect3DVertexBuffer8* MakeVertices(IDirect3DDevice8* device, const std::vector<Vector3>& positions,
                                     const std::vector<Vector2>& uvs) {
    if (positions.empty()) return nullptr;
    IDirect3DVertexBuffer8* buffer = nullptr;
    const uint32_t bytes = uint32_t(positions.size() * sizeof(TextVertex));
    if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kTextFvf, D3DPOOL_MANAGED, &buffer)) || !buffer)
        return nullptr;
    uint8_t* data = nullptr;
    if (SUCCEEDED(buffer->Lock(0, bytes, &data, 0)) && data) {
        for (size_t i = 0; i < positions.size(); ++i) {
            // The vertex colour stays white because the pass's colour comes from the texture
            // factor; one buffer can then serve both the black shadow and the coloured text.
            const TextVertex v{positions[i].x, positions[i].y, positions[i].z, 0xFFFFFFFFu,
                               i < uvs.size() ? uvs[i].x : 0.0f, i < uvs.size() ? uvs[i].y : 0.0f};
            std::memcpy(data + i * sizeof v, &v, sizeof v);
        }
        buffer->Unlock();
    }
    return buffer;
}

// Index counterpart of MakeVertices, with the same null results and ownership. The indices are 16
// bits wide, so they can address vertices 0 to 65535 only.
IDirect3DIndexBuffer8* MakeIndices(IDirect3DDevice8* device, const std::vector<uint16_t>& indices) {
    if (indices.empty()) return nullptr;
    IDirect3DIndexBuffer8* buffer = nullptr;
    const uint32_t bytes = uint32_t(indices.size() * sizeof(uint16_t));
    if (FAILED(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer)) ||
        !buffer)
        return nullptr;
    uint8_t* data = nullptr;
    if (SUCCEEDED(buffer->Lock(0, bytes, &data, 0)) && data) {
        std::memcpy(data, indices.data(), bytes);
        buffer->Unlock();
    }
    return buffer;
}

// Scale, then the move to `x`, `y` in the frame.
D3DMATRIX WorldAt(float x, float y, const Vector3& scale) {
    D3DXMATRIX m;
    const D3DXVECTOR3 s{scale.x, scale.y, scale.z};
    const D3DXVECTOR3 t{x, y, 0.0f};
    // The null arguments leave out the scaling centre, scaling rotation, rotation centre and
    // rotation. Scaling comes before the translation, so the scale does not move the anchor
    // itself.
    D3DXMatrixTransformation(&m, nullptr, nullptr, &s, nullptr, nullptr, &t);
    D3DMATRIX out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

D3DMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    D3DMATRIX out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

}  // namespace

// The geometry as the device holds it, made again when the arrays change.
struct RenderObject_Text::DeviceGeometry {
    // Null marks an empty set: it can't equal the live device in Draw's comparison, so the next
    // draw fills the buffers again.
    IDirect3DDevice8* device = nullptr;
    uint32_t generation = ~0u;
    IDirect3DVertexBuffer8* glyphVertices = nullptr;
    IDirect3DIndexBuffer8* glyphIndices = nullptr;
    IDirect3DVertexBuffer8* backgroundVertices = nullptr;
    IDirect3DIndexBuffer8* backgroundIndices = nullptr;

    void Release() {
        ReleaseBuffer(glyphVertices);
        ReleaseBuffer(glyphIndices);
        ReleaseBuffer(backgroundVertices);
        ReleaseBuffer(backgroundIndices);
        device = nullptr;
        generation = ~0u;
    }
    ~DeviceGeometry() { Release(); }
};

// Works in the node's own space; Render takes the result to the world. Without a node, an
// alignment that needs the box, or a box to align to, the plain offset is the answer.
Vector3 RenderObject_Text::GetAnchor(Node* node) {
    // The offset, moved onto the selection box's top, middle or bottom, and
    // onto its side when confined.
    Vector3 anchor = mOffset;
    BoundingBox box;
    const bool aligned = (mFlags & kVerticalBits) || (mFlags & kConfine);
    if (!node || !aligned || !Seams::SelectableBoundingBox(node, box)) return anchor;
    const Vector3 centre = (box.mMin + box.mMax) * 0.5f;
    const Vector3 half = (box.mMax - box.mMin) * 0.5f;
    // With a box from y = 0 to 2 and an offset of 0.1, top gives 0.1 + 1 + 1 = 2.1, bottom gives
    // 0.1, and a vertical bit other than these two gives the middle, 1.1.
    if (mFlags & kVerticalBits) {
        anchor.y += centre.y;
        if (mFlags & kAlignTop)
            anchor.y += half.y;
        else if (mFlags & kAlignBottom)
            anchor.y -= half.y;
    }
    // Left takes the box's lowest x, centre its middle, and neither flag its highest x. Depth goes
    // to the middle of the box in each case.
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

// Gathers what Draw needs and gives up quietly as soon as a piece is missing. Only pass 1 draws
// text. The anchor goes from node space to world space and then through the agent's camera to a
// fraction of the screen.
void RenderObject_Text::Render(int pass) {
    if (pass != 1 || !mbDraw || !LoadedFont()) return;
    GameWindow* window = GameWindow::Get();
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
    // The projected y is flipped because Draw's frame has its origin at the bottom and y running
    // upwards.
    Draw(screen.x, 1.0f - screen.y, float(client.Width()), float(client.Height()));
}

// Deleting needs the complete DeviceGeometry type, which is defined in this source file; its
// destructor releases the buffers.
void RenderObject_Text::DeviceGeometryDeleter::operator()(DeviceGeometry* geometry) const { delete geometry; }

// Drops the buffers but keeps the holder. Its device is null afterwards, so the next Draw makes
// everything again from the arrays.
void RenderObject_Text::ReleaseDeviceResources() {
    if (mpDeviceGeometry) mpDeviceGeometry->Release();
}

// The frame keeps the reference height and stretches its width to the window's aspect, which
// reduces to rh * clientWidth / clientHeight. A 640 by 480 reference in a 1280 by 720 window gives
// about 853.3. The client height must not be zero; Draw checks that before calling.
float RenderObject_Text::ScreenFrameWidth(float clientWidth, float clientHeight) const {
    const float rw = mReferenceScreenSize.x, rh = mReferenceScreenSize.y;
    return rw * ((clientWidth / clientHeight) / (rw / rh));
}

void RenderObject_Text::ConfineToScreen(float& sx, float& sy) {
    const float wr = GetLineWidth(0) * 0.001f;
    const float hr = GetTextHeight() * 0.0005f;
    // The upper limit is applied last, so it wins when text too wide or too tall makes the limits
    // cross.
    auto clamp = [](float v, float lo, float hi) { return std::min(std::max(v, lo), hi); };
    if (mFlags & kAlignLeft)
        sx = clamp(sx, 0.025f, 0.975f - wr);
    else if (mFlags & kAlignCenter)
        sx = clamp(sx, wr / 2.0f + 0.025f, 0.975f - wr / 2.0f);
    else
        sx = clamp(sx, wr + 0.025f, 0.975f);
    sy = clamp(sy, hr + 0.025f, 0.975f - hr);
}

// Takes the anchor as fractions of the frame, y upwards, and the client size in pixels. Geometry
// is brought up to date first, then the shared states and transforms are set, then the background
// and the glyph passes go out in that order so the text lies over its box.
void RenderObject_Text::Draw(float sx, float sy, float clientWidth, float clientHeight) {
    IDirect3DDevice8* device = RenderDevice::GetDevice();
    const Font* font = LoadedFont();
    if (!device || !mbDraw || !font || clientHeight <= 0.0f) return;
    const int page = GetCurrentPage();
    // Has to run before the buffers are checked below, since they are filled from the arrays this
    // rebuilds.
    if (mbLayoutDirty || page != mCurrentPage) RebuildGeometry();
    // Empty text is still worth drawing when a background with a minimum width or height is asked
    // for.
    if (mText.empty() && !((mFlags & kBackground) && (mMinWidth >= 0.000001f || mMinHeight >= 0.000001f))) return;

    if (!mpDeviceGeometry) mpDeviceGeometry.reset(new DeviceGeometry);
    DeviceGeometry& geometry = *mpDeviceGeometry;
    if (geometry.device != device || geometry.generation != mGeometryGeneration) {
        // Release also resets the device and generation, so both are assigned after it. A buffer
        // that can't be made stays null until one of the two changes again.
        geometry.Release();
        geometry.device = device;
        geometry.generation = mGeometryGeneration;
        geometry.glyphVertices = MakeVertices(device, mGlyphPositions, mGlyphTexCoords);
        geometry.glyphIndices = MakeIndices(device, mGlyphIndices);
        geometry.backgroundVertices = MakeVertices(device, mBackgroundPositions, mBackgroundTexCoords);
        geometry.backgroundIndices = MakeIndices(device, mBackgroundIndices);
    }

    // Depth is tested but not written, so the text's quads don't block what is drawn later.
    RenderDevice::SetRenderState(D3DRS_CLIPPING, 1);
    RenderDevice::SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    RenderDevice::SetRenderState(D3DRS_ZENABLE, 1);
    RenderDevice::SetRenderState(D3DRS_ZWRITEENABLE, 0);
    RenderDevice::SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    RenderDevice::SetRenderState(D3DRS_LIGHTING, 0);
    const uint32_t filter = font->mbFiltered ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    RenderDevice::SetSamplerState(0, D3DTSS_MINFILTER, filter);
    RenderDevice::SetSamplerState(0, D3DTSS_MAGFILTER, filter);
    RenderDevice::SetSamplerState(0, D3DTSS_MIPFILTER, filter);
    RenderDevice::SetSamplerState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    RenderDevice::SetSamplerState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    // Colour and alpha are both texture times factor, and disabling stage 1 ends the cascade
    // there.
    RenderDevice::SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    RenderDevice::SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    RenderDevice::SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    RenderDevice::SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    RenderDevice::SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    RenderDevice::SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    RenderDevice::SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    RenderDevice::SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // No programme: the shadow forgets the current one, the device takes the format.
    RenderDevice::SetVertexShader(nullptr);
    RenderDevice::SetVertexShaderHandle(kTextFvf);

    // Changes sx and sy themselves before either is used, so the box, the shadow and the text all
    // move together.
    if (mFlags & kConfine) ConfineToScreen(sx, sy);

    const float rh = mReferenceScreenSize.y;
    const float width = ScreenFrameWidth(clientWidth, clientHeight);
    D3DXMATRIX projection;
    // One unit is one reference unit: x runs from 0 at the left to the frame width, y from 0 at
    // the bottom to rh.
    D3DXMatrixOrthoOffCenterLH(&projection, 0.0f, width, 0.0f, rh, 0.01f, 100.0f);
    D3DMATRIX deviceProjection;
    std::memcpy(deviceProjection.m, projection.m, sizeof deviceProjection.m);
    const D3DMATRIX identity = Identity();
    device->SetTransform(D3DTS_PROJECTION, &deviceProjection);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    const Vector3 scale = mScaleNonProportional * mScale;

    if ((mFlags & kBackground) && geometry.backgroundVertices && geometry.backgroundIndices) {
        RenderDevice::SetBlendMode(RenderDevice::kBlendAlpha);
        // Cleared so that a texture left bound by an earlier draw doesn't show in the box.
        RenderDevice::ClearAllTextures();
        RenderDevice::SetIndices(geometry.backgroundIndices);
        RenderDevice::SetStreamSource(0, geometry.backgroundVertices, sizeof(TextVertex));
        const D3DMATRIX world = WorldAt(sx * width, sy * rh, scale);
        device->SetTransform(D3DTS_WORLD, &world);
        RenderDevice::SetRenderState(D3DRS_TEXTUREFACTOR, PackColor(mBackgroundColor));
        RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kBackgroundVertices, 0, kBackgroundTriangles);
    }

    // Only the first page is bound; a font without one draws no glyphs.
    if (geometry.glyphVertices && geometry.glyphIndices && font->mTexturePages.GetSize() > 0 &&
        font->mTexturePages[0].mpD3DTexture) {
        RenderDevice::SetBlendMode(RenderDevice::kBlendAlpha);
        RenderDevice::SetTexture(0, const_cast<D3DTexture*>(&font->mTexturePages[0]));
        RenderDevice::SetIndices(geometry.glyphIndices);
        RenderDevice::SetStreamSource(0, geometry.glyphVertices, sizeof(TextVertex));
        // Each character is a quad of four vertices and two triangles. With 40 vertices there are
        // 10 characters; if 4 are revealed, 8 triangles are drawn, which reads only the first 24
        // indices.
        const int characters = mNumGlyphVerts / 4;
        const int shown = GetRevealedCount(characters);
        const int passes = (mFlags & kShadow) ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            float x = sx, y = sy;
            Color color = mColor;
            if (passes == 2 && pass == 0) {
                // The shadow: black with the text's alpha, right of and below it.
                color = Color(0.0f, 0.0f, 0.0f, mColor.a);
                // Dividing by the frame size cancels the multiplication in WorldAt's arguments, so
                // the shadow shifts by mShadowHeight units on both axes whatever the window's
                // aspect.
                x += mShadowHeight / width;
                y -= mShadowHeight / rh;
            }
            const D3DMATRIX world = WorldAt(x * width, y * rh, scale);
            device->SetTransform(D3DTS_WORLD, &world);
            RenderDevice::SetRenderState(D3DRS_TEXTUREFACTOR, PackColor(color));
            if (shown > 0)
                RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, uint32_t(mNumGlyphVerts), 0,
                                                   uint32_t(2 * shown));
        }
    }
    // Unbinds the buffers so that neither stays in use as a stream or index source after this
    // draw; a later rebuild may release them.
    RenderDevice::SetStreamSource(0, nullptr, 0);
    RenderDevice::SetIndices(nullptr);
}
