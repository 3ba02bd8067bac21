#pragma once
// The renderer's one wrapper of the Direct3D 8 device, with shadows of the states the
// renderer changes most: render states, the texture-stage states (addressing and
// filtering in one table, operations and arguments in another), the bound textures, the
// current vertex shader and the 96 vertex-shader constant registers. Each shadowed
// setter calls the device only when the value differs from its shadow. It also keeps
// the scene bracket, the clears, the world/view/projection set-up, the ten blend modes,
// the window-style switches of full-screen changes, and per-frame counts of its device
// calls, draws and primitives.
//
// Process-wide state (the program has one device); main thread only. Device creation,
// reset and presentation are in DeviceCreation.h.
#include "core/Color.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "platform/WindowMessages.h"
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3dx/D3DXMath.h"

#include <cstdint>

class D3DShader;
class D3DPixelShader;
class D3DTexture;
class Camera;

class RenderDevice {
public:
    enum BlendMode {
        kBlendNormal = 0,
        kBlendAlpha = 1,
        kBlendAlphaAlphaTest = 2,
        kBlendAlphaTest = 3,
        kBlendInvAlphaTest = 4,
        kBlendAdd = 5,
        kBlendMultiply = 6,
        kBlendInvMultiply = 7,
        kBlendAlphaAdd = 8,
        kBlendAlphaSubtract = 9,
    };
    // "RenderDevice::kBlendNormal" …; null outside 0-9.
    static const char* BlendModeName(int mode);

    static constexpr int kRenderStateCount = 1024;
    static constexpr int kStageCount = 4;
    static constexpr int kStageStateCount = 1024;
    static constexpr int kConstantRegisters = 96;
    static constexpr int kStreamCount = 16;
    static constexpr uint32_t kUnsetState = 0xFFFFFFFFu;
    static constexpr float kUnsetConstant = 123456789.0f;
    // The render states read back after every creation or reset, in their order.
    static constexpr int kReadBackCount = 68;
    static const D3DRENDERSTATETYPE kReadBackStates[kReadBackCount];

    // Counts since the last ResetStats (the frame loop resets them every frame).
    struct Stats {
        uint64_t deviceCalls = 0;
        uint64_t draws = 0;
        uint64_t primitives = 0;
    };

    // ---- the device ----
    static IDirect3D8* GetDirect3D();
    static IDirect3DDevice8* GetDevice();
    // Taken over by the wrapper (one reference each); DeviceCreation sets and clears them.
    static void SetDirect3D(IDirect3D8* d3d);
    static void SetDevice(IDirect3DDevice8* device);
    static WindowHandle GetFocusWindow();
    static void SetFocusWindow(WindowHandle window);

    // ---- shadowed setters ----
    static void SetRenderState(uint32_t type, uint32_t value);
    static void SetSamplerState(int stage, uint32_t type, uint32_t value);
    static void SetTextureStageState(int stage, uint32_t type, uint32_t value);
    // Binds the texture resource's device texture at stage 0-3 (other stages are
    // ignored); a null texture, or one without a device texture, binds the fallback
    // texture (the "Static Black Texture"), or nothing while there is none.
    static void SetTexture(int stage, D3DTexture* texture);
    // The same with a device texture (null: the fallback).
    static void SetDeviceTexture(int stage, IDirect3DBaseTexture8* texture);
    // The device texture null binds; set by the built-in resources, null before them.
    static void SetFallbackTexture(IDirect3DBaseTexture8* texture);
    static IDirect3DBaseTexture8* GetFallbackTexture();
    static void SetVertexShader(D3DShader* shader);
    // `count` registers of 4 floats from `first`; each register that differs from its
    // shadow (float equality: NaN always differs, -0 equals +0) is stored and sent alone.
    static void SetVertexShaderConstants(int first, const float* vectors, int count);
    static void SetVertexShaderConstant(int reg, const Vector3& v, float w);
    static void SetVertexShaderConstant(int reg, float x, float y, float z, float w);

    static void ClearTexture(int stage);
    static void ClearAllTextures();

    // ---- pass-throughs (always call the device) ----
    static void SetVertexShaderHandle(uint32_t handle);
    static void SetPixelShaderHandle(D3DPixelShader* shader);
    // Records the buffer in the stream table; null unbinds the stream.
    static void SetStreamSource(int stream, IDirect3DVertexBuffer8* buffer, uint32_t vertexSize);
    static void SetIndices(IDirect3DIndexBuffer8* buffer);
    static void DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t vertexCount,
                              uint32_t primitiveCount);
    static void DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                     uint32_t startIndex, uint32_t primitiveCount);
    // Vertices from user memory, `stride` bytes apart.
    static void DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                uint32_t stride);
    // Back buffer 0 with a reference the caller releases; null without a device.
    static IDirect3DSurface8* GetBackBuffer();
    static void DiscardManagedResources();
    // Whether adapter 0 offers a display mode of exactly this size.
    static bool IsDisplayModeAvailable(int width, int height);

    // ---- scene bracket and clears ----
    static bool BeginScene();
    static void EndScene();
    static bool IsInScene();
    static void Clear();
    static void ClearDepth();

    // ---- transforms and camera ----
    static D3DXMATRIX MakeWorldMatrix(const Vector3& position, const Quaternion& rotation, float scale);
    static D3DXMATRIX MakeWorldMatrix(const Vector3& position, const Quaternion& rotation,
                                      const Vector3& scale);
    static void SetWorldTransform(const Vector3& position, const Quaternion& rotation, float scale);
    static void SetWorldTransform(const Vector3& position, const Quaternion& rotation,
                                  const Vector3& scale);
    // The camera set-up from a camera's world placement, its vertical field of view in
    // radians and its clip planes, for the game window's client aspect: view and
    // projection sent, eye position kept.
    static void SetCameraView(const Vector3& position, const Quaternion& rotation, float fieldOfView,
                              float nearClip, float farClip);
    // SetCameraView from a camera's agent placement, field of view and clip
    // planes; null does nothing.
    static void SetCamera(Camera* camera);
    static const D3DXMATRIX& GetWorldMatrix();
    static const D3DXMATRIX& GetViewMatrix();
    static const D3DXMATRIX& GetProjectionMatrix();
    static const Vector3& GetEyePosition();

    // ---- state groups ----
    static void SetBlendMode(int mode);
    static int GetBlendMode();
    static void InvalidateStateCache();
    static void ReadBackRenderStates();

    // ---- preference callbacks ----
    static void SetBackgroundColor(Color color);
    static void SetLowQualityRender(bool on);
    static void SetLightmapsOnly(bool on);
    static void SetBaseTextureOnly(bool on);
    static const Color& GetBackgroundColor();
    static bool IsLowQualityRender();
    static bool IsLightmapsOnly();
    static bool IsBaseTextureOnly();

    // ---- window styles of the focus window ----
    static void SetWindowedStyle();
    static void SetFullscreenStyle();

    // ---- colours ----
    // Each component × 255 through a saturating conversion to a 32-bit int (NaN gives
    // 0), low 8 bits kept: alpha bits 24-31, red 16-23, green 8-15, blue 0-7.
    static uint32_t PackColor(const Color& color);
    // The same for red, green and blue, alpha bits 0.
    static uint32_t PackClearColor(const Color& color);

    // ---- immediate debug shapes (DebugDrawing.cpp) ----
    // Drawn at once from stack vertices (position, packed colour) in the current world
    // transform; none sets a transform, texture, shader or state unless it says so.
    static void DrawBox(const Color& color, const Vector3& a, const Vector3& b);
    static void DrawBoxOutline(const Color& color, const Vector3& a, const Vector3& b);
    static void DrawTriangle(const Color& color, const Vector3& a, const Vector3& b, const Vector3& c,
                             bool filled);
    // Corners in strip order: the outline runs a, b, d, c.
    static void DrawQuad(const Color& color, const Vector3& a, const Vector3& b, const Vector3& c,
                         const Vector3& d, bool filled);
    // Nothing when the ends are closer than 0.001.
    static void DrawLine(const Color& color, const Vector3& start, const Vector3& end);
    static void DrawLine(const Color& startColor, const Color& endColor, const Vector3& start, const Vector3& end);
    // In the plane y = 0; angles in degrees, 0 along +Z, turning about -Y.
    static void DrawArc(const Color& color, float radius, float startAngle, float endAngle);
    // The angles may come in either order.
    static void DrawPie(const Color& color, float radius, float angle1, float angle2);
    // A unit arrow along +Z; sets the normal blend mode first.
    static void DrawArrow(const Color& color);
    // Arrows 1.5 long along X (red), Y (green) and Z (blue), turned half about +Y and
    // then by `rotation`; `alpha` for all three. `color` is not used.
    static void DrawAxes(const Color& color, const Quaternion& rotation, float alpha);

    // ---- shadows, for the code that talks to the device itself and for tests ----
    static uint32_t GetRenderStateShadow(uint32_t type);
    static uint32_t GetSamplerShadow(int stage, uint32_t type);
    static uint32_t GetStageShadow(int stage, uint32_t type);
    static void SetRenderStateShadow(uint32_t type, uint32_t value);
    static void SetSamplerShadow(int stage, uint32_t type, uint32_t value);
    static IDirect3DBaseTexture8* GetTextureShadow(int stage);
    static D3DShader* GetVertexShaderShadow();
    static const float* GetConstantShadow(int reg);
    static IDirect3DVertexBuffer8* GetStreamRecord(int stream);

    // ---- counts ----
    static const Stats& GetStats();
    static void ResetStats();

    // Back to the start state (no device, every shadow unset, flags off); the device
    // and Direct3D pointers are dropped without a release. Shutdown and tests.
    static void ResetState();
};
