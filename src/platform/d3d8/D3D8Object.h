#pragma once
// The process's Direct3D: one adapter with one fixed caps record, so that engine
// choices and written files never depend on the machine; the display modes are the
// desktop's plus the common sizes up to it (800×600 always), all X8R8G8B8.
#include "platform/d3d8/D3D8Interfaces.h"

#include <vector>

class D3D8Object final : public IDirect3D8 {
public:
    D3D8Object();

    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override;
    uint32_t GetAdapterCount() override { return 1; }
    uint32_t GetAdapterModeCount(uint32_t adapter) override;
    HRESULT EnumAdapterModes(uint32_t adapter, uint32_t mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out) override;
    HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, int windowed) override;
    HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                              uint32_t usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type,
                                       D3DFORMAT surfaceFormat, int windowed,
                                       D3DMULTISAMPLE_TYPE multiSample) override;
    HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focusWindow,
                         uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice8** device) override;

    const D3DDISPLAYMODE& DesktopMode() const { return mDesktop; }
    // Checks present parameters for CreateDevice and Reset; fills defaults
    // (back-buffer count 1, format of the display when windowed and unknown).
    HRESULT CheckPresentParameters(D3DPRESENT_PARAMETERS& params, const char* what) const;

private:
    ~D3D8Object() = default;
    uint32_t mRefs = 1;
    D3DDISPLAYMODE mDesktop{};
    std::vector<D3DDISPLAYMODE> mModes;
};

// The one caps record (smaller under D3D8SetReducedCaps).
void D3D8FillCaps(D3DCAPS8& caps);
