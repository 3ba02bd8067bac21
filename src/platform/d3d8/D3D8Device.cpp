/*
 * Implements the Direct3D 8 device over a GL context. Most Set calls check their arguments and
 * record states, bindings or shaders; Clear, Present, GetFrontBuffer and the back-buffer copies do
 * their GL work after MakeCurrent. Drawing goes to a back framebuffer, which Present copies to a
 * front one and, if there is a window, on to that. Frames are kept with row 0 at the top, and the
 * copy to the window turns them over. A binding holds a reference to its resource, and a lost
 * device refuses frames until Reset succeeds.
 */
#include "platform/d3d8/D3D8Device.h"

#include "core/Console.h"
#include "platform/Letterbox.h"
#include "platform/d3d8/D3D8Buffer.h"
#include "platform/d3d8/D3D8Defaults.h"
#include "platform/d3d8/D3D8DeviceChild.h"
#include "platform/d3d8/D3D8Level.h"
#include "platform/d3d8/D3D8Object.h"
#include "platform/d3d8/D3D8Surface.h"
#include "platform/d3d8/D3D8Texture.h"
#include "platform/d3d8/D3D8VertexProgram.h"
#include "platform/d3d8/D3DFormatTable.h"
#include "platform/d3d8/GLHeaders.h"
#if ENGINE_TEST_SWITCHES
#include "platform/d3d8/D3D8TestSwitches.h"
#endif

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr uint32_t kMaxTextureSize = 4096;
constexpr uint32_t kMaxBufferBytes = 0x10000000;   // 256 MB
constexpr uint32_t kTextureMemory = 0x10000000;    // reported, fixed
// Callers pass token arrays without a length, so this and the next limit bound how far CopyTokens
// walks in search of an end token.
constexpr size_t kMaxDeclarationTokens = 4096;
constexpr size_t kMaxFunctionTokens = 65536;

D3DMATRIX Identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// Built on first use from the table of defaults, so the states accepted by SetRenderState are
// those that have a default. The state numbers in that table must stay below 256, because they
// index this array without a check.
const std::array<bool, 256>& KnownRenderStates() {
    static const std::array<bool, 256> known = [] {
        std::array<bool, 256> k{};
        for (const D3D8StateDefault& d : D3D8RenderStateDefaults()) k[d.state] = true;
        return k;
    }();
    return known;
}

// Stage 0 can answer for the others, since a type known there is known at each of the four.
// Callers ask this before they use the type as an index into mStageStates.
bool KnownStageState(uint32_t type) {
    uint32_t unused;
    return D3D8DefaultStageState(0, type, unused);
}

// Copies a token stream up to and including its end token; comments (low word
// 0xFFFE, length in bits 16-30) are skipped whole so their contents never end it.
bool CopyTokens(const uint32_t* tokens, uint32_t endToken, bool skipComments, size_t limit,
                std::vector<uint32_t>& out) {
    out.clear();
    for (size_t i = 0; i < limit;) {
        const uint32_t t = tokens[i];
        out.push_back(t);
        ++i;
        if (t == endToken) return true;
        if (skipComments && (t & 0xFFFF) == 0xFFFE) {
            // For 0x0002FFFE the length is 2: the next two words are copied unread, and an end
            // value among them does not stop the copy. A comment that would reach past the limit
            // is refused before its words are read.
            const size_t length = (t >> 16) & 0x7FFF;
            if (i + length > limit) return false;
            out.insert(out.end(), tokens + i, tokens + i + length);
            i += length;
        }
    }
    return false;
}

// Makes a resource; a failed allocation is E_OUTOFMEMORY.
template <class T, class Out, class... Args>
HRESULT MakeResource(Out** out, Args&&... args) {
    T* made = nullptr;
    try {
        made = new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // An incomplete object is ended through its own reference count instead of a plain delete. The
    // caller's pointer is written on success alone; the Create methods have set it to null before
    // they come here.
    if (!made->IsComplete()) {
        made->Release();
        return E_OUTOFMEMORY;
    }
    *out = made;
    return D3D_OK;
}

template <class Out>
HRESULT CheckBuffer(const char* what, Out** out, uint32_t length, D3DPOOL pool) {
    if (!out) return D3D8Refuse(what, "null argument");
    *out = nullptr;
    if (length == 0 || length > kMaxBufferBytes) return D3D8Refuse(what, "length out of range");
    // One comparison admits DEFAULT, MANAGED and SYSTEMMEM, numbered 0 to 2, and turns away
    // anything above them.
    if (pool > D3DPOOL_SYSTEMMEM) return D3D8Refuse(what, "unknown pool");
    return D3D_OK;
}

} // namespace

// Only stores its arguments; the GL work that can fail waits for Initialize. mContext is what the
// device draws with, while mOwnedContext, when set, keeps a context alive until the destructor.
// The reference taken on the D3D object is given back there too.
D3D8Device::D3D8Device(D3D8Object* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
                       const D3DPRESENT_PARAMETERS& params, GLContext* context,
                       std::unique_ptr<GLContext> ownedContext)
    : mD3D(d3d),
      mCreation(creation),
      mParams(params),
      mSoftwareProcessing((creation.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0),
      mOwnedContext(std::move(ownedContext)),
      mContext(context) {
    mD3D->AddRef();
}

// Must succeed before the device is used. The context is made current first because each later
// step calls GL, and the framebuffers are built before the states are set. False means there is no
// usable context or a framebuffer could not be completed.
bool D3D8Device::Initialize() {
    if (!MakeCurrent()) return false;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    mRenderer = std::string(renderer ? renderer : "?") + " | " + (version ? version : "?");
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    // Extensions are asked for one by one, since a core profile no longer offers them as a single
    // string.
    for (GLint i = 0; i < extensions; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, "GL_EXT_texture_compression_s3tc") == 0) mHasS3TC = true;
    }
#if ENGINE_TEST_SWITCHES
    // Has to come after the probe, whose result it overrides.
    if (D3D8ForceDxtDecode()) mHasS3TC = false;
#endif
    // A core profile does not draw without a vertex array object, so the device makes one of its
    // own and binds it.
    glGenVertexArrays(1, &mVertexArray);
    glBindVertexArray(mVertexArray);
    if (!MakeFramebuffers()) return false;
    ResetStates();
    return true;
}

// The order matters. Bindings are dropped first, then the children are detached while the context
// is still there to delete GL objects in, then the device's own GL objects go, and after them the
// context. The D3D object is released last.
D3D8Device::~D3D8Device() {
    MakeCurrent();
    UnbindAll();
    if (mBackBuffer) mBackBuffer->Release();
    mBackBuffer = nullptr;
    // Whatever the program still holds stays valid without its GL objects.
    const std::set<D3D8DeviceChild*> children = std::move(mChildren);
    // The loop below runs over the moved set, so a change to mChildren during Detach cannot upset
    // it. The clear is needed because a moved-from set has no promised contents.
    mChildren.clear();
    for (D3D8DeviceChild* child : children) child->Detach();
    mPipeline.Release();
    if (mConstantBuffer) glDeleteBuffers(1, &mConstantBuffer);
    DeleteFramebuffers();
    if (mVertexArray) glDeleteVertexArrays(1, &mVertexArray);
    mOwnedContext.reset();
    mD3D->Release();
}

uint32_t D3D8Device::Release() {
    const uint32_t n = --mRefs;
    if (n == 0) delete this;
    return n;
}

// A null child is not ours, so in the setters a failed dynamic_cast is refused by the same test as
// a resource of another device. The setters let a null argument through beforehand, because there
// it means unbind.
bool D3D8Device::IsOurs(const D3D8DeviceChild* child) const {
    return child && child->OwnerDevice() == this;
}

bool D3D8Device::MakeCurrent() { return mContext && mContext->MakeCurrent(); }

// Builds the back framebuffer, with depth and stencil when asked for, and the front one, clears
// both and wraps the back buffer in a surface. Sizes come from mParams, so Reset must store the
// new parameters before it calls this, and must have deleted the old objects.
bool D3D8Device::MakeFramebuffers() {
    const GLsizei w = GLsizei(mParams.BackBufferWidth), h = GLsizei(mParams.BackBufferHeight);
    auto colorTexture = [&](GLuint& texture) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // No texels are given, so the contents are undefined until the clears further down.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    };
    colorTexture(mBackColor);
    glGenFramebuffers(1, &mBackFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mBackFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mBackColor, 0);
    if (mParams.EnableAutoDepthStencil) {
        glGenRenderbuffers(1, &mBackDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, mBackDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  mBackDepth);
    }
    // The check looks at the framebuffer bound now, so it has to come before the front one is
    // bound.
    const bool backOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    colorTexture(mFrontColor);
    glGenFramebuffers(1, &mFrontFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mFrontFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mFrontColor, 0);
    const bool frontOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!backOk || !frontOk) return false;
    // Both start black, the depth buffer far and the stencil zero.
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the scissor box and the write masks. On a Reset, earlier draws may have left
    // them narrowed, and parts of the new buffers would stay undefined.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    // The front framebuffer is still the bound one; it has no depth or stencil, so colour is
    // enough.
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, mBackFramebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glViewport(0, 0, w, h);

    mBackBuffer = new D3D8Surface(this, D3D8Surface::Kind::BackBuffer, mParams.BackBufferWidth,
                                  mParams.BackBufferHeight, D3DFMT_X8R8G8B8);
    if (!mBackBuffer->IsComplete()) return false;
    // Full screen waits for one display refresh per swap; a windowed device does not wait.
    mContext->SetSwapInterval(mParams.Windowed ? 0 : 1);
    return true;
}

// Copes with a partly built set: GL ignores names that are 0, and zeroing them afterwards keeps a
// later call from deleting a name twice.
void D3D8Device::DeleteFramebuffers() {
    const GLuint framebuffers[] = {mBackFramebuffer, mFrontFramebuffer};
    const GLuint textures[] = {mBackColor, mFrontColor};
    glDeleteFramebuffers(2, framebuffers);
    glDeleteTextures(2, textures);
    if (mBackDepth) glDeleteRenderbuffers(1, &mBackDepth);
    mBackFramebuffer = mFrontFramebuffer = mBackColor = mFrontColor = mBackDepth = 0;
}

// Gives back the reference that each binding holds. The destructor and ResetStates both rely on
// it, so no texture, stream or index buffer stays bound across a Reset.
void D3D8Device::UnbindAll() {
    for (IDirect3DBaseTexture8*& t : mTextures) {
        if (t) t->Release();
        t = nullptr;
    }
    for (Stream& s : mStreams) {
        if (s.buffer) s.buffer->Release();
        s = {};
    }
    if (mIndices) mIndices->Release();
    mIndices = nullptr;
    mBaseVertexIndex = 0;
}

// Puts what the Set calls record back to its start values, for a new device and after each Reset
// that got its framebuffers. Vertex shaders already created stay in their map; just the current
// handle returns to 0.
void D3D8Device::ResetStates() {
    UnbindAll();
    mRenderStates.fill(0);
    for (const D3D8StateDefault& d : D3D8RenderStateDefaults())
        D3D8DefaultRenderState(d.state, mParams.EnableAutoDepthStencil != 0, mSoftwareProcessing,
                               mRenderStates[d.state]);
    for (uint32_t stage = 0; stage < kD3D8Stages; ++stage) {
        mStageStates[stage].fill(0);
        for (const D3D8StateDefault& d : D3D8StageStateDefaults())
            D3D8DefaultStageState(stage, d.state, mStageStates[stage][d.state]);
    }
    mWorld = mView = mProjection = Identity();
    mViewport = {0, 0, mParams.BackBufferWidth, mParams.BackBufferHeight, 0.0f, 1.0f};
    mConstants.fill(0.0f);
    // The end is exclusive, so this marks all 96 registers, c0 to c95.
    ConstantsChanged(0, 96);
    mVertexShader = 0;
    mInScene = false;
}

// A program polls this after a loss: DEVICELOST means wait, DEVICENOTRESET means Reset may be
// tried. That matches Reset, which turns a call away while the state is Lost.
HRESULT D3D8Device::TestCooperativeLevel() {
    switch (mLoss) {
    case D3D8DeviceLoss::Lost: return D3DERR_DEVICELOST;
    case D3D8DeviceLoss::Resettable: return D3DERR_DEVICENOTRESET;
    case D3D8DeviceLoss::None: break;
    }
    return D3D_OK;
}

uint32_t D3D8Device::GetAvailableTextureMem() { return kTextureMemory; }

// Managed resources keep their CPU copies, so there is nothing to evict.
HRESULT D3D8Device::ResourceManagerDiscardBytes(uint32_t) { return D3D_OK; }

HRESULT D3D8Device::GetDirect3D(IDirect3D8** d3d) {
    if (!d3d) return D3D8Refuse("GetDirect3D", "null argument");
    mD3D->AddRef();
    *d3d = mD3D;
    return D3D_OK;
}

HRESULT D3D8Device::GetDeviceCaps(D3DCAPS8* caps) {
    if (!caps) return D3D8Refuse("GetDeviceCaps", "null argument");
    D3D8FillCaps(*caps);
    return D3D_OK;
}

HRESULT D3D8Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
    if (!mode) return D3D8Refuse("GetDisplayMode", "null argument");
    *mode = mD3D->DesktopMode();
    return D3D_OK;
}

HRESULT D3D8Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
    if (!params) return D3D8Refuse("GetCreationParameters", "null argument");
    *params = mCreation;
    return D3D_OK;
}

// Whatever can be refused is tested before anything is changed, so a refusal leaves the old
// framebuffers in place. Once they are deleted, a failure leaves the device Resettable for another
// try. Textures and buffers are not recreated here; they lose their bindings only.
HRESULT D3D8Device::Reset(D3DPRESENT_PARAMETERS* params) {
    const char* what = "Reset";
    if (!params) return D3D8Refuse(what, "null argument");
    if (mLoss == D3D8DeviceLoss::Lost) return D3DERR_DEVICELOST;
    // The check works on a copy, which the caller gets back only when the whole Reset has
    // succeeded.
    D3DPRESENT_PARAMETERS checked = *params;
    if (const HRESULT hr = mD3D->CheckPresentParameters(checked, what); FAILED(hr)) return hr;
    // The old back buffer cannot change size under a holder's feet.
    if (mBackBuffer && mBackBuffer->RefCount() > 1)
        return D3D8Refuse(what, "the back buffer is still held");
    if (!MakeCurrent()) return D3DERR_DEVICELOST;
    if (mBackBuffer) mBackBuffer->Release();
    mBackBuffer = nullptr;
    DeleteFramebuffers();
    mParams = checked;
    if (!MakeFramebuffers()) {
        mLoss = D3D8DeviceLoss::Resettable;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    ResetStates();
    // Programmes are linked again as draws need them (the fixed-function sides cache
    // uniform locations of the old ones).
    mPipeline.Release();
    mFixedStages.clear();
    mLoss = D3D8DeviceLoss::None;
    *params = checked;
    return D3D_OK;
}

// Copies the back frame to the front framebuffer and, if the context has a window, from there to
// the window. The front copy is what GetFrontBuffer reads later, so a headless device makes it
// too. The arguments are not read: the whole frame is presented each time.
HRESULT D3D8Device::Present(const RECT*, const RECT*, void*, const void*) {
    if (mLoss != D3D8DeviceLoss::None) return D3DERR_DEVICELOST;
    if (!MakeCurrent()) return D3DERR_DEVICELOST;
    const GLint w = GLint(mParams.BackBufferWidth), h = GLint(mParams.BackBufferHeight);
    // A scissor box left enabled would clip the blits and the clear below.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mBackFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mFrontFramebuffer);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (mContext->HasWindow()) {
        int dw = 0, dh = 0;
        mContext->GetDrawableSize(dw, dh);
        // Windowed: the client area shows the whole frame. Full screen: the frame keeps
        // its aspect, centred on black.
        const Letterbox fit = mParams.Windowed ? Letterbox{0, 0, dw, dh} : FitLetterbox(w, h, dw, dh);
        // x1 and y1 are the exclusive far edges. The blit names y1 before y0 to turn the picture
        // over: in a window 480 high, y0 is 0 and y1 is 480, so row 0 of the frame lands on GL row
        // 479, the top.
        const GLint x0 = fit.x, y0 = fit.y, x1 = fit.x + fit.width, y1 = fit.y + fit.height;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mFrontFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, dw, dh);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Row 0 of the frame is its top; the window's row 0 is its bottom.
        glBlitFramebuffer(0, 0, w, h, x0, y1, x1, y0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        mContext->Swap();
    }
    // The window's framebuffer and viewport were set above, so both are put back to what drawing
    // into the back buffer expects.
    glBindFramebuffer(GL_FRAMEBUFFER, mBackFramebuffer);
    glViewport(GLint(mViewport.X), GLint(mViewport.Y), GLsizei(mViewport.Width),
               GLsizei(mViewport.Height));
    return D3D_OK;
}

HRESULT D3D8Device::GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface8** surface) {
    if (!surface || index != 0 || type != D3DBACKBUFFER_TYPE_MONO || !mBackBuffer)
        return D3D8Refuse("GetBackBuffer", "no such back buffer");
    // The caller gets a reference of its own and must release it before Reset, which refuses while
    // the count is above the device's 1.
    mBackBuffer->AddRef();
    *surface = mBackBuffer;
    return D3D_OK;
}

HRESULT D3D8Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                  uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** texture) {
    const char* what = "CreateTexture";
    if (!texture) return D3D8Refuse(what, "null argument");
    *texture = nullptr;
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize)
        return D3D8Refuse(what, "size out of range");
    const D3DFormatInfo* info = D3DFormatInfoOf(format);
    if (!info || !info->texture) return D3D8Refuse(what, "format not available for textures");
    // Any usage bit besides these two fails, so a texture cannot be asked for as a render target.
    if (usage & ~(D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING))
        return D3D8Refuse(what, "usage not available for textures");
    if (pool > D3DPOOL_SYSTEMMEM) return D3D8Refuse(what, "unknown pool");
    const uint32_t chain = D3DFullChainLevels(width, height);
    // Zero asks for the full chain down to 1×1. For 256×64 that is 9 levels, as the longer side
    // halves from 256 to 1.
    if (levels == 0) levels = chain;
    if (levels > chain) return D3D8Refuse(what, "more levels than the chain has");
    return MakeResource<D3D8Texture>(texture, this, width, height, levels, usage, format, pool);
}

HRESULT D3D8Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                       D3DPOOL pool, IDirect3DVertexBuffer8** buffer) {
    if (const HRESULT hr = CheckBuffer("CreateVertexBuffer", buffer, length, pool); FAILED(hr))
        return hr;
    return MakeResource<D3D8VertexBuffer>(buffer, this, length, usage, fvf, pool);
}

HRESULT D3D8Device::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DIndexBuffer8** buffer) {
    const char* what = "CreateIndexBuffer";
    if (const HRESULT hr = CheckBuffer(what, buffer, length, pool); FAILED(hr)) return hr;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
        return D3D8Refuse(what, "indices are INDEX16 or INDEX32");
    return MakeResource<D3D8IndexBuffer>(buffer, this, length, usage, format, pool);
}

HRESULT D3D8Device::CreateImageSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                       IDirect3DSurface8** surface) {
    const char* what = "CreateImageSurface";
    if (!surface) return D3D8Refuse(what, "null argument");
    *surface = nullptr;
    const D3DFormatInfo* info = D3DFormatInfoOf(format);
    if (!info || info->blockBytes == 0 || D3DFormatIsDepth(format) ||
        format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32)
        return D3D8Refuse(what, "format has no image");
    // This bound is wider than kMaxTextureSize: GetFrontBuffer takes a surface as large as the
    // display, which may exceed 4096.
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return D3D8Refuse(what, "size out of range");
    return MakeResource<D3D8Surface>(surface, this, D3D8Surface::Kind::Image, width, height,
                                     format);
}

// Copies the back frame into the level's CPU bytes. Rows are written packed at 4 bytes a pixel, so
// the level must hold at least width × height × 4 bytes. Both sides start with the top row, so
// nothing is turned over.
bool D3D8Device::ReadBackBuffer(D3D8Level& level) {
    if (!MakeCurrent()) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mBackFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, GLsizei(level.width), GLsizei(level.height), GL_BGRA, GL_UNSIGNED_BYTE,
                 level.bytes.data());
    return true;
}

// Writes through the colour texture, which is the back framebuffer's attachment, so the frame
// changes without a draw. The texture stays bound on the active unit afterwards.
bool D3D8Device::WriteBackBuffer(const D3D8Level& level) {
    if (!MakeCurrent()) return false;
    glBindTexture(GL_TEXTURE_2D, mBackColor);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(level.width), GLsizei(level.height), GL_BGRA,
                    GL_UNSIGNED_BYTE, level.bytes.data());
    return true;
}

// Reads the last presented frame and composes a picture of the whole desktop around it in the
// caller's surface. The surface is checked first, so a wrong one is refused even while the device
// is lost.
HRESULT D3D8Device::GetFrontBuffer(IDirect3DSurface8* destination) {
    const char* what = "GetFrontBuffer";
    // A null or foreign surface becomes null here and is refused together with the wrong sizes.
    auto* target = dynamic_cast<D3D8Surface*>(destination);
    const D3DDISPLAYMODE& display = mD3D->DesktopMode();
    D3D8Level* texels = target ? target->Texels() : nullptr;
    if (!texels || texels->format != D3DFMT_A8R8G8B8 || texels->width != display.Width ||
        texels->height != display.Height)
        return D3D8Refuse(what, "the surface must be A8R8G8B8 of the display's size");
    if (texels->locked) return D3D8Refuse(what, "the surface is locked");
    if (mLoss != D3D8DeviceLoss::None) return D3DERR_DEVICELOST;
    if (!MakeCurrent()) return D3DERR_DEVICELOST;

    const uint32_t w = mParams.BackBufferWidth, h = mParams.BackBufferHeight;
    // Read into a buffer of its own, because the frame and the display may differ in size and the
    // pixels have to be placed or scaled.
    std::vector<uint32_t> frame(size_t(w) * h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFrontFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
    glBindFramebuffer(GL_FRAMEBUFFER, mBackFramebuffer);

    // The screen: black, with the frame at the window's client position, or scaled to
    // the screen with its aspect kept in full screen.
    const uint32_t sw = display.Width, sh = display.Height;
    // The pitch counts bytes, so the row is found on the byte pointer before the cast to pixels.
    auto row = [&](uint32_t y) {
        return reinterpret_cast<uint32_t*>(texels->bytes.data() + size_t(y) * texels->pitch);
    };
    for (uint32_t y = 0; y < sh; ++y) std::fill(row(y), row(y) + sw, 0xFF000000u);
    if (mParams.Windowed) {
        int cx = 0, cy = 0;
        mContext->GetClientPosition(cx, cy);
        for (uint32_t y = 0; y < h; ++y) {
            // A window may hang over the desktop's edge. With cy = -20, frame rows 0 to 19 have no
            // screen row and are skipped; the signed 64-bit sum keeps such values negative.
            const int64_t sy = int64_t(cy) + y;
            if (sy < 0 || sy >= int64_t(sh)) continue;
            for (uint32_t x = 0; x < w; ++x) {
                const int64_t sx = int64_t(cx) + x;
                if (sx >= 0 && sx < int64_t(sw)) row(uint32_t(sy))[sx] = frame[size_t(y) * w + x] | 0xFF000000u;
            }
        }
    } else {
        uint64_t dw = sw, dh = sh;
        // Compares the two aspects by cross-multiplying. For 640×480 on 1920×1080, 1920·480 =
        // 921600 exceeds 1080·640 = 691200, so the screen is the wider one: dw = 1080·640/480 =
        // 1440, dh stays 1080, and ox = (1920 - 1440)/2 = 240 leaves equal black bars.
        if (uint64_t(sw) * h > uint64_t(sh) * w) dw = uint64_t(sh) * w / h;
        else dh = uint64_t(sw) * h / w;
        const uint64_t ox = (sw - dw) / 2, oy = (sh - dh) / 2;
        for (uint64_t y = 0; y < dh; ++y) {
            // Takes the nearest frame row, rounding down. With h = 480 and dh = 1080, the last row
            // 1079 gives 479, so the index stays inside the frame; columns work the same way.
            const uint64_t fy = y * h / dh;
            for (uint64_t x = 0; x < dw; ++x)
                row(uint32_t(oy + y))[ox + x] = frame[size_t(fy * w + x * w / dw)] | 0xFF000000u;
        }
    }
    // The bytes were changed directly and not through a lock, so the surface has to be told.
    target->MarkWritten();
    return D3D_OK;
}

// Scenes are a pairing rule and nothing more: the flag makes a second BeginScene or a stray
// EndScene fail, and no GL work is done.
HRESULT D3D8Device::BeginScene() {
    if (mInScene) return D3D8Refuse("BeginScene", "already in a scene");
    mInScene = true;
    return D3D_OK;
}

HRESULT D3D8Device::EndScene() {
    if (!mInScene) return D3D8Refuse("EndScene", "not in a scene");
    mInScene = false;
    return D3D_OK;
}

HRESULT D3D8Device::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color,
                          float z, uint32_t stencil) {
    const char* what = "Clear";
    if (count > 0 && !rects) return D3D8Refuse(what, "rectangles missing");
    if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
        return D3D8Refuse(what, "unknown flags");
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !mParams.EnableAutoDepthStencil)
        return D3D8Refuse(what, "no depth-stencil buffer");
    // Written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(z >= 0.0f && z <= 1.0f)) return D3D8Refuse(what, "depth outside 0 to 1");
    // Bad arguments fail even on a lost device, whereas a valid clear on one succeeds and does
    // nothing.
    if (mLoss != D3D8DeviceLoss::None || flags == 0) return D3D_OK;
    if (!MakeCurrent()) return D3D_OK;

    glBindFramebuffer(GL_FRAMEBUFFER, mBackFramebuffer);
    // GL applies the write masks to clears and Direct3D does not, so masks left by earlier draws
    // are opened first.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The colour is ARGB from the top byte down: 0xFF804000 gives red 128/255, green 64/255, blue
    // 0 and alpha 1.
    glClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                 float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
    glClearDepth(z);
    glClearStencil(GLint(stencil & 0xFF));
    const GLbitfield bits = ((flags & D3DCLEAR_TARGET) ? GL_COLOR_BUFFER_BIT : 0) |
                            ((flags & D3DCLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0) |
                            ((flags & D3DCLEAR_STENCIL) ? GL_STENCIL_BUFFER_BIT : 0);
    // Clears reach the viewport only; the framebuffer's row 0 is the top row, so
    // Direct3D's rectangles are scissor boxes as they stand.
    const int64_t vx0 = mViewport.X, vy0 = mViewport.Y;
    const int64_t vx1 = vx0 + mViewport.Width, vy1 = vy0 + mViewport.Height;
    glEnable(GL_SCISSOR_TEST);
    const D3DRECT whole{int32_t(vx0), int32_t(vy0), int32_t(vx1), int32_t(vy1)};
    // With no rectangles the loop still runs once, for the whole viewport.
    for (uint32_t i = 0; i < std::max<uint32_t>(count, 1); ++i) {
        const D3DRECT& r = count ? rects[i] : whole;
        // Cuts the rectangle to the viewport: one from x 50 to 200 in a viewport from 100 to 300
        // clears 100 to 200. An empty overlap is skipped, because a negative width or height is an
        // error for glScissor.
        const int64_t x0 = std::max<int64_t>(r.x1, vx0), y0 = std::max<int64_t>(r.y1, vy0);
        const int64_t x1 = std::min<int64_t>(r.x2, vx1), y1 = std::min<int64_t>(r.y2, vy1);
        if (x0 >= x1 || y0 >= y1) continue;
        glScissor(GLint(x0), GLint(y0), GLsizei(x1 - x0), GLsizei(y1 - y0));
        glClear(bits);
    }
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

HRESULT D3D8Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3D8Refuse("SetTransform", "null matrix");
    // Three transforms are kept; texture matrices and further world matrices are refused.
    switch (state) {
    case D3DTS_WORLD: mWorld = *matrix; return D3D_OK;
    case D3DTS_VIEW: mView = *matrix; return D3D_OK;
    case D3DTS_PROJECTION: mProjection = *matrix; return D3D_OK;
    default: return D3D8Refuse("SetTransform", "unknown transform");
    }
}

HRESULT D3D8Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return D3D8Refuse("GetTransform", "null matrix");
    switch (state) {
    case D3DTS_WORLD: *matrix = mWorld; return D3D_OK;
    case D3DTS_VIEW: *matrix = mView; return D3D_OK;
    case D3DTS_PROJECTION: *matrix = mProjection; return D3D_OK;
    default: return D3D8Refuse("GetTransform", "unknown transform");
    }
}

HRESULT D3D8Device::SetViewport(const D3DVIEWPORT8* viewport) {
    const char* what = "SetViewport";
    if (!viewport) return D3D8Refuse(what, "null viewport");
    const D3DVIEWPORT8& v = *viewport;
    // The sums are 64-bit because X and Width are each 32 bits: 0xFFFFFFF0 + 32 would otherwise
    // wrap to 16 and seem to fit.
    if (v.Width == 0 || v.Height == 0 ||
        uint64_t(v.X) + v.Width > mParams.BackBufferWidth ||
        uint64_t(v.Y) + v.Height > mParams.BackBufferHeight)
        return D3D8Refuse(what, "the viewport lies outside the back buffer");
    if (!(v.MinZ >= 0.0f && v.MinZ <= 1.0f && v.MaxZ >= 0.0f && v.MaxZ <= 1.0f))
        return D3D8Refuse(what, "depth range outside 0 to 1");
    // Stored whether or not the context can be made current; Present sets GL's viewport from this
    // copy again.
    mViewport = v;
    if (MakeCurrent())
        glViewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
    return D3D_OK;
}

HRESULT D3D8Device::GetViewport(D3DVIEWPORT8* viewport) {
    if (!viewport) return D3D8Refuse("GetViewport", "null viewport");
    *viewport = mViewport;
    return D3D_OK;
}

// Records the value and leaves GL alone. The value itself is not judged, just the state number,
// which must be below 256 before it may index the table.
HRESULT D3D8Device::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    if (state >= 256 || !KnownRenderStates()[state])
        return D3D8Refuse("SetRenderState", "unknown render state");
    mRenderStates[state] = value;
    return D3D_OK;
}

HRESULT D3D8Device::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) {
    if (!value || state >= 256 || !KnownRenderStates()[state])
        return D3D8Refuse("GetRenderState", "unknown render state");
    *value = mRenderStates[state];
    return D3D_OK;
}

HRESULT D3D8Device::GetTexture(uint32_t stage, IDirect3DBaseTexture8** texture) {
    if (!texture || stage >= kD3D8Stages) return D3D8Refuse("GetTexture", "no such stage");
    *texture = mTextures[stage];
    // The caller receives a reference and has to release it; an empty stage gives null and no
    // reference.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT D3D8Device::SetTexture(uint32_t stage, IDirect3DBaseTexture8* texture) {
    if (stage >= kD3D8Stages) return D3D8Refuse("SetTexture", "no such stage");
    if (texture && !IsOurs(dynamic_cast<D3D8Texture*>(texture)))
        return D3D8Refuse("SetTexture", "not a texture of this device");
    // The new reference comes before the old one is dropped. If the same texture is set again and
    // the binding holds its last reference, the other order would destroy it.
    if (texture) texture->AddRef();
    if (mTextures[stage]) mTextures[stage]->Release();
    mTextures[stage] = texture;
    return D3D_OK;
}

HRESULT D3D8Device::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                         uint32_t* value) {
    if (!value || stage >= kD3D8Stages || !KnownStageState(type))
        return D3D8Refuse("GetTextureStageState", "no such stage or state");
    *value = mStageStates[stage][type];
    return D3D_OK;
}

HRESULT D3D8Device::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                         uint32_t value) {
    if (stage >= kD3D8Stages || !KnownStageState(type))
        return D3D8Refuse("SetTextureStageState", "no such stage or state");
    mStageStates[stage][type] = value;
    return D3D_OK;
}

// Copies and parses the declaration, decodes the function if there is one, then stores the result
// under a new handle. The shader stays a local until the last check has passed, so a refused call
// leaves the device as it was. The tokens are copied, so the caller need not keep its arrays.
HRESULT D3D8Device::CreateVertexShader(const uint32_t* declaration, const uint32_t* function,
                                       uint32_t* handle, uint32_t usage) {
    const char* what = "CreateVertexShader";
    if (!declaration || !handle) return D3D8Refuse(what, "null argument");
    VertexShader shader;
    shader.usage = usage;
    if (!CopyTokens(declaration, 0xFFFFFFFFu, false, kMaxDeclarationTokens, shader.declaration))
        return D3D8Refuse(what, "the declaration has no end");
    std::string why;
    std::vector<VsInstruction> code;
    if (!D3D8ParseDeclaration(shader.declaration, shader.inputs, why)) return D3D8Refuse(what, why.c_str());
    if (function) {
        if (function[0] != D3DVS_VERSION(1, 1))
            return D3D8Refuse(what, "not a vs.1.1 programme");
        if (!CopyTokens(function, kVsEndToken, true, kMaxFunctionTokens, shader.function))
            return D3D8Refuse(what, "the programme has no end");
        if (!VsDecode(shader.function, code, why)) return D3D8Refuse(what, why.c_str());
    }
    // Odd handles: fixed-function vertex formats are even.
    const uint32_t made = (mNextShader++ << 1) | 1u;
    // A counter of 5 makes handle 11. Without a function there is no code and no stage, and the
    // handle stands for a declaration alone. The stage is built before the move below, since it
    // reads the shader's inputs.
    if (!code.empty())
        shader.stage = std::make_unique<D3D8ProgramVertexStage>(
            made, D3D8VertexProgramSource(code, shader.inputs), shader.inputs);
    mVertexShaders.emplace(made, std::move(shader));
    *handle = made;
    return D3D_OK;
}

HRESULT D3D8Device::SetVertexShader(uint32_t handle) {
    // An even handle, 0 included, is taken as a vertex format and stored without a lookup; an odd
    // one must be in the map.
    if ((handle & 1u) && !mVertexShaders.count(handle))
        return D3D8Refuse("SetVertexShader", "no such vertex shader");
    mVertexShader = handle;
    return D3D_OK;
}

HRESULT D3D8Device::GetVertexShader(uint32_t* handle) {
    if (!handle) return D3D8Refuse("GetVertexShader", "null argument");
    *handle = mVertexShader;
    return D3D_OK;
}

HRESULT D3D8Device::DeleteVertexShader(uint32_t handle) {
    // Vertex formats are even and never in the map, so an attempt to delete one is refused here.
    if (!mVertexShaders.erase(handle))
        return D3D8Refuse("DeleteVertexShader", "no such vertex shader");
    // Otherwise the device would go on naming a shader that no longer exists.
    if (mVertexShader == handle) mVertexShader = 0;
    return D3D_OK;
}

HRESULT D3D8Device::SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) {
    // Registers 94 and 95 end at 96 and pass; two from 95 do not. The 64-bit sum keeps a huge
    // register number from wrapping into range.
    if (!data || uint64_t(reg) + count > 96)
        return D3D8Refuse("SetVertexShaderConstant", "registers outside c0-c95");
    // A register is four floats, so c10 starts at float 40.
    std::memcpy(mConstants.data() + size_t(reg) * 4, data, size_t(count) * 4 * sizeof(float));
    // A count of 0 is allowed and changes nothing, so no empty range is reported.
    if (count) ConstantsChanged(reg, reg + count);
    return D3D_OK;
}

HRESULT D3D8Device::GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) {
    if (!data || uint64_t(reg) + count > 96)
        return D3D8Refuse("GetVertexShaderConstant", "registers outside c0-c95");
    std::memcpy(data, mConstants.data() + size_t(reg) * 4, size_t(count) * 4 * sizeof(float));
    return D3D_OK;
}

HRESULT D3D8Device::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer8* buffer,
                                    uint32_t stride) {
    if (stream >= mStreams.size()) return D3D8Refuse("SetStreamSource", "no such stream");
    if (buffer && !IsOurs(dynamic_cast<D3D8VertexBuffer*>(buffer)))
        return D3D8Refuse("SetStreamSource", "not a vertex buffer of this device");
    // Taken before the old buffer's release, for the same reason as in SetTexture.
    if (buffer) buffer->AddRef();
    if (mStreams[stream].buffer) mStreams[stream].buffer->Release();
    // An unbound stream gets stride 0 whatever the caller passed, the same state that UnbindAll
    // leaves.
    mStreams[stream] = {buffer, buffer ? stride : 0};
    return D3D_OK;
}

HRESULT D3D8Device::GetStreamSource(uint32_t stream, IDirect3DVertexBuffer8** buffer,
                                    uint32_t* stride) {
    if (!buffer || !stride || stream >= mStreams.size())
        return D3D8Refuse("GetStreamSource", "no such stream");
    *buffer = mStreams[stream].buffer;
    *stride = mStreams[stream].stride;
    if (*buffer) (*buffer)->AddRef();
    return D3D_OK;
}

HRESULT D3D8Device::SetIndices(IDirect3DIndexBuffer8* buffer, uint32_t baseVertexIndex) {
    if (buffer && !IsOurs(dynamic_cast<D3D8IndexBuffer*>(buffer)))
        return D3D8Refuse("SetIndices", "not an index buffer of this device");
    if (buffer) buffer->AddRef();
    if (mIndices) mIndices->Release();
    mIndices = buffer;
    // The base is recorded along with the buffer, even when the buffer is null, and GetIndices
    // returns the two together.
    mBaseVertexIndex = baseVertexIndex;
    return D3D_OK;
}

HRESULT D3D8Device::GetIndices(IDirect3DIndexBuffer8** buffer, uint32_t* baseVertexIndex) {
    if (!buffer || !baseVertexIndex) return D3D8Refuse("GetIndices", "null argument");
    *buffer = mIndices;
    *baseVertexIndex = mBaseVertexIndex;
    if (mIndices) mIndices->AddRef();
    return D3D_OK;
}

// The caps say pixel shader version 0: only "no pixel shader" exists.
HRESULT D3D8Device::CreatePixelShader(const uint32_t*, uint32_t* handle) {
    // The handle is zeroed although the call fails: a caller that ignores the result then holds
    // the one value SetPixelShader accepts.
    if (handle) *handle = 0;
    return D3D8Refuse("CreatePixelShader", "pixel shaders are not available");
}

HRESULT D3D8Device::SetPixelShader(uint32_t handle) {
    if (handle != 0) return D3D8Refuse("SetPixelShader", "no such pixel shader");
    return D3D_OK;
}

HRESULT D3D8Device::GetPixelShader(uint32_t* handle) {
    if (!handle) return D3D8Refuse("GetPixelShader", "null argument");
    *handle = 0;
    return D3D_OK;
}

HRESULT D3D8Device::DeletePixelShader(uint32_t) {
    // No pixel shader handle is ever given out, so there is none to delete, and 0 is refused too.
    return D3D8Refuse("DeletePixelShader", "no such pixel shader");
}
