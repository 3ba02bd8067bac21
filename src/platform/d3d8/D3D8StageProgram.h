#pragma once
// The texture stages as a GLSL fragment programme. A key holds what changes the
// programme's code (each enabled stage's operations, arguments, coordinate set, whether
// a texture is bound, the alpha function); the values that only change numbers (alpha
// reference, bump matrices, luminance scale and offset, texture factor) are uniforms.
#include "platform/d3d8/D3D8Types.h"

#include <array>
#include <compare>
#include <cstdint>
#include <string>

struct D3D8StageKey {
    struct Stage {
        uint32_t colorOp = 0, colorArg1 = 0, colorArg2 = 0;
        uint32_t alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
        uint32_t texCoord = 0;   // the vertex's coordinate set, 0-3
        uint32_t textured = 0;   // a texture is bound
        auto operator<=>(const Stage&) const = default;
    };
    std::array<Stage, 4> stages{};
    uint32_t count = 0;                 // stages before the first colour DISABLE
    uint32_t alphaFunc = D3DCMP_ALWAYS; // ALWAYS when the alpha test is off

    auto operator<=>(const D3D8StageKey&) const = default;
};

// `states[stage][type]` as the device stores them; `textured[stage]` says a texture is
// bound there.
D3D8StageKey D3D8MakeStageKey(const std::array<std::array<uint32_t, 32>, 4>& states,
                              const std::array<bool, 4>& textured, bool alphaTest,
                              uint32_t alphaFunc);

// The fragment programme of a key. It reads vDiffuse, vSpecular and vTex0-3 and has the
// uniforms uTex0-3 (samplers on units 0-3), uBump0-3 (M00, M01, M10, M11), uLum0-3
// (scale, offset), uFactor (the texture factor) and uAlphaRef (0-255).
std::string D3D8FragmentSource(const D3D8StageKey& key);

// True for the operations and arguments the programmes build; the others are reported
// and act as passing the current colour on (operations) or as CURRENT (arguments).
bool D3D8StageOperationBuilt(uint32_t op);
bool D3D8StageArgumentBuilt(uint32_t arg);
