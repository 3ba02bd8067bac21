#pragma once
// The device over OpenGL 3.3 core: the back buffer (X8R8G8B8 with a D24S8 depth
// buffer) and the front image are framebuffer objects stored with row 0 on top, as
// Direct3D sees them; Present copies the back buffer to the front image and, with a
// window, shows it. Every state the device knows is kept here as set, from the
// defaults of D3D8Defaults.
#include "platform/GLContext.h"
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3d8/D3D8Pipeline.h"
#include "platform/d3d8/D3D8VertexProgram.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class D3D8DeviceChild;
class D3D8Object;
class D3D8Surface;

enum class D3D8DeviceLoss {
    None,        // usable
    Lost,        // Present and TestCooperativeLevel say DEVICELOST, draws do nothing
    Resettable,  // TestCooperativeLevel says DEVICENOTRESET until a Reset
};

class D3D8Device final : public IDirect3DDevice8 {
public:
    // Made by D3D8Object::CreateDevice, which checked the parameters; the context is
    // the window's (not owned) or an owned headless one.
    D3D8Device(D3D8Object* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
               const D3DPRESENT_PARAMETERS& params, GLContext* context,
               std::unique_ptr<GLContext> ownedContext);
    // False when the framebuffers could not be made.
    bool Initialize();

    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override;

    HRESULT TestCooperativeLevel() override;
    uint32_t GetAvailableTextureMem() override;
    HRESULT ResourceManagerDiscardBytes(uint32_t bytes) override;
    HRESULT GetDirect3D(IDirect3D8** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, void* destWindowOverride,
                    const void* dirtyRegion) override;
    HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface8** surface) override;
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT CreateImageSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                               IDirect3DSurface8** surface) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* destination) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                  uint32_t stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) override;
    HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                 uint32_t* value) override;
    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                 uint32_t value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex,
                          uint32_t primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t numVertices,
                                 uint32_t startIndex, uint32_t primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                            const void* vertexData, uint32_t vertexStride) override;
    HRESULT CreateVertexShader(const uint32_t* declaration, const uint32_t* function,
                               uint32_t* handle, uint32_t usage) override;
    HRESULT SetVertexShader(uint32_t handle) override;
    HRESULT GetVertexShader(uint32_t* handle) override;
    HRESULT DeleteVertexShader(uint32_t handle) override;
    HRESULT SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) override;
    HRESULT GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) override;
    HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer8* buffer,
                            uint32_t stride) override;
    HRESULT GetStreamSource(uint32_t stream, IDirect3DVertexBuffer8** buffer,
                            uint32_t* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, uint32_t baseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, uint32_t* baseVertexIndex) override;
    HRESULT CreatePixelShader(const uint32_t* function, uint32_t* handle) override;
    HRESULT SetPixelShader(uint32_t handle) override;
    HRESULT GetPixelShader(uint32_t* handle) override;
    HRESULT DeletePixelShader(uint32_t handle) override;

    // For the device's own objects.
    bool MakeCurrent();
    void Register(D3D8DeviceChild* child) { mChildren.insert(child); }
    void Unregister(D3D8DeviceChild* child) { mChildren.erase(child); }
    bool HasS3TC() const { return mHasS3TC; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return mParams; }
    // Reads the back buffer (X8R8G8B8 rows, row 0 on top) into `level`, and writes it.
    bool ReadBackBuffer(struct D3D8Level& level);
    bool WriteBackBuffer(const struct D3D8Level& level);
    // "renderer | version" of the GL context.
    const std::string& RendererDescription() const { return mRenderer; }
    // Linked programmes so far (tests: one per state key).
    size_t ProgramCount() const { return mPipeline.ProgramCount(); }

    // A vertex shader's stored tokens, its inputs and the vertex side it draws with.
    struct VertexShader {
        std::vector<uint32_t> declaration;
        std::vector<uint32_t> function;
        uint32_t usage = 0;
        std::vector<D3D8VertexInput> inputs;
        std::unique_ptr<D3D8ProgramVertexStage> stage;   // null without a programme
    };

private:
    // The test build's probes (D3D8TestSwitches.cpp, compiled into test builds only).
    friend struct D3D8TestAccess;

    ~D3D8Device();
    // A resource this device made and still owns.
    bool IsOurs(const D3D8DeviceChild* child) const;
    bool MakeFramebuffers();
    void DeleteFramebuffers();
    void ResetStates();
    void UnbindAll();

    // Drawing (D3D8DeviceDraw.cpp). The checks every draw shares: false when it ends
    // there, with `result` to return (refused, or nothing to draw).
    bool PrepareDraw(const char* what, D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                     uint32_t& vertices, D3D8VertexStage*& stage, HRESULT& result);
    // The vertex side for the current vertex shader, ready for a draw; null when it
    // draws nothing.
    D3D8VertexStage* VertexStageForDraw(const char* what, HRESULT& result);
    // Whether vertex `last` lies inside every bound stream the stage reads (stream 0
    // excepted when it comes from user memory).
    bool StreamsHold(const D3D8VertexStage& stage, uint64_t last, bool userStream0) const;
    // Sets GL's state, programme, textures and inputs for the draw; false when no
    // programme could be built.
    bool Bind(const D3D8VertexStage& stage, unsigned userBuffer, uint32_t userStride);
    // The stage's inputs from the streams (stream 0 from `userBuffer` when non-zero).
    void BindInputs(const D3D8VertexStage& stage, unsigned userBuffer, uint32_t userStride);
    // Sends the constant registers set since the last send.
    void UploadConstants();
    // Marks registers [first, end) as set.
    void ConstantsChanged(uint32_t first, uint32_t end) {
        mChangedFirst = std::min(mChangedFirst, first);
        mChangedEnd = std::max(mChangedEnd, end);
    }

    uint32_t mRefs = 1;
    D3D8Object* mD3D;
    D3DDEVICE_CREATION_PARAMETERS mCreation;
    D3DPRESENT_PARAMETERS mParams;
    bool mSoftwareProcessing;
    std::unique_ptr<GLContext> mOwnedContext;
    GLContext* mContext;
    std::string mRenderer;
    bool mHasS3TC = false;
    D3D8DeviceLoss mLoss = D3D8DeviceLoss::None;
    bool mInScene = false;

    unsigned mBackFramebuffer = 0, mBackColor = 0, mBackDepth = 0;
    unsigned mFrontFramebuffer = 0, mFrontColor = 0;
    unsigned mVertexArray = 0;
    D3D8Surface* mBackBuffer = nullptr;

    std::array<uint32_t, 256> mRenderStates{};
    std::array<std::array<uint32_t, 32>, 4> mStageStates{};
    std::array<IDirect3DBaseTexture8*, 4> mTextures{};
    struct Stream {
        IDirect3DVertexBuffer8* buffer = nullptr;
        uint32_t stride = 0;
    };
    std::array<Stream, 16> mStreams{};
    IDirect3DIndexBuffer8* mIndices = nullptr;
    uint32_t mBaseVertexIndex = 0;
    D3DMATRIX mWorld{}, mView{}, mProjection{};
    D3DVIEWPORT8 mViewport{};
    std::array<float, 96 * 4> mConstants{};
    unsigned mConstantBuffer = 0;
    // The registers set since the last send, [first, end): only they go to GL.
    uint32_t mChangedFirst = 0, mChangedEnd = 96;
    uint64_t mConstantUploads = 0;
    std::map<uint32_t, VertexShader> mVertexShaders;
    uint32_t mNextShader = 1;
    uint32_t mVertexShader = 0;
    std::set<D3D8DeviceChild*> mChildren;
    D3D8Pipeline mPipeline;
    std::map<uint32_t, std::unique_ptr<D3D8FixedVertexStage>> mFixedStages;
    uint32_t mEnabledInputs = 0;   // GL attribute arrays on, one bit per location
};
