/*
 * Keeps one process-wide record of the Direct3D 8 device, its scene flag, the camera matrices and
 * the last value set for the shadowed states, and sends device calls through Call(), which counts
 * them. A shadowed setter compares, stores, then sends, so the shadows have to agree with the
 * device. After a creation or reset, InvalidateStateCache forgets them first and
 * ReadBackRenderStates then refills the render states; the other order would wipe what was read.
 * Blend modes are built on the shadowed setters, while draws, streams and indices go straight
 * through.
 */
#include "render/device/RenderDevice.h"

#include "core/MathUtil.h"
#include "platform/MainWindow.h"
#include "platform/WindowSystem.h"
#include "render/device/D3DShader.h"
#include "render/texture/D3DTexture.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// Window style words the full-screen switch changes.
constexpr uint32_t kStyleBorder = 0x00800000;
// Contains the kStyleBorder bit, so a test against this mask is also true for a window that has a
// border but no caption.
constexpr uint32_t kStyleCaption = 0x00C00000;  // border and dialog frame
constexpr uint32_t kStyleMinimizeBox = 0x00020000;
constexpr uint32_t kExStyleWindowEdge = 0x00000100;
constexpr uint32_t kExStyleAppWindow = 0x00040000;

// Everything the static methods share. The Direct3D pointers are held raw: nothing here adds or
// releases a reference, so whoever replaces or drops one settles its count.
struct DeviceState {
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    WindowHandle focusWindow = 0;
    bool inScene = false;
    Color background{0.0f, 0.0f, 0.0f, 1.0f};
    // The shadow arrays have no initialisers of their own; the constructor fills them through
    // ClearShadows, and a new shadow needs a line there and in InvalidateStateCache.
    std::array<uint32_t, RenderDevice::kRenderStateCount> renderStates;
    std::array<std::array<uint32_t, RenderDevice::kStageStateCount>, RenderDevice::kStageCount> samplers;
    std::array<std::array<uint32_t, RenderDevice::kStageStateCount>, RenderDevice::kStageCount> stageOps;
    std::array<IDirect3DBaseTexture8*, RenderDevice::kStageCount> textures{};
    IDirect3DBaseTexture8* fallbackTexture = nullptr;
    D3DShader* vertexShader = nullptr;
    // Flat, four floats to a register: register 5 occupies indices 20 to 23.
    std::array<float, RenderDevice::kConstantRegisters * 4> constants;
    std::array<IDirect3DVertexBuffer8*, RenderDevice::kStreamCount> streams{};
    int blendMode = 0;
    D3DXMATRIX world, view, projection;
    Vector3 eye;
    bool lightmapsOnly = false;
    bool baseTextureOnly = false;
    bool lowQuality = false;
    RenderDevice::Stats stats;

    DeviceState() { ClearShadows(); }
    // Touches only this object's memory, never the device. It runs in the constructor, while the
    // static in S() is still being built, so it must not call a RenderDevice method that goes
    // through S() again.
    void ClearShadows() {
        renderStates.fill(RenderDevice::kUnsetState);
        for (auto& stage : samplers) stage.fill(RenderDevice::kUnsetState);
        for (auto& stage : stageOps) stage.fill(RenderDevice::kUnsetState);
        constants.fill(RenderDevice::kUnsetConstant);
        streams.fill(nullptr);
        textures.fill(nullptr);
    }
};

// Built on first use, so code running during static initialisation elsewhere can already call the
// wrapper.
DeviceState& S() {
    static DeviceState state;
    return state;
}

// The device with one call counted; null (nothing counted) before creation, so a
// state set then only reaches the shadow, which creation invalidates anyway.
IDirect3DDevice8* Call() {
    if (S().device) ++S().stats.deviceCalls;
    return S().device;
}

bool ValidStage(int stage) { return stage >= 0 && stage < RenderDevice::kStageCount; }
// The cast makes the comparison unsigned, and these checks are what keeps the setters from
// indexing outside the two stage tables.
bool ValidStageState(int stage, uint32_t type) {
    return ValidStage(stage) && type < uint32_t(RenderDevice::kStageStateCount);
}

uint32_t PackComponent(float value) { return uint32_t(SaturatingTruncate(value * 255.0f)) & 0xFF; }

D3DXVECTOR3 ToD3DX(const Vector3& v) { return {v.x, v.y, v.z}; }

void SendTransform(D3DTRANSFORMSTATETYPE which, const D3DXMATRIX& m) {
    if (!S().device) return;
    D3DMATRIX raw;
    // D3DXMATRIX and the device's D3DMATRIX are separate types here, so the 16 floats are copied
    // across.
    std::memcpy(raw.m, m.m, sizeof raw.m);
    if (IDirect3DDevice8* d = Call()) d->SetTransform(which, &raw);
}

} // namespace

// Each entry serves as an index into the render-state shadow without a range check, so it has to
// stay below kRenderStateCount. Adding a state means raising kReadBackCount too; a count larger
// than the list would leave zeros at its end.
const D3DRENDERSTATETYPE RenderDevice::kReadBackStates[kReadBackCount] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_CULLMODE, D3DRS_ZFUNC, D3DRS_ALPHAREF,
    D3DRS_ALPHAFUNC, D3DRS_DITHERENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_FOGENABLE,
    D3DRS_SPECULARENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE, D3DRS_FOGSTART, D3DRS_FOGEND,
    D3DRS_FOGDENSITY, D3DRS_RANGEFOGENABLE, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL,
    D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK,
    D3DRS_STENCILWRITEMASK, D3DRS_TEXTUREFACTOR, D3DRS_WRAP0, D3DRS_WRAP1, D3DRS_WRAP2, D3DRS_WRAP3,
    D3DRS_WRAP4, D3DRS_WRAP5, D3DRS_WRAP6, D3DRS_WRAP7, D3DRS_CLIPPING, D3DRS_LIGHTING, D3DRS_AMBIENT,
    D3DRS_FOGVERTEXMODE, D3DRS_COLORVERTEX, D3DRS_LOCALVIEWER, D3DRS_NORMALIZENORMALS,
    D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE,
    D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_CLIPPLANEENABLE, D3DRS_POINTSIZE,
    D3DRS_POINTSIZE_MIN, D3DRS_POINTSPRITEENABLE, D3DRS_POINTSCALEENABLE, D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C, D3DRS_MULTISAMPLEANTIALIAS, D3DRS_MULTISAMPLEMASK,
    D3DRS_PATCHEDGESTYLE, D3DRS_DEBUGMONITORTOKEN, D3DRS_POINTSIZE_MAX,
    D3DRS_INDEXEDVERTEXBLENDENABLE, D3DRS_COLORWRITEENABLE, D3DRS_TWEENFACTOR, D3DRS_BLENDOP,
};

const char* RenderDevice::BlendModeName(int mode) {
    static const char* const kNames[] = {
        "RenderDevice::kBlendNormal",       "RenderDevice::kBlendAlpha",
        "RenderDevice::kBlendAlphaAlphaTest", "RenderDevice::kBlendAlphaTest",
        "RenderDevice::kBlendInvAlphaTest", "RenderDevice::kBlendAdd",
        "RenderDevice::kBlendMultiply",     "RenderDevice::kBlendInvMultiply",
        "RenderDevice::kBlendAlphaAdd",     "RenderDevice::kBlendAlphaSubtract",
    };
    // The bound is the length of the table above, whose order follows the BlendMode values; a new
    // mode needs both changed.
    return mode >= 0 && mode < 10 ? kNames[mode] : nullptr;
}

// ---------------------------------------------------------------------------
// The device

IDirect3D8* RenderDevice::GetDirect3D() { return S().d3d; }
IDirect3DDevice8* RenderDevice::GetDevice() { return S().device; }
void RenderDevice::SetDirect3D(IDirect3D8* d3d) { S().d3d = d3d; }
// The previous pointer is overwritten without a release. Clearing the device also closes the scene
// flag, since BeginScene on the next device would otherwise refuse, taking the lost device's scene
// as still open. The shadows are left alone and need InvalidateStateCache.
void RenderDevice::SetDevice(IDirect3DDevice8* device) {
    S().device = device;
    if (!device) S().inScene = false;
}
WindowHandle RenderDevice::GetFocusWindow() { return S().focusWindow; }
void RenderDevice::SetFocusWindow(WindowHandle window) { S().focusWindow = window; }

// ---------------------------------------------------------------------------
// Shadowed setters

void RenderDevice::SetRenderState(uint32_t type, uint32_t value) {
    // Types beyond the table are dropped without reaching the device. Setting D3DRS_ZENABLE to 0
    // twice stores and sends it once: the second call returns at the comparison, before Call() can
    // count it.
    if (type >= uint32_t(kRenderStateCount)) return;
    uint32_t& shadow = S().renderStates[type];
    if (shadow == value) return;
    shadow = value;
    if (IDirect3DDevice8* d = Call()) d->SetRenderState(D3DRENDERSTATETYPE(type), value);
}

void RenderDevice::SetSamplerState(int stage, uint32_t type, uint32_t value) {
    if (!ValidStageState(stage, type)) return;
    // Direct3D 8 has no separate sampler states, so this and SetTextureStageState end in the same
    // device call but compare with different tables. A given type has to go through one of the two
    // setters throughout; set through both, one table would hold an outdated value and could
    // suppress a needed call.
    uint32_t& shadow = S().samplers[stage][type];
    if (shadow == value) return;
    shadow = value;
    if (IDirect3DDevice8* d = Call()) d->SetTextureStageState(uint32_t(stage), D3DTEXTURESTAGESTATETYPE(type), value);
}

void RenderDevice::SetTextureStageState(int stage, uint32_t type, uint32_t value) {
    if (!ValidStageState(stage, type)) return;
    uint32_t& shadow = S().stageOps[stage][type];
    if (shadow == value) return;
    shadow = value;
    if (IDirect3DDevice8* d = Call()) d->SetTextureStageState(uint32_t(stage), D3DTEXTURESTAGESTATETYPE(type), value);
}

void RenderDevice::SetDeviceTexture(int stage, IDirect3DBaseTexture8* texture) {
    if (!ValidStage(stage)) return;
    // The fallback is substituted before the comparison, so the shadow names what is really bound,
    // and repeated nulls send the fallback once.
    if (!texture) texture = S().fallbackTexture;
    IDirect3DBaseTexture8*& shadow = S().textures[stage];
    if (shadow == texture) return;
    shadow = texture;
    if (IDirect3DDevice8* d = Call()) d->SetTexture(uint32_t(stage), texture);
}

void RenderDevice::SetTexture(int stage, D3DTexture* texture) {
    SetDeviceTexture(stage, texture ? static_cast<IDirect3DBaseTexture8*>(texture->mpD3DTexture) : nullptr);
}

// Affects later binds only: a stage that already holds the old fallback keeps it until it is set
// again or cleared.
void RenderDevice::SetFallbackTexture(IDirect3DBaseTexture8* texture) { S().fallbackTexture = texture; }
IDirect3DBaseTexture8* RenderDevice::GetFallbackTexture() { return S().fallbackTexture; }

void RenderDevice::SetVertexShader(D3DShader* shader) {
    D3DShader*& shadow = S().vertexShader;
    if (!shader) {
        // With no shader in the shadow there is nothing to forget. This early return also ends the
        // mutual recursion with InvalidateStateCache, which is why the shadow is emptied before
        // that call.
        if (!shadow) return;
        shadow = nullptr;
        InvalidateStateCache();
        return;
    }
    // Only shaders set through this method are known here. SetVertexShaderHandle leaves the shadow
    // as it was, so code that switches to a raw handle calls SetVertexShader(nullptr) first, as
    // the full-screen drawing does; otherwise setting the same shader again would stop at this
    // comparison.
    if (shadow == shader) return;
    shadow = shader;
    if (IDirect3DDevice8* d = Call()) d->SetVertexShader(shader->GetHandle());
}

void RenderDevice::SetVertexShaderConstants(int first, const float* vectors, int count) {
    if (!vectors) return;
    for (int i = 0; i < count; ++i) {
        const int reg = first + i;
        // Registers outside the file are skipped one by one, and the rest of the range is still
        // sent: first 94 with count 4 writes registers 94 and 95 and ignores 96 and 97.
        if (reg < 0 || reg >= kConstantRegisters) continue;
        float* shadow = &S().constants[size_t(reg) * 4];
        const float* wanted = vectors + size_t(i) * 4;
        if (shadow[0] == wanted[0] && shadow[1] == wanted[1] && shadow[2] == wanted[2] &&
            shadow[3] == wanted[3])
            continue;
        std::memcpy(shadow, wanted, 4 * sizeof(float));
        if (IDirect3DDevice8* d = Call()) d->SetVertexShaderConstant(uint32_t(reg), wanted, 1);
    }
}

void RenderDevice::SetVertexShaderConstant(int reg, const Vector3& v, float w) {
    SetVertexShaderConstant(reg, v.x, v.y, v.z, w);
}

void RenderDevice::SetVertexShaderConstant(int reg, float x, float y, float z, float w) {
    const float vector[4] = {x, y, z, w};
    SetVertexShaderConstants(reg, vector, 1);
}

void RenderDevice::ClearTexture(int stage) {
    // Unlike setting a null texture, this binds nothing at all, not even the fallback, so the
    // device lets go of the texture. A stage whose shadow is already empty costs no call.
    if (!ValidStage(stage) || !S().textures[stage]) return;
    S().textures[stage] = nullptr;
    if (IDirect3DDevice8* d = Call()) d->SetTexture(uint32_t(stage), nullptr);
}

void RenderDevice::ClearAllTextures() {
    for (int stage = 0; stage < kStageCount; ++stage) ClearTexture(stage);
}

// ---------------------------------------------------------------------------
// Pass-throughs

void RenderDevice::SetVertexShaderHandle(uint32_t handle) {
    // Takes a shader handle or a vertex format code, which Direct3D 8 passes through the same
    // call. It is neither compared nor recorded.
    if (IDirect3DDevice8* d = Call()) d->SetVertexShader(handle);
}

void RenderDevice::SetPixelShaderHandle(D3DPixelShader* shader) {
    if (IDirect3DDevice8* d = Call()) d->SetPixelShader(shader ? shader->GetHandle() : 0);
}

void RenderDevice::SetStreamSource(int stream, IDirect3DVertexBuffer8* buffer, uint32_t vertexSize) {
    if (stream < 0 || stream >= kStreamCount) return;
    // Recorded for GetStreamRecord but not compared, so setting the same buffer again still
    // reaches the device, even with only the vertex size changed.
    S().streams[stream] = buffer;
    if (IDirect3DDevice8* d = Call()) d->SetStreamSource(uint32_t(stream), buffer, buffer ? vertexSize : 0);
}

void RenderDevice::SetIndices(IDirect3DIndexBuffer8* buffer) {
    // The base vertex index is always 0, so indices count from the start of the bound stream.
    if (IDirect3DDevice8* d = Call()) d->SetIndices(buffer, 0);
}

void RenderDevice::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t,
                                 uint32_t primitiveCount) {
    // Draws and primitives are counted even without a device, whereas deviceCalls grows only when
    // there is one. The vertex count has no name because Direct3D 8 works it out from the
    // primitive type and count.
    ++S().stats.draws;
    S().stats.primitives += primitiveCount;
    if (IDirect3DDevice8* d = Call()) d->DrawPrimitive(type, startVertex, primitiveCount);
}

void RenderDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t startIndex, uint32_t primitiveCount) {
    ++S().stats.draws;
    S().stats.primitives += primitiveCount;
    if (IDirect3DDevice8* d = Call()) d->DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
}

void RenderDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                   uint32_t stride) {
    ++S().stats.draws;
    S().stats.primitives += primitiveCount;
    // Direct3D 8 leaves stream 0 unbound after this call, and the stream record does not show it.
    // A later draw from a buffer has to call SetStreamSource again.
    if (IDirect3DDevice8* d = Call()) d->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
}

IDirect3DSurface8* RenderDevice::GetBackBuffer() {
    // Checked first because the result of Call() is dereferenced below without a test.
    if (!S().device) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(Call()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface))) return nullptr;
    return surface;
}

void RenderDevice::DiscardManagedResources() {
    // Zero asks for every managed resource to be evicted from video memory; Direct3D loads them
    // again from its system copies when they are next used.
    if (IDirect3DDevice8* d = Call()) d->ResourceManagerDiscardBytes(0);
}

bool RenderDevice::IsDisplayModeAvailable(int width, int height) {
    IDirect3D8* d3d = S().d3d;
    if (!d3d) return false;
    const uint32_t count = d3d->GetAdapterModeCount(0);
    for (uint32_t i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode{};
        if (FAILED(d3d->EnumAdapterModes(0, i, &mode))) continue;
        // Both sides are widened to 64 bits so that a negative request matches nothing; compared
        // as 32-bit unsigned values, -1 would equal 4294967295. The same size may be listed for
        // several refresh rates, and the first hit is enough.
        if (int64_t(mode.Width) == width && int64_t(mode.Height) == height) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Scene bracket and clears

bool RenderDevice::BeginScene() {
    // Scenes do not nest: a second call returns false and leaves the open scene to whoever opened
    // it, so only a caller that got true should call EndScene.
    if (!S().device || S().inScene) return false;
    if (IDirect3DDevice8* d = Call()) d->BeginScene();
    S().inScene = true;
    return true;
}

void RenderDevice::EndScene() {
    S().inScene = false;
    if (IDirect3DDevice8* d = Call()) d->EndScene();
}

bool RenderDevice::IsInScene() { return S().inScene; }

void RenderDevice::Clear() {
    // Clears depth to 1.0, the far end of the range, so that any nearer pixel passes a
    // less-or-equal test. The stencil value is unused without its clear flag.
    if (IDirect3DDevice8* d = Call()) d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, PackClearColor(S().background), 1.0f, 0);
}

void RenderDevice::ClearDepth() {
    // Without the target flag the colour argument has no effect, so what has been drawn stays
    // visible while later geometry is no longer hidden by it.
    if (IDirect3DDevice8* d = Call()) d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, PackClearColor(S().background), 1.0f, 0);
}

// ---------------------------------------------------------------------------
// Transforms and camera

D3DXMATRIX RenderDevice::MakeWorldMatrix(const Vector3& position, const Quaternion& rotation, float scale) {
    return MakeWorldMatrix(position, rotation, Vector3(scale, scale, scale));
}

D3DXMATRIX RenderDevice::MakeWorldMatrix(const Vector3& position, const Quaternion& rotation,
                                         const Vector3& scale) {
    D3DXMATRIX out;
    const D3DXVECTOR3 s = ToD3DX(scale), t = ToD3DX(position);
    const D3DXQUATERNION q{rotation.x, rotation.y, rotation.z, rotation.w};
    // The null arguments stand for no scaling centre, scaling rotation or rotation centre, so a
    // point is scaled, then rotated, then moved. With scale 2, no rotation and position (10, 0,
    // 0), the point (1, 0, 0) lands at (12, 0, 0); the position itself is not scaled.
    D3DXMatrixTransformation(&out, nullptr, nullptr, &s, nullptr, &q, &t);
    return out;
}

void RenderDevice::SetWorldTransform(const Vector3& position, const Quaternion& rotation, float scale) {
    SetWorldTransform(position, rotation, Vector3(scale, scale, scale));
}

void RenderDevice::SetWorldTransform(const Vector3& position, const Quaternion& rotation,
                                     const Vector3& scale) {
    // Stored whether or not a device exists, so GetWorldMatrix gives the last matrix set here, not
    // one that other code sent straight to the device.
    S().world = MakeWorldMatrix(position, rotation, scale);
    SendTransform(D3DTS_WORLD, S().world);
}

void RenderDevice::SetCameraView(const Vector3& position, const Quaternion& rotation, float fieldOfView,
                                 float nearClip, float farClip) {
    // The camera looks along its local +Z with +Y up; the look-at point is one unit ahead of the
    // eye, and only its direction matters. View and projection are both right-handed and have to
    // stay a matching pair.
    const Vector3 forward = rotation * Vector3(0.0f, 0.0f, 1.0f);
    const Vector3 up = rotation * Vector3(0.0f, 1.0f, 0.0f);
    const D3DXVECTOR3 eye = ToD3DX(position), at = ToD3DX(position + forward), upAxis = ToD3DX(up);
    D3DXMatrixLookAtRH(&S().view, &eye, &at, &upAxis);
    S().eye = position;
    SendTransform(D3DTS_VIEW, S().view);

    PlatformRect client;
    float w = 0.0f, h = 0.0f;
    if (const MainWindow* window = MainWindow::Get();
        window && WindowSystem::Get().GetClientRect(window->GetHandle(), client)) {
        w = float(client.Width());
        h = float(client.Height());
    }
    // Size of the view at the near plane. A field of view of 90 degrees (pi/2) and a near plane of
    // 0.1 give a height of 0.2, and a 1280 by 720 client area then gives a width of about 0.356.
    const float height = 2.0f * std::tan(fieldOfView / 2.0f) * nearClip;
    // Without a game window, or with a client area of no height, the view is square, which avoids
    // a division by zero.
    const float width = h > 0.0f ? height * w / h : height;
    D3DXMatrixPerspectiveRH(&S().projection, width, height, nearClip, farClip);
    SendTransform(D3DTS_PROJECTION, S().projection);
}

void RenderDevice::SetCamera(Camera* camera) {
    if (!camera) return;
    Transform placement;
    // A camera without an agent or node uses the default-constructed Transform.
    if (camera->mpAgent && camera->mpAgent->GetNode()) placement = camera->mpAgent->GetNode()->GetWorldTransform();
    float horizontal = 0.0f, vertical = 0.0f;
    camera->GetFieldOfView(horizontal, vertical);
    // Only the vertical angle is passed on; SetCameraView derives the width from the window's
    // shape, so the horizontal angle is not used.
    SetCameraView(placement.mTrans, placement.mRot, vertical, camera->mNearClip, camera->mFarClip);
}

const D3DXMATRIX& RenderDevice::GetWorldMatrix() { return S().world; }
const D3DXMATRIX& RenderDevice::GetViewMatrix() { return S().view; }
const D3DXMATRIX& RenderDevice::GetProjectionMatrix() { return S().projection; }
const Vector3& RenderDevice::GetEyePosition() { return S().eye; }

// ---------------------------------------------------------------------------
// State groups

void RenderDevice::SetBlendMode(int mode) {
    // Recorded even for a value outside the enum, which then changes no render state. The groups
    // below go through SetRenderState, so choosing the current mode again normally sends nothing.
    S().blendMode = mode;
    auto noTest = [] { SetRenderState(D3DRS_ALPHATESTENABLE, 0); };
    auto blend = [](uint32_t op, uint32_t src, uint32_t dest) {
        SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        SetRenderState(D3DRS_BLENDOP, op);
        SetRenderState(D3DRS_SRCBLEND, src);
        SetRenderState(D3DRS_DESTBLEND, dest);
    };
    auto test = [](uint32_t func, uint32_t ref) {
        SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        SetRenderState(D3DRS_ALPHAFUNC, func);
        SetRenderState(D3DRS_ALPHAREF, ref);
    };
    switch (mode) {
    case kBlendNormal:
        noTest();
        SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        break;
    case kBlendAlpha:
        noTest();
        blend(D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        break;
    case kBlendAlphaAlphaTest:
        SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        // Compares the pixel's alpha with the reference and keeps only 128 and above.
        test(D3DCMP_GREATER, 127);
        break;
    case kBlendAlphaTest:
        SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        test(D3DCMP_GREATER, 127);
        break;
    case kBlendInvAlphaTest:
        SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        // The exact complement of kBlendAlphaTest: alpha 127 passes here and fails there, 128 the
        // reverse, so drawing once in each mode covers every pixel once.
        test(D3DCMP_LESS, 128);
        break;
    case kBlendAdd:
        noTest();
        blend(D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE);
        break;
    case kBlendMultiply:
        noTest();
        // Source times destination plus nothing: a white source leaves the screen unchanged and a
        // black one turns it black.
        blend(D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
        break;
    case kBlendInvMultiply:
        noTest();
        // Destination times one minus source, the reverse of kBlendMultiply: black leaves the
        // screen unchanged and white turns it black.
        blend(D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR);
        break;
    case kBlendAlphaAdd:
        noTest();
        blend(D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
        break;
    case kBlendAlphaSubtract:
        noTest();
        // The reversed operation takes the source from the destination: a screen value of 0.8
        // under a source of 0.5 with alpha 0.4 becomes 0.8 - 0.2 = 0.6.
        blend(D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
        break;
    default:
        break;
    }
}

int RenderDevice::GetBlendMode() { return S().blendMode; }

void RenderDevice::InvalidateStateCache() {
    // Has to come before the shadows are wiped: ClearTexture skips a stage whose shadow is null,
    // so wiping first would leave the textures bound on the device.
    ClearAllTextures();
    // A shader in the shadow: SetVertexShader(null) empties it and runs this again.
    SetVertexShader(nullptr);
    DeviceState& s = S();
    // Only the records are reset from here on; the device keeps its states, constants and streams.
    // The unset markers make the next ordinary value differ from its shadow and so reach the
    // device.
    s.constants.fill(kUnsetConstant);
    s.streams.fill(nullptr);
    s.renderStates.fill(kUnsetState);
    s.textures.fill(nullptr);
    for (auto& stage : s.samplers) stage.fill(kUnsetState);
    for (auto& stage : s.stageOps) stage.fill(kUnsetState);
}

void RenderDevice::ReadBackRenderStates() {
    if (!S().device) return;
    for (D3DRENDERSTATETYPE state : kReadBackStates) {
        // Starts as unset, so a read that fails without writing a value leaves the state unknown
        // instead of recording a wrong one.
        uint32_t value = kUnsetState;
        if (IDirect3DDevice8* d = Call()) d->GetRenderState(state, &value);
        S().renderStates[state] = value;
    }
}

// ---------------------------------------------------------------------------
// Preference callbacks

void RenderDevice::SetBackgroundColor(Color color) { S().background = color; }
// These settings are only stored and cause no device call. The background colour takes effect at
// the next Clear.
void RenderDevice::SetLowQualityRender(bool on) { S().lowQuality = on; }
void RenderDevice::SetLightmapsOnly(bool on) { S().lightmapsOnly = on; }
void RenderDevice::SetBaseTextureOnly(bool on) { S().baseTextureOnly = on; }
const Color& RenderDevice::GetBackgroundColor() { return S().background; }
bool RenderDevice::IsLowQualityRender() { return S().lowQuality; }
bool RenderDevice::IsLightmapsOnly() { return S().lightmapsOnly; }
bool RenderDevice::IsBaseTextureOnly() { return S().baseTextureOnly; }

// ---------------------------------------------------------------------------
// Window styles

void RenderDevice::SetWindowedStyle() {
    WindowSystem& windows = WindowSystem::Get();
    const WindowHandle window = S().focusWindow;
    // Does nothing until SetFocusWindow has supplied a live window.
    if (!windows.IsWindow(window)) return;
    const uint32_t style = windows.GetStyle(window), exStyle = windows.GetExStyle(window);
    uint32_t newStyle = (style & ~WS_POPUP) | kStyleBorder | kStyleMinimizeBox;
    // The caption is added when the old style had neither of its bits, as SetFullscreenStyle
    // leaves it: a bare popup 0x80000000 becomes 0x00C20000.
    if (!(style & kStyleCaption)) newStyle |= kStyleCaption;
    const uint32_t newExStyle = (exStyle & ~WS_EX_TOPMOST) | kExStyleAppWindow | kExStyleWindowEdge;
    // The window is touched only when a style word really changes, so repeated calls are free of
    // side effects.
    if (newStyle != style || newExStyle != exStyle) windows.SetStyle(window, newStyle, newExStyle);
}

void RenderDevice::SetFullscreenStyle() {
    WindowSystem& windows = WindowSystem::Get();
    const WindowHandle window = S().focusWindow;
    if (!windows.IsWindow(window)) return;
    const uint32_t style = windows.GetStyle(window), exStyle = windows.GetExStyle(window);
    // Undoes SetWindowedStyle: 0x00C20000 goes back to 0x80000000. Bits outside these masks are
    // carried over in both directions.
    const uint32_t newStyle = (style & ~(kStyleBorder | kStyleCaption | kStyleMinimizeBox)) | WS_POPUP;
    const uint32_t newExStyle = (exStyle & ~(kExStyleAppWindow | kExStyleWindowEdge)) | WS_EX_TOPMOST;
    if (newStyle != style || newExStyle != exStyle) windows.SetStyle(window, newStyle, newExStyle);
}

// ---------------------------------------------------------------------------
// Colours

uint32_t RenderDevice::PackColor(const Color& c) {
    // Red 1, green 0.5, blue 0 and alpha 1 pack to 0xFFFF7F00. Each component is masked to 8 bits
    // first, so an out-of-range one cannot spill into its neighbour.
    return PackComponent(c.a) << 24 | PackComponent(c.r) << 16 | PackComponent(c.g) << 8 | PackComponent(c.b);
}

uint32_t RenderDevice::PackClearColor(const Color& c) {
    return PackComponent(c.r) << 16 | PackComponent(c.g) << 8 | PackComponent(c.b);
}

// ---------------------------------------------------------------------------
// Shadows and counts

uint32_t RenderDevice::GetRenderStateShadow(uint32_t type) {
    // An out-of-range type reads the same as a state never set, so the result alone does not tell
    // them apart.
    return type < uint32_t(kRenderStateCount) ? S().renderStates[type] : kUnsetState;
}
uint32_t RenderDevice::GetSamplerShadow(int stage, uint32_t type) {
    return ValidStageState(stage, type) ? S().samplers[stage][type] : kUnsetState;
}
uint32_t RenderDevice::GetStageShadow(int stage, uint32_t type) {
    return ValidStageState(stage, type) ? S().stageOps[stage][type] : kUnsetState;
}
void RenderDevice::SetRenderStateShadow(uint32_t type, uint32_t value) {
    // Changes the record without a device call, for code that has set the state on the device
    // itself; a value that is not on the device would make SetRenderState skip a needed call.
    if (type < uint32_t(kRenderStateCount)) S().renderStates[type] = value;
}
void RenderDevice::SetSamplerShadow(int stage, uint32_t type, uint32_t value) {
    if (ValidStageState(stage, type)) S().samplers[stage][type] = value;
}
IDirect3DBaseTexture8* RenderDevice::GetTextureShadow(int stage) {
    return ValidStage(stage) ? S().textures[stage] : nullptr;
}
D3DShader* RenderDevice::GetVertexShaderShadow() { return S().vertexShader; }
const float* RenderDevice::GetConstantShadow(int reg) {
    // Points into the live table at four floats, which later constant calls or an invalidation
    // overwrite.
    return reg >= 0 && reg < kConstantRegisters ? &S().constants[size_t(reg) * 4] : nullptr;
}
IDirect3DVertexBuffer8* RenderDevice::GetStreamRecord(int stream) {
    return stream >= 0 && stream < kStreamCount ? S().streams[stream] : nullptr;
}

// A reference to the running counters, not a snapshot: copy it before ResetStats to keep the
// figures.
const RenderDevice::Stats& RenderDevice::GetStats() { return S().stats; }
void RenderDevice::ResetStats() { S().stats = Stats{}; }

// Assigns over the same object, so references handed out earlier, such as those from GetStats or
// GetViewMatrix, stay valid and show the new values.
void RenderDevice::ResetState() { S() = DeviceState{}; }
