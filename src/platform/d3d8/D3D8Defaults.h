#pragma once
// The device's state as created and after every Reset: one table of render states and
// one of texture-stage states, with the values a new Direct3D 8 device has.
#include "platform/d3d8/D3D8Types.h"

#include <span>

struct D3D8StateDefault {
    uint32_t state;
    uint32_t value;
};

// Every render state the device knows, with its default. ZENABLE follows the
// automatic depth buffer and SOFTWAREVERTEXPROCESSING the creation flags:
// D3D8DefaultRenderState gives those.
std::span<const D3D8StateDefault> D3D8RenderStateDefaults();
// False for a number that is no render state.
bool D3D8DefaultRenderState(uint32_t state, bool autoDepthStencil, bool softwareProcessing,
                            uint32_t& value);

// Stages the device has (0-3).
inline constexpr uint32_t kD3D8Stages = 4;
// Every texture-stage state type, with its default at stage 0.
std::span<const D3D8StateDefault> D3D8StageStateDefaults();
// False for a type that is none or a stage outside 0-3.
bool D3D8DefaultStageState(uint32_t stage, uint32_t type, uint32_t& value);
