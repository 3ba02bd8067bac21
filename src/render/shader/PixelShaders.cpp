/*
 * Programs the fixed-function texture stages for the named material set-ups. Each Apply chains
 * stages through the current colour and alpha, often using alpha only to carry a strength to a
 * later stage. Small helpers hold the shared pieces: the light-map blend at stage 0, and the
 * bumped lookup at stages 2 and 3. The base texture is not bound here, so the caller has to bind
 * it at the stage the set-up reads it from. Stage states outlast a draw, so a set-up that ends
 * early disables the stage after its last.
 */
#include "render/shader/PixelShaders.h"

#include "render/device/BuiltInResources.h"
#include "render/device/DeviceCreation.h"
#include "render/device/RenderDevice.h"
#include "render/shader/ShaderParams.h"
#include "render/texture/D3DTexture.h"

#include <algorithm>
#include <bit>

namespace {

// An argument left as it is.
constexpr uint32_t kKeep = 0xFFFFFFFFu;

// Serves both colour and alpha because Direct3D numbers the two arguments directly after their
// operation: COLOROP is followed by COLORARG1 and COLORARG2, and ALPHAOP likewise.
void Arguments(int stage, uint32_t op, uint32_t first, uint32_t second, uint32_t opState) {
    RenderDevice::SetTextureStageState(stage, opState, op);
    if (first != kKeep) RenderDevice::SetTextureStageState(stage, opState + 1, first);
    if (second != kKeep) RenderDevice::SetTextureStageState(stage, opState + 2, second);
}

// colour op(c1, c2), alpha op(a1, a2) of one stage.
void Stage(int stage, uint32_t colorOp, uint32_t c1, uint32_t c2, uint32_t alphaOp, uint32_t a1, uint32_t a2) {
    Arguments(stage, colorOp, c1, c2, D3DTSS_COLOROP);
    Arguments(stage, alphaOp, a1, a2, D3DTSS_ALPHAOP);
}

// The device stops at the first stage whose colour operation is disabled, so the stages above need
// no change.
void Disable(int stage) { Stage(stage, D3DTOP_DISABLE, kKeep, kKeep, D3DTOP_DISABLE, kKeep, kKeep); }

// Best filtering, linear mips, one addressing mode for U and V.
void Sampler(int stage, uint32_t address) {
    const DeviceSettings& s = GetDeviceSettings();
    RenderDevice::SetSamplerState(stage, D3DTSS_MINFILTER, s.minFilter);
    RenderDevice::SetSamplerState(stage, D3DTSS_MAGFILTER, s.magFilter);
    RenderDevice::SetSamplerState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    RenderDevice::SetSamplerState(stage, D3DTSS_ADDRESSU, address);
    RenderDevice::SetSamplerState(stage, D3DTSS_ADDRESSV, address);
}

// The bump operation of the device (SELECTARG2 passes the colour on without one),
// scaling the next stage's lookup offset by k.
void BumpStage(int stage, float k, uint32_t alphaArg, uint32_t op = GetDeviceSettings().bumpOperation) {
    // With k on the diagonal and zeros elsewhere, u and v are scaled equally and don't mix: for k
    // = 0.5 an offset of 0.2 becomes 0.1. The states take 32-bit integers holding a float's bits,
    // hence the bit casts. Luminance is left unchanged by scale 1 and offset 0.
    Stage(stage, op, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, alphaArg, alphaArg);
    RenderDevice::SetTextureStageState(stage, D3DTSS_BUMPENVMAT00, std::bit_cast<uint32_t>(k));
    RenderDevice::SetTextureStageState(stage, D3DTSS_BUMPENVMAT01, std::bit_cast<uint32_t>(0.0f));
    RenderDevice::SetTextureStageState(stage, D3DTSS_BUMPENVMAT10, std::bit_cast<uint32_t>(0.0f));
    RenderDevice::SetTextureStageState(stage, D3DTSS_BUMPENVMAT11, std::bit_cast<uint32_t>(k));
    RenderDevice::SetTextureStageState(stage, D3DTSS_BUMPENVLSCALE, std::bit_cast<uint32_t>(1.0f));
    RenderDevice::SetTextureStageState(stage, D3DTSS_BUMPENVLOFFSET, std::bit_cast<uint32_t>(0.0f));
}

// The light map with its alpha prepared once.
D3DTexture* PreparedLightMap(ShaderParams* params) {
    // A material without a light map gives null, which is passed on to SetTexture.
    D3DTexture* map = params->GetLightMap();
    if (map) map->PrepareAlphaHDR();
    return map;
}

// The derived bump-offset texture; the grey fallback without one.
D3DTexture* BumpTexture(ShaderParams* params) {
    D3DTexture* map = params->GetBumpMap();
    if (!map || !map->mpD3DTexture) return nullptr;
    D3DTexture* bump = map->GetBumpMap();
    return bump && bump->mpD3DTexture ? bump : nullptr;
}

// The height is scaled by 0.3 and capped at 1: a height of 2 asks for 0.6, and anything above
// about 3.33 for 1. White is the fallback because multiplying by it leaves the colour as it was.
D3DTexture* DetailTexture(ShaderParams* params) {
    D3DTexture* map = params->GetBumpMap();
    if (map && map->mpD3DTexture) {
        D3DTexture* detail = map->GetDetailMap(std::min(0.3f * params->GetBumpHeight(), 1.0f));
        if (detail && detail->mpD3DTexture) return detail;
    }
    return GetStaticTexture(StaticTexture::kWhite);
}

// The static environment map stands in when the material has none or its texture has no device
// object.
D3DTexture* EnvironmentTexture(ShaderParams* params) {
    D3DTexture* map = params->GetEnvMap();
    return map && map->mpD3DTexture ? map : GetStaticTexture(StaticTexture::kDiffuseEnvMap);
}

// The diffuse stage of the light-map set-ups: the base texture alone, the light-map
// stage's result alone, or both doubled.
uint32_t SwitchedOperation() {
    // Relies on the calling stage having the base texture as argument 1 and the light-map result
    // as argument 2. The base-only switch is tested first and wins if both are on.
    if (RenderDevice::IsBaseTextureOnly()) return D3DTOP_SELECTARG1;
    if (RenderDevice::IsLightmapsOnly()) return D3DTOP_SELECTARG2;
    return D3DTOP_MODULATE2X;
}

// Stage 0 of the light-map set-ups: the light map blended with the vertex colour by
// its alpha.
void LightMapStage(D3DTexture* map, uint32_t alphaArg) {
    RenderDevice::SetTexture(0, map);
    Sampler(0, D3DTADDRESS_WRAP);
    // The result is map * a + vertex colour * (1 - a), so a map alpha of 0.25 gives a quarter map
    // and three quarters vertex colour. The alpha argument chooses what the later stages receive
    // as current alpha.
    Stage(0, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, alphaArg, D3DTA_DIFFUSE);
}

// Stages 2 and 3 of Bump, BumpLightmap, Env and EnvLightmap: the bump offsets, then
// `texture` looked up at the bumped coordinates, its colour added × the current alpha.
void BumpedLookup(ShaderParams* params, D3DTexture* texture) {
    RenderDevice::SetTexture(2, BumpTexture(params));
    Sampler(2, D3DTADDRESS_WRAP);
    // A bump operation shifts the coordinates of the stage directly after it, so the looked-up
    // texture has to sit at stage 3. The current alpha passes through untouched.
    BumpStage(2, params->GetBumpHeight(), D3DTA_CURRENT);
    RenderDevice::SetTexture(3, texture);
    Sampler(3, D3DTADDRESS_CLAMP);
    // Computes current colour + current alpha * texture colour. The alpha chosen by the earlier
    // stages is therefore the strength of the highlight or reflection.
    Stage(3, D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT,
          D3DTA_CURRENT);
}

} // namespace

void D3DPixelShader_Default::Apply(ShaderParams*) {
    // Plain texture times vertex colour, for both colour and alpha.
    Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Disable(1);
}

void D3DPixelShader_Simple::Apply(ShaderParams*) {
    // Doubling lets vertex colours brighten as well as darken: 0.5 leaves the texture as it is.
    Stage(0, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Disable(1);
}

void D3DPixelShader_Lightmap::Apply(ShaderParams* params) {
    LightMapStage(PreparedLightMap(params), D3DTA_DIFFUSE);
    // The final alpha is the base texture's, not the one from the light-map stage.
    Stage(1, SwitchedOperation(), D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Disable(2);
}

void D3DPixelShader_Bump::Apply(ShaderParams* params) {
    // The specular colour's alpha is taken up here and handed on by stage 1, so it scales the
    // falloff texture in BumpedLookup.
    Stage(0, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_SPECULAR, D3DTA_DIFFUSE);
    RenderDevice::SetTexture(1, DetailTexture(params));
    Sampler(1, D3DTADDRESS_WRAP);
    // The second alpha argument can stay as it is, since SELECTARG1 doesn't read it.
    Stage(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, kKeep);
    BumpedLookup(params, GetSpecularFalloffTexture(params->GetEccentricity()));
}

void D3DPixelShader_BumpLightmap::Apply(ShaderParams* params) {
    // Passing the specular alpha makes it the highlight's strength at stage 3, as in the Bump
    // set-up.
    LightMapStage(params->GetLightMap(), D3DTA_SPECULAR);
    Stage(1, SwitchedOperation(), D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    BumpedLookup(params, GetSpecularFalloffTexture(params->GetEccentricity()));
}

void D3DPixelShader_Env::Apply(ShaderParams* params) {
    // The vertex alpha goes through to stage 3, where it scales the reflection.
    Stage(0, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE);
    // Stage 1 only passes the colour on (its texture is not read).
    Sampler(1, D3DTADDRESS_WRAP);
    Stage(1, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    BumpedLookup(params, EnvironmentTexture(params));
}

void D3DPixelShader_EnvLightmap::Apply(ShaderParams* params) {
    LightMapStage(params->GetLightMap(), D3DTA_DIFFUSE);
    // Stage 1 hands the vertex alpha on unchanged, so the base texture's alpha has no effect on
    // the reflection.
    Stage(1, SwitchedOperation(), D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    BumpedLookup(params, EnvironmentTexture(params));
}

void D3DPixelShader_BumpDiffuse::Apply(ShaderParams* params) {
    RenderDevice::SetTexture(0, BumpTexture(params));
    Sampler(0, D3DTADDRESS_WRAP);
    // The negative height reverses the direction of the offsets applied to the lookup at stage 1.
    BumpStage(0, -params->GetBumpHeight(), D3DTA_DIFFUSE);
    RenderDevice::SetTexture(1, GetStaticTexture(StaticTexture::kDiffuseEnvMap));
    // Mirroring keeps the lookup continuous when an offset pushes a coordinate past 0 or 1.
    Sampler(1, D3DTADDRESS_MIRROR);
    Stage(1, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    // The base texture comes last here, doubled against the bumped lighting built up in stages 0
    // and 1.
    Stage(2, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    Disable(3);
}

void D3DPixelShader_BumpDiffuseLightmap::Apply(ShaderParams* params) {
    const bool baseOnly = RenderDevice::IsBaseTextureOnly();
    // At stage 0 the current colour is the vertex colour, so the light-map-only view starts from
    // that instead of the base texture.
    Stage(0, RenderDevice::IsLightmapsOnly() ? D3DTOP_SELECTARG2 : D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT,
          D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    RenderDevice::SetTexture(1, PreparedLightMap(params));
    // In the base-only view this stage and the next pass the current colour on, and stage 3
    // selects it, so the base texture comes out unchanged.
    Stage(1, baseOnly ? D3DTOP_SELECTARG2 : D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1,
          D3DTA_CURRENT, D3DTA_CURRENT);
    RenderDevice::SetTexture(2, BumpTexture(params));
    Sampler(2, D3DTADDRESS_WRAP);
    // The bump operation gives way to a plain pass-through in the base-only view; otherwise the
    // height is scaled by 3.5, so 0.2 becomes 0.7.
    BumpStage(2, 3.5f * params->GetBumpHeight(), D3DTA_DIFFUSE,
              baseOnly ? D3DTOP_SELECTARG2 : GetDeviceSettings().bumpOperation);
    RenderDevice::SetTexture(3, GetStaticTexture(StaticTexture::kDiffuseBumpLightmapEnvMap));
    Sampler(3, D3DTADDRESS_MIRROR);
    Stage(3, baseOnly ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE2X, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1,
          D3DTA_DIFFUSE, D3DTA_DIFFUSE);
}

// No pointer is kept here, and a second call would make another object of each kind.
void MakeNamedPixelShaders() {
    new D3DPixelShader_Default;
    new D3DPixelShader_Simple;
    new D3DPixelShader_Lightmap;
    new D3DPixelShader_Bump;
    new D3DPixelShader_BumpLightmap;
    new D3DPixelShader_Env;
    new D3DPixelShader_EnvLightmap;
    new D3DPixelShader_BumpDiffuse;
    new D3DPixelShader_BumpDiffuseLightmap;
}
