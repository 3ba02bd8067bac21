/*
 * Holds the start values of the render and texture-stage states in two constant tables, and
 * answers lookups by a linear search. The tables carry plain values; the two lookup functions
 * replace those that depend on the device or the stage, so a caller that walks a span sees them
 * unadjusted. A state missing from its table counts as unknown, which makes the tables the list of
 * known states too.
 */
#include "platform/d3d8/D3D8Defaults.h"

#include <array>

namespace {

// State values are 32-bit words, and those that mean a float carry its bit pattern. Writing the
// integer 1 for such a state would mean a tiny number near zero, not 1.0.
constexpr uint32_t kOne = 0x3F800000u;         // 1.0f
constexpr uint32_t kSixtyFour = 0x42800000u;   // 64.0f

// The size must match the number of entries. With fewer, the rest would be zero pairs and state 0
// would look known; with more, it does not compile.
constexpr std::array<D3D8StateDefault, 76> kRenderStates = {{
    {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_LINEPATTERN, 0},
    {D3DRS_ZWRITEENABLE, 1},
    {D3DRS_ALPHATESTENABLE, 0},
    {D3DRS_LASTPIXEL, 1},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, 0},
    {D3DRS_ALPHABLENDENABLE, 0},
    {D3DRS_FOGENABLE, 0},
    {D3DRS_SPECULARENABLE, 0},
    {D3DRS_ZVISIBLE, 0},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, 0},
    {D3DRS_FOGEND, kOne},
    {D3DRS_FOGDENSITY, kOne},
    {D3DRS_EDGEANTIALIAS, 0},
    {D3DRS_ZBIAS, 0},
    {D3DRS_RANGEFOGENABLE, 0},
    {D3DRS_STENCILENABLE, 0},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP1, 0},
    {D3DRS_WRAP2, 0},
    {D3DRS_WRAP3, 0},
    {D3DRS_WRAP4, 0},
    {D3DRS_WRAP5, 0},
    {D3DRS_WRAP6, 0},
    {D3DRS_WRAP7, 0},
    {D3DRS_CLIPPING, 1},
    {D3DRS_LIGHTING, 1},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_COLORVERTEX, 1},
    {D3DRS_LOCALVIEWER, 1},
    {D3DRS_NORMALIZENORMALS, 0},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, 0},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_SOFTWAREVERTEXPROCESSING, 0},
    {D3DRS_POINTSIZE, kOne},
    {D3DRS_POINTSIZE_MIN, 0},
    {D3DRS_POINTSPRITEENABLE, 0},
    {D3DRS_POINTSCALEENABLE, 0},
    {D3DRS_POINTSCALE_A, kOne},
    {D3DRS_POINTSCALE_B, 0},
    {D3DRS_POINTSCALE_C, 0},
    {D3DRS_MULTISAMPLEANTIALIAS, 1},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {D3DRS_PATCHEDGESTYLE, 0},
    {D3DRS_PATCHSEGMENTS, kOne},
    {D3DRS_DEBUGMONITORTOKEN, 0},
    {D3DRS_POINTSIZE_MAX, kSixtyFour},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, 0},
    {D3DRS_COLORWRITEENABLE, 0x0F},
    {D3DRS_TWEENFACTOR, 0},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONORDER, 3},   // cubic
    {D3DRS_NORMALORDER, 1},     // linear
}};

// These are stage 0's values. COLOROP, ALPHAOP and TEXCOORDINDEX differ at the later stages, where
// D3D8DefaultStageState replaces them.
constexpr std::array<D3D8StateDefault, 27> kStageStates = {{
    {D3DTSS_COLOROP, D3DTOP_MODULATE},
    {D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_CURRENT},
    {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {D3DTSS_BUMPENVMAT00, 0},
    {D3DTSS_BUMPENVMAT01, 0},
    {D3DTSS_BUMPENVMAT10, 0},
    {D3DTSS_BUMPENVMAT11, 0},
    {D3DTSS_TEXCOORDINDEX, 0},
    {D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
    {D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
    {D3DTSS_BORDERCOLOR, 0},
    {D3DTSS_MAGFILTER, D3DTEXF_POINT},
    {D3DTSS_MINFILTER, D3DTEXF_POINT},
    {D3DTSS_MIPFILTER, D3DTEXF_NONE},
    {D3DTSS_MIPMAPLODBIAS, 0},
    {D3DTSS_MAXMIPLEVEL, 0},
    {D3DTSS_MAXANISOTROPY, 1},
    {D3DTSS_BUMPENVLSCALE, 0},
    {D3DTSS_BUMPENVLOFFSET, 0},
    {D3DTSS_TEXTURETRANSFORMFLAGS, 0},
    {D3DTSS_ADDRESSW, D3DTADDRESS_WRAP},
    {D3DTSS_COLORARG0, D3DTA_CURRENT},
    {D3DTSS_ALPHAARG0, D3DTA_CURRENT},
    {D3DTSS_RESULTARG, D3DTA_CURRENT},
}};

} // namespace

// The span views constant storage, so it stays valid for as long as the program runs.
std::span<const D3D8StateDefault> D3D8RenderStateDefaults() { return kRenderStates; }

// Finds the table's value, then replaces it for the two states that depend on how the device was
// made. An unknown state leaves value untouched.
bool D3D8DefaultRenderState(uint32_t state, bool autoDepthStencil, bool softwareProcessing,
                            uint32_t& value) {
    // The first match ends the search, so a state listed twice would take its earlier entry's
    // value.
    for (const D3D8StateDefault& d : kRenderStates) {
        if (d.state != state) continue;
        value = d.value;
        // Without an automatic depth buffer there is nothing to test against, so depth testing
        // starts off.
        if (state == D3DRS_ZENABLE) value = autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
        if (state == D3DRS_SOFTWAREVERTEXPROCESSING) value = softwareProcessing ? 1 : 0;
        return true;
    }
    return false;
}

std::span<const D3D8StateDefault> D3D8StageStateDefaults() { return kStageStates; }

// For stage 2, COLOROP comes out as DISABLE and TEXCOORDINDEX as 2, while ADDRESSU keeps the
// table's WRAP. On false, value is left as it was.
bool D3D8DefaultStageState(uint32_t stage, uint32_t type, uint32_t& value) {
    if (stage >= kD3D8Stages) return false;
    for (const D3D8StateDefault& d : kStageStates) {
        if (d.state != type) continue;
        value = d.value;
        // Only the first stage draws by default; each stage reads its own coordinates.
        if (stage > 0 && (type == D3DTSS_COLOROP || type == D3DTSS_ALPHAOP))
            value = D3DTOP_DISABLE;
        if (type == D3DTSS_TEXCOORDINDEX) value = stage;
        return true;
    }
    return false;
}
