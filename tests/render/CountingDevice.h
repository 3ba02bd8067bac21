/*
 * Records calls for the render tests at two levels. Device creation goes through CountingDirect3D,
 * which stores the requested parameters, asks its inner object for a real device and hands back a
 * CountingDevice around it. Each HRESULT call on that device is noted in a log and a per-name
 * counter before it is passed on, so the log keeps the order of calls even when the inner device
 * fails. Both classes count their own references, and release the inner object and delete
 * themselves when the count reaches zero.
 */
#pragma once
// Stand-ins of the device interfaces that count and record the calls made through
// them: a CountingDevice forwards to a device of ours when it has one (so pixels are
// real) and otherwise answers D3D_OK; a CountingDirect3D wraps our Direct3D, can say
// yes to chosen multisample counts (and then creates the device without them, since
// ours has none), and wraps every device it creates.
#include "platform/d3d8/D3D8Interfaces.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class CountingDevice final : public IDirect3DDevice8 {
public:
    // Takes over the caller's reference to inner without adding one; Release gives it back at
    // zero. A null inner is allowed.
    explicit CountingDevice(IDirect3DDevice8* inner) : mInner(inner) {}

    // One entry per noted call in call order: the bare name, or the name, a space and a detail, as
    // in "SetTransform 2".
    std::vector<std::string> log;
    // Keyed by the bare method name, so calls that differ only in their detail add up under one
    // key.
    std::map<std::string, int> counts;
    // The last DrawPrimitiveUP: its type, primitive count and vertex bytes.
    D3DPRIMITIVETYPE lastUpType = D3DPRIMITIVETYPE(0);
    // Counts primitives, not vertices: a fan of 32 triangles gives 32 here and 34 vertices in
    // lastUpVertices.
    uint32_t lastUpCount = 0;
    // A copy, because the caller's memory need not outlive the draw call.
    std::vector<uint8_t> lastUpVertices;
    // Answers of TestCooperativeLevel and Present replacing the inner device's.
    HRESULT forcedLevel = 1;
    // For both forced answers 1 means "ask the inner device". Any other value is returned as it
    // is, so D3D_OK, which is 0, can be forced too.
    HRESULT forcedPresent = 1;
    // Uses find rather than operator[], which would insert a zero entry and could not be used in a
    // const method.
    int Count(const std::string& what) const {
        auto it = counts.find(what);
        return it == counts.end() ? 0 : it->second;
    }
    // Forgets only the log and the counts. The last* values and the forced answers stay as they
    // were.
    void ClearLog() {
        log.clear();
        counts.clear();
    }
    // Lets a test act on the wrapped device directly, for example to set its loss state. No
    // reference is added for the caller.
    IDirect3DDevice8* Inner() const { return mInner; }

    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override {
        // Copied to a local because mRefs no longer exists after delete this.
        const uint32_t n = --mRefs;
        if (n == 0) {
            if (mInner) mInner->Release();
            delete this;
        }
        return n;
    }

// Expands to two statements, the second a return, so it must come last in a braced method body.
// Without an inner device the call expression is never evaluated: output parameters stay unwritten
// unless the method fills them first.
#define VQ_FORWARD(name, record, call) \
    Note(#name, record);               \
    return mInner ? mInner->call : D3D_OK;

    HRESULT TestCooperativeLevel() override {
        // Noted before the forced answer is looked at, so a forced call is counted as well.
        Note("TestCooperativeLevel", "");
        if (forcedLevel != 1) return forcedLevel;
        return mInner ? mInner->TestCooperativeLevel() : D3D_OK;
    }
    // Returns a size instead of an HRESULT and leaves no trace in the log or the counts.
    uint32_t GetAvailableTextureMem() override { return mInner ? mInner->GetAvailableTextureMem() : 0; }
    HRESULT ResourceManagerDiscardBytes(uint32_t b) override {
        VQ_FORWARD(ResourceManagerDiscardBytes, "", ResourceManagerDiscardBytes(b))
    }
    HRESULT GetDirect3D(IDirect3D8** d) override { VQ_FORWARD(GetDirect3D, "", GetDirect3D(d)) }
    HRESULT GetDeviceCaps(D3DCAPS8* c) override { VQ_FORWARD(GetDeviceCaps, "", GetDeviceCaps(c)) }
    HRESULT GetDisplayMode(D3DDISPLAYMODE* m) override { VQ_FORWARD(GetDisplayMode, "", GetDisplayMode(m)) }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) override {
        VQ_FORWARD(GetCreationParameters, "", GetCreationParameters(p))
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* p) override {
        // Keeps the parameters as the caller asked for them, multisample type included, whether or
        // not the reset succeeds.
        lastReset = *p;
        // The multisample type is cleared in a copy, so the caller's structure is not changed by
        // it. The inner device has no multisampling and gets D3DMULTISAMPLE_NONE.
        D3DPRESENT_PARAMETERS inner = *p;
        inner.MultiSampleType = D3DMULTISAMPLE_NONE;
        VQ_FORWARD(Reset, std::to_string(p->Windowed), Reset(&inner))
    }
    HRESULT Present(const RECT* s, const RECT* d, void* w, const void* r) override {
        Note("Present", "");
        // With a forced answer the inner device presents nothing, though the call is still
        // counted.
        if (forcedPresent != 1) return forcedPresent;
        return mInner ? mInner->Present(s, d, w, r) : D3D_OK;
    }
    HRESULT GetBackBuffer(uint32_t i, D3DBACKBUFFER_TYPE t, IDirect3DSurface8** s) override {
        // D3D_OK is answered without an inner device, so the pointer has to be set here or the
        // caller would read an unset one.
        if (!mInner && s) *s = nullptr;
        VQ_FORWARD(GetBackBuffer, "", GetBackBuffer(i, t, s))
    }
    HRESULT CreateTexture(uint32_t w, uint32_t h, uint32_t l, uint32_t u, D3DFORMAT f, D3DPOOL p,
                          IDirect3DTexture8** t) override {
        VQ_FORWARD(CreateTexture, "", CreateTexture(w, h, l, u, f, p, t))
    }
    HRESULT CreateVertexBuffer(uint32_t l, uint32_t u, uint32_t f, D3DPOOL p, IDirect3DVertexBuffer8** b) override {
        VQ_FORWARD(CreateVertexBuffer, "", CreateVertexBuffer(l, u, f, p, b))
    }
    HRESULT CreateIndexBuffer(uint32_t l, uint32_t u, D3DFORMAT f, D3DPOOL p, IDirect3DIndexBuffer8** b) override {
        VQ_FORWARD(CreateIndexBuffer, "", CreateIndexBuffer(l, u, f, p, b))
    }
    HRESULT CreateImageSurface(uint32_t w, uint32_t h, D3DFORMAT f, IDirect3DSurface8** s) override {
        VQ_FORWARD(CreateImageSurface, "", CreateImageSurface(w, h, f, s))
    }
    HRESULT GetFrontBuffer(IDirect3DSurface8* s) override { VQ_FORWARD(GetFrontBuffer, "", GetFrontBuffer(s)) }
    HRESULT BeginScene() override { VQ_FORWARD(BeginScene, "", BeginScene()) }
    HRESULT EndScene() override { VQ_FORWARD(EndScene, "", EndScene()) }
    HRESULT Clear(uint32_t n, const D3DRECT* r, uint32_t f, D3DCOLOR c, float z, uint32_t s) override {
        // Kept for every call, also when the flags leave the colour target alone.
        lastClearColor = c;
        // Only the target bit is looked at: flags with it log "Clear target+z", all others "Clear
        // z".
        VQ_FORWARD(Clear, (f & D3DCLEAR_TARGET) ? "target+z" : "z", Clear(n, r, f, c, z, s))
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) override {
        VQ_FORWARD(SetTransform, std::to_string(t), SetTransform(t, m))
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) override {
        VQ_FORWARD(GetTransform, "", GetTransform(t, m))
    }
    HRESULT SetViewport(const D3DVIEWPORT8* v) override { VQ_FORWARD(SetViewport, "", SetViewport(v)) }
    HRESULT GetViewport(D3DVIEWPORT8* v) override { VQ_FORWARD(GetViewport, "", GetViewport(v)) }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, uint32_t v) override {
        // Logs number=value, so setting state 153 to 1 reads "SetRenderState 153=1". Tests search
        // for these exact strings.
        VQ_FORWARD(SetRenderState, std::to_string(s) + "=" + std::to_string(v), SetRenderState(s, v))
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE s, uint32_t* v) override {
        // Without an inner device every state reads as 0; values set earlier are not remembered.
        if (!mInner && v) *v = 0;
        VQ_FORWARD(GetRenderState, std::to_string(s), GetRenderState(s, v))
    }
    HRESULT GetTexture(uint32_t s, IDirect3DBaseTexture8** t) override { VQ_FORWARD(GetTexture, "", GetTexture(s, t)) }
    HRESULT SetTexture(uint32_t s, IDirect3DBaseTexture8* t) override {
        // Tells only whether a texture was bound or removed, as in "SetTexture 0=null", not which
        // texture it was.
        VQ_FORWARD(SetTexture, std::to_string(s) + (t ? "=texture" : "=null"), SetTexture(s, t))
    }
    HRESULT GetTextureStageState(uint32_t s, D3DTEXTURESTAGESTATETYPE t, uint32_t* v) override {
        VQ_FORWARD(GetTextureStageState, "", GetTextureStageState(s, t, v))
    }
    HRESULT SetTextureStageState(uint32_t s, D3DTEXTURESTAGESTATETYPE t, uint32_t v) override {
        // Logs stage:type=value, so stage 0, type 1, value 4 reads "SetTextureStageState 0:1=4".
        VQ_FORWARD(SetTextureStageState, std::to_string(s) + ":" + std::to_string(t) + "=" + std::to_string(v),
                   SetTextureStageState(s, t, v))
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE t, uint32_t s, uint32_t n) override {
        VQ_FORWARD(DrawPrimitive, "", DrawPrimitive(t, s, n))
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, uint32_t m, uint32_t v, uint32_t s, uint32_t n) override {
        VQ_FORWARD(DrawIndexedPrimitive,
                   std::to_string(t) + " " + std::to_string(m) + " " + std::to_string(v) + " " + std::to_string(s) +
                       " " + std::to_string(n),
                   DrawIndexedPrimitive(t, m, v, s, n))
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE t, uint32_t n, const void* d, uint32_t s) override {
        lastUpType = t;
        lastUpCount = n;
        // The call passes primitives, the copy needs vertices: 12 listed triangles use 36, a strip
        // of 3 lines uses 4. The last case is for triangle strips and fans, where 32 triangles use
        // 34. Widening to size_t first keeps the products from wrapping at 32 bits.
        const size_t vertices = t == D3DPT_LINELIST       ? 2 * size_t(n)
                                : t == D3DPT_TRIANGLELIST ? 3 * size_t(n)
                                : t == D3DPT_LINESTRIP    ? size_t(n) + 1
                                : t == D3DPT_POINTLIST    ? size_t(n)
                                                          : size_t(n) + 2;
        const auto* bytes = static_cast<const uint8_t*>(d);
        // s is the vertex stride in bytes. Null data gives an empty range and so clears the copy
        // of the draw before.
        lastUpVertices.assign(bytes, bytes + (d ? vertices * s : 0));
        VQ_FORWARD(DrawPrimitiveUP, "", DrawPrimitiveUP(t, n, d, s))
    }
    HRESULT CreateVertexShader(const uint32_t* d, const uint32_t* f, uint32_t* h, uint32_t u) override {
        // Gives callers a non-zero handle when there is no inner device to make one.
        if (!mInner && h) *h = 1;
        VQ_FORWARD(CreateVertexShader, "", CreateVertexShader(d, f, h, u))
    }
    HRESULT SetVertexShader(uint32_t h) override { VQ_FORWARD(SetVertexShader, std::to_string(h), SetVertexShader(h)) }
    HRESULT GetVertexShader(uint32_t* h) override { VQ_FORWARD(GetVertexShader, "", GetVertexShader(h)) }
    HRESULT DeleteVertexShader(uint32_t h) override { VQ_FORWARD(DeleteVertexShader, "", DeleteVertexShader(h)) }
    HRESULT SetVertexShaderConstant(uint32_t r, const void* d, uint32_t n) override {
        // Logs the first register alone, neither the values nor how many registers follow.
        VQ_FORWARD(SetVertexShaderConstant, std::to_string(r), SetVertexShaderConstant(r, d, n))
    }
    HRESULT GetVertexShaderConstant(uint32_t r, void* d, uint32_t n) override {
        VQ_FORWARD(GetVertexShaderConstant, "", GetVertexShaderConstant(r, d, n))
    }
    HRESULT SetStreamSource(uint32_t s, IDirect3DVertexBuffer8* b, uint32_t n) override {
        VQ_FORWARD(SetStreamSource, "", SetStreamSource(s, b, n))
    }
    HRESULT GetStreamSource(uint32_t s, IDirect3DVertexBuffer8** b, uint32_t* n) override {
        VQ_FORWARD(GetStreamSource, "", GetStreamSource(s, b, n))
    }
    HRESULT SetIndices(IDirect3DIndexBuffer8* b, uint32_t v) override { VQ_FORWARD(SetIndices, "", SetIndices(b, v)) }
    HRESULT GetIndices(IDirect3DIndexBuffer8** b, uint32_t* v) override { VQ_FORWARD(GetIndices, "", GetIndices(b, v)) }
    HRESULT CreatePixelShader(const uint32_t* f, uint32_t* h) override {
        VQ_FORWARD(CreatePixelShader, "", CreatePixelShader(f, h))
    }
    HRESULT SetPixelShader(uint32_t h) override { VQ_FORWARD(SetPixelShader, "", SetPixelShader(h)) }
    HRESULT GetPixelShader(uint32_t* h) override { VQ_FORWARD(GetPixelShader, "", GetPixelShader(h)) }
    HRESULT DeletePixelShader(uint32_t h) override { VQ_FORWARD(DeletePixelShader, "", DeletePixelShader(h)) }
#undef VQ_FORWARD

    // All zero until the first Reset. Creation parameters are not stored here but in
    // CountingDirect3D::created.
    D3DPRESENT_PARAMETERS lastReset{};
    D3DCOLOR lastClearColor = 0;

private:
    void Note(const char* name, const std::string& detail) {
        // operator[] starts a new name at zero, so the first call gives 1.
        ++counts[name];
        // Without a detail no trailing space is added, so a search for the bare "EndScene" matches
        // the entry.
        log.push_back(detail.empty() ? std::string(name) : std::string(name) + " " + detail);
    }

    // Owned through one reference; null when the device only records.
    IDirect3DDevice8* mInner;
    // Starts at one, the reference held by whoever created the wrapper.
    uint32_t mRefs = 1;
};

// Unlike CountingDevice it needs a non-null inner object, since its methods use it unchecked.
// Adapter queries pass straight through unrecorded; only device creation leaves a record.
class CountingDirect3D final : public IDirect3D8 {
public:
    explicit CountingDirect3D(IDirect3D8* inner) : mInner(inner) {}

    // Sample counts CheckDeviceMultiSampleType accepts (none: the inner's answer).
    std::set<uint32_t> acceptedSamples;
    // One entry per CreateDevice call, failed ones included, holding the multisample type as
    // requested.
    std::vector<D3DPRESENT_PARAMETERS> created;
    // Grows together with created, so the same index in both belongs to the same call.
    std::vector<uint32_t> behaviours;
    // Not owned: the reference belongs to the caller of CreateDevice, and the pointer is good only
    // while that device lives.
    CountingDevice* lastDevice = nullptr;
    // Makes CreateDevice fail after recording the request, without asking the inner object.
    bool failCreate = false;

    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override {
        const uint32_t n = --mRefs;
        if (n == 0) {
            mInner->Release();
            delete this;
        }
        return n;
    }
    uint32_t GetAdapterCount() override { return mInner->GetAdapterCount(); }
    uint32_t GetAdapterModeCount(uint32_t a) override { return mInner->GetAdapterModeCount(a); }
    HRESULT EnumAdapterModes(uint32_t a, uint32_t m, D3DDISPLAYMODE* o) override {
        return mInner->EnumAdapterModes(a, m, o);
    }
    HRESULT GetAdapterDisplayMode(uint32_t a, D3DDISPLAYMODE* o) override { return mInner->GetAdapterDisplayMode(a, o); }
    HRESULT CheckDeviceType(uint32_t a, D3DDEVTYPE t, D3DFORMAT d, D3DFORMAT b, int w) override {
        return mInner->CheckDeviceType(a, t, d, b, w);
    }
    HRESULT CheckDeviceFormat(uint32_t a, D3DDEVTYPE t, D3DFORMAT af, uint32_t u, D3DRESOURCETYPE r,
                              D3DFORMAT c) override {
        return mInner->CheckDeviceFormat(a, t, af, u, r, c);
    }
    HRESULT CheckDeviceMultiSampleType(uint32_t a, D3DDEVTYPE t, D3DFORMAT f, int w, D3DMULTISAMPLE_TYPE m) override {
        // A non-empty set decides alone, whatever the format or windowed flag. With {2, 4}, type 4
        // is accepted and 8 is refused; 0 is refused too unless listed.
        if (!acceptedSamples.empty()) return acceptedSamples.count(uint32_t(m)) ? D3D_OK : D3DERR_NOTAVAILABLE;
        return mInner->CheckDeviceMultiSampleType(a, t, f, w, m);
    }
    HRESULT CheckDepthStencilMatch(uint32_t a, D3DDEVTYPE t, D3DFORMAT af, D3DFORMAT r, D3DFORMAT d) override {
        return mInner->CheckDepthStencilMatch(a, t, af, r, d);
    }
    HRESULT GetDeviceCaps(uint32_t a, D3DDEVTYPE t, D3DCAPS8* c) override { return mInner->GetDeviceCaps(a, t, c); }
    HRESULT CreateDevice(uint32_t a, D3DDEVTYPE t, void* w, uint32_t b, D3DPRESENT_PARAMETERS* p,
                         IDirect3DDevice8** d) override {
        // Recorded ahead of both failure exits, so a test can see what was asked for even when no
        // device results.
        created.push_back(*p);
        behaviours.push_back(b);
        if (failCreate) return D3DERR_NOTAVAILABLE;
        D3DPRESENT_PARAMETERS inner = *p;
        // Types accepted through acceptedSamples may be unknown to the inner object, so the real
        // device is made without multisampling.
        inner.MultiSampleType = D3DMULTISAMPLE_NONE;
        IDirect3DDevice8* real = nullptr;
        const HRESULT hr = mInner->CreateDevice(a, t, w, b, &inner, &real);
        if (FAILED(hr)) return hr;
        // The wrapper takes over the one reference that creation returned in real, and the caller
        // receives the wrapper's own first reference.
        lastDevice = new CountingDevice(real);
        *d = lastDevice;
        return hr;
    }

private:
    IDirect3D8* mInner;
    uint32_t mRefs = 1;
};
