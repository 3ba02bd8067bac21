/*
 * Sets the contract between the engine and its Direct3D 8 layer, as abstract classes that hold no
 * data. Use starts at Direct3DCreate8, whose object answers questions about adapters and formats
 * and creates the device. The device then creates textures and buffers, takes states and streams,
 * and draws between BeginScene and EndScene. Contents are written through paired Lock and Unlock
 * calls, and callers end their use of an object with Release, not delete.
 */
#pragma once
// The Direct3D 8 interfaces the engine talks to, as abstract classes of our own with
// Direct3D 8's names and methods. Reference counting is Direct3D's: AddRef and Release
// return the new count, and an object goes away when its count reaches zero. A
// surface of a texture level counts on its texture.
#include "platform/d3d8/D3D8Types.h"

// Declared ahead because methods below name the device and texture types before those are defined.
class IDirect3D8;
class IDirect3DDevice8;
class IDirect3DTexture8;

class IDirect3DUnknown8 {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Protected, so deleting through an IDirect3DUnknown8 pointer does not compile and callers use
    // Release; virtual, so that destruction through a base class runs the implementation's own
    // clean-up.
    virtual ~IDirect3DUnknown8() = default;
};

// The part that textures, vertex buffers and index buffers share. Surfaces are not resources here,
// which is why they declare a GetDevice of their own.
class IDirect3DResource8 : public IDirect3DUnknown8 {
public:
    // Adds a reference to the device; D3DERR_INVALIDCALL once the device is gone.
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual uint32_t SetPriority(uint32_t priority) = 0;
    virtual uint32_t GetPriority() = 0;
    virtual void PreLoad() = 0;
    virtual D3DRESOURCETYPE GetType() = 0;
};

// SetTexture and GetTexture deal in this type, so a caller who gets one back learns its real kind
// from GetType.
class IDirect3DBaseTexture8 : public IDirect3DResource8 {
public:
    virtual uint32_t SetLOD(uint32_t lod) = 0;
    virtual uint32_t GetLOD() = 0;
    virtual uint32_t GetLevelCount() = 0;
};

class IDirect3DSurface8 : public IDirect3DUnknown8 {
public:
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    // The texture a level surface belongs to, with a reference added; null (and
    // D3DERR_INVALIDCALL) for a surface that stands alone.
    virtual HRESULT GetContainer(IDirect3DTexture8** texture) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IDirect3DTexture8 : public IDirect3DBaseTexture8 {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface8** surface) = 0;
    virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                             uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;
    virtual HRESULT AddDirtyRect(const RECT* rect) = 0;
};

class IDirect3DVertexBuffer8 : public IDirect3DResource8 {
public:
    // size 0 locks from offset to the end.
    virtual HRESULT Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DIndexBuffer8 : public IDirect3DResource8 {
public:
    virtual HRESULT Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

// What is set here holds for later draws until it is changed: D3D8Device reads streams, indices,
// shader, textures and states at the time of the draw.
class IDirect3DDevice8 : public IDirect3DUnknown8 {
public:
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual uint32_t GetAvailableTextureMem() = 0;
    virtual HRESULT ResourceManagerDiscardBytes(uint32_t bytes) = 0;
    virtual HRESULT GetDirect3D(IDirect3D8** d3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect,
                            void* destWindowOverride, const void* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface8** surface) = 0;

    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                  uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** texture) = 0;
    virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                       D3DPOOL pool, IDirect3DVertexBuffer8** buffer) = 0;
    virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DIndexBuffer8** buffer) = 0;
    virtual HRESULT CreateImageSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                       IDirect3DSurface8** surface) = 0;
    // Fills an A8R8G8B8 image surface of the display mode's size with the screen.
    virtual HRESULT GetFrontBuffer(IDirect3DSurface8* destination) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color,
                          float z, uint32_t stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) = 0;
    virtual HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture8** texture) = 0;
    // A texture alone does not make a stage take part: D3D8Device binds stages only up to the
    // first whose colour operation is DISABLE.
    virtual HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                         uint32_t* value) = 0;
    // value is 32 bits whatever the state means; float states such as D3DTSS_BUMPENVMAT00 are
    // passed as their bit pattern, so 1.0 goes in as 0x3F800000.
    virtual HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                         uint32_t value) = 0;

    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex,
                                  uint32_t primitiveCount) = 0;
    // Each index is shifted by the base vertex given to SetIndices. D3D8Device ignores minIndex
    // and numVertices and works from the highest index the draw uses.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex,
                                         uint32_t numVertices, uint32_t startIndex,
                                         uint32_t primitiveCount) = 0;
    // vertexData must hold all the vertices, vertexStride bytes apart: 10 listed triangles with
    // stride 24 take 30 * 24 = 720 bytes. D3D8Device unsets stream 0 once it has used them, so a
    // later DrawPrimitive needs it set again.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                                    const void* vertexData, uint32_t vertexStride) = 0;

    // Vertex shaders: declaration and function are token streams (the declaration ends
    // with 0xFFFFFFFF, the function with 0x0000FFFF); a null function is fixed-function.
    virtual HRESULT CreateVertexShader(const uint32_t* declaration, const uint32_t* function,
                                       uint32_t* handle, uint32_t usage) = 0;
    // handle is either one from CreateVertexShader or a vertex format code; D3D8Device tells them
    // apart by the lowest bit, which is set for created shaders.
    virtual HRESULT SetVertexShader(uint32_t handle) = 0;
    virtual HRESULT GetVertexShader(uint32_t* handle) = 0;
    virtual HRESULT DeleteVertexShader(uint32_t handle) = 0;
    // reg and count are in registers of four floats, so a count of 2 covers 32 bytes; D3D8FillCaps
    // reports 96 registers.
    virtual HRESULT SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) = 0;
    virtual HRESULT GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) = 0;
    // With stride 0, D3D8Device's draws give every vertex the data of the first.
    virtual HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer8* buffer,
                                    uint32_t stride) = 0;
    virtual HRESULT GetStreamSource(uint32_t stream, IDirect3DVertexBuffer8** buffer,
                                    uint32_t* stride) = 0;
    // The base vertex goes with the index binding and is added to each index at the draw, so
    // meshes sharing one vertex buffer can keep indices that start at 0.
    virtual HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, uint32_t baseVertexIndex) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, uint32_t* baseVertexIndex) = 0;
    virtual HRESULT CreatePixelShader(const uint32_t* function, uint32_t* handle) = 0;
    virtual HRESULT SetPixelShader(uint32_t handle) = 0;
    virtual HRESULT GetPixelShader(uint32_t* handle) = 0;
    virtual HRESULT DeletePixelShader(uint32_t handle) = 0;
};

// The entry object: modes, formats and caps can be asked about before any device exists. Adapters
// are numbered from 0, and D3D8Object knows just that one.
class IDirect3D8 : public IDirect3DUnknown8 {
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter) = 0;
    virtual HRESULT EnumAdapterModes(uint32_t adapter, uint32_t mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, int windowed) = 0;
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type,
                                      D3DFORMAT adapterFormat, uint32_t usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type,
                                               D3DFORMAT surfaceFormat, int windowed,
                                               D3DMULTISAMPLE_TYPE multiSample) = 0;
    virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type,
                                           D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat,
                                           D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
    // On success D3D8Object writes the parameters back with defaults filled in, so the caller
    // should read params again afterwards.
    virtual HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focusWindow,
                                 uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* params,
                                 IDirect3DDevice8** device) = 0;
};

// The process's Direct3D: null when sdkVersion is not D3D_SDK_VERSION. Tests can put a
// stand-in in its place (Direct3DCreate8Hook); null restores the real one.
IDirect3D8* Direct3DCreate8(uint32_t sdkVersion);
using Direct3DCreate8Function = IDirect3D8* (*)(uint32_t sdkVersion);
// A hook is handed sdkVersion unchecked and has to judge it itself. It affects later
// Direct3DCreate8 calls only; objects already made stay as they are.
void SetDirect3DCreate8Hook(Direct3DCreate8Function hook);
