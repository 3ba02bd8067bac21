#include "render/shader/VertexShaders.h"

#include "core/Color.h"
#include "core/Seams.h"
#include "render/device/RenderDevice.h"
#include "render/shader/LightConstants.h"
#include "render/shader/ShaderParams.h"
#include "render/texture/D3DTexture.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cstring>
#include <utility>

// ---------------------------------------------------------------------------
// Programme fragments. Temporaries: r0 the position P (w included), r1 the normal N,
// r2-r5 the lighting, r4.xyz its colour, r3.z point light 1's diffuse × attenuation,
// r10 the tangent; the rest is scratch of one fragment. vs.1.1 reads one constant
// register an instruction, so a sum of two constants goes through a temporary.

namespace {

const char* const kHeader = "vs.1.1\n";

// P and N straight from the inputs.
const char* const kUnskinned =
    "mov r0, v0\n"
    "mov r1.xyz, v2\n";

// P, N (and the tangent into r10 when asked) blended over three bones: the index bytes
// arrive as b/255 in v4.zyx (memory order), × 256 and floored by a0.x they give b.
std::string Skinned(bool tangent) {
    std::string s = "mul r7.xyz, v4.zyxw, c21\n";
    const char* const weight[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        s += std::string("mov a0.x, r7.") + weight[i] + "\n";
        s += "m4x4 r8, v0, c[a0.x + 24]\n";
        s += "m3x3 r9.xyz, v2, c[a0.x + 24]\n";
        if (tangent) s += "m3x3 r11.xyz, v7, c[a0.x + 24]\n";
        if (i == 0) {
            s += "mul r0, r8, v3.x\n";
            s += "mul r1.xyz, r9, v3.x\n";
            if (tangent) s += "mul r10.xyz, r11, v3.x\n";
        } else {
            s += std::string("mad r0, r8, v3.") + weight[i] + ", r0\n";
            s += std::string("mad r1.xyz, r9, v3.") + weight[i] + ", r1\n";
            if (tangent) s += std::string("mad r10.xyz, r11, v3.") + weight[i] + ", r10\n";
        }
    }
    return s;
}

const char* const kTransformP = "m4x4 oPos, r0, c0\n";

// One point light into `into` (mov for the first, mad for the second): L = A - P,
// diffuse max(N.L/d, 0), attenuation A.w (1 - min(d / B.w, 1))^2. Its diffuse ×
// attenuation stays in `f`.
std::string PointLight(const char* a, const char* b, const char* t, bool first) {
    const std::string T(t);
    std::string s;
    s += std::string("sub r2.xyz, ") + a + ", r0\n";
    s += "dp3 r2.w, r2, r2\n";
    s += "rsq " + T + ".x, r2.w\n";
    s += "mul " + T + ".y, r2.w, " + T + ".x\n";
    s += "dp3 " + T + ".z, r1, r2\n";
    s += "mul " + T + ".z, " + T + ".z, " + T + ".x\n";
    s += "max " + T + ".z, " + T + ".z, c20.y\n";
    s += "rcp " + T + ".w, " + b + ".w\n";
    s += "mul " + T + ".w, " + T + ".y, " + T + ".w\n";
    s += "min " + T + ".w, " + T + ".w, c20.x\n";
    s += "sub " + T + ".w, c20.x, " + T + ".w\n";
    s += "mul " + T + ".w, " + T + ".w, " + T + ".w\n";
    s += "mul " + T + ".w, " + T + ".w, " + a + ".w\n";
    s += "mul " + T + ".z, " + T + ".z, " + T + ".w\n";
    if (first)
        s += std::string("mul r4.xyz, ") + b + ", " + T + ".z\n";
    else
        s += std::string("mad r4.xyz, ") + b + ", " + T + ".z, r4\n";
    return s;
}

// The half-lit colour into r4.xyz: two point lights, the directional light (not
// clamped at 0), ambient, × 0.5, clamped to 0..1. N is used as it comes.
const std::string& Lighting() {
    static const std::string s = PointLight("c10", "c11", "r3", true) + PointLight("c12", "c13", "r5", false) +
                                 "dp3 r5.x, r1, c14\n"
                                 "mad r4.xyz, c15, r5.x, r4\n"
                                 "add r4.xyz, r4, c9\n"
                                 "mul r4.xyz, r4, c20.z\n"
                                 "max r4.xyz, r4, c20.y\n"
                                 "min r4.xyz, r4, c20.x\n";
    return s;
}

// v1 as (u, v, 0, 1) through the texture transform c4-c7, into each output named.
std::string TransformedUV(std::initializer_list<const char*> outputs) {
    std::string s = "mov r11.xy, v1\nmov r11.zw, c20.yyyx\n";
    for (const char* out : outputs) s += std::string("m4x4 ") + out + ", r11, c4\n";
    return s;
}

// Environment coordinates into oT3: I = norm(P - eye), R = norm(I - 2 (I.N) N),
// (0.5 - 0.5 R.c22, 0.5 - 0.5 R.c23).
std::string Environment(const char* eye) {
    std::string s;
    s += std::string("sub r6.xyz, r0, ") + eye + "\n";
    s += "dp3 r6.w, r6, r6\n"
         "rsq r6.w, r6.w\n"
         "mul r6.xyz, r6, r6.w\n"
         "dp3 r7.x, r6, r1\n"
         "add r7.x, r7.x, r7.x\n"
         "mul r8.xyz, r1, r7.x\n"
         "sub r8.xyz, r6, r8\n"
         "dp3 r8.w, r8, r8\n"
         "rsq r8.w, r8.w\n"
         "mul r8.xyz, r8, r8.w\n"
         "dp3 r9.x, r8, c22\n"
         "dp3 r9.y, r8, c23\n"
         "mad oT3.xy, r9, -c20.z, c20.z\n";
    return s;
}

// Diffuse alpha of the environment programmes: the largest of the half-lit colour's
// channels × the reflectivity.
const char* const kReflectiveAlpha =
    "max r6.x, r4.x, r4.y\n"
    "max r6.x, r6.x, r4.z\n"
    "mul oD0.w, r6.x, c22.w\n";

// The specular alpha into oD1.w and the highlight coordinates into oT3. W = P × c16-c18,
// Lw = norm(c22 - W), I = norm(W - eye), Nw = N × rotation of c16-c19, R the reflection;
// gate R.Lw >= 0; strength c23.`component` × (f × c8.w + c8.x), f point light 1's diffuse
// × attenuation (r3.z), or with `ownAttenuation` the attenuation alone from |c22 - W|
// with c10.w and c11.w. Highlight basis T = norm(Lw × (1, 0, 0)), B = norm(T × Lw).
std::string BumpSpecular(const char* eye, char component, bool ownAttenuation) {
    std::string s = "m4x3 r5.xyz, r0, c16\n"
                     "sub r6.xyz, c22, r5\n"
                     "dp3 r6.w, r6, r6\n";
    if (ownAttenuation) {
        s += "rsq r3.x, r6.w\n"
             "mul r3.y, r6.w, r3.x\n"
             "rcp r3.w, c11.w\n"
             "mul r3.w, r3.y, r3.w\n"
             "min r3.w, r3.w, c20.x\n"
             "sub r3.w, c20.x, r3.w\n"
             "mul r3.w, r3.w, r3.w\n"
             "mul r3.z, r3.w, c10.w\n"
             "mul r6.xyz, r6, r3.x\n";
    } else {
        s += "rsq r6.w, r6.w\n"
             "mul r6.xyz, r6, r6.w\n";
    }
    s += std::string("sub r7.xyz, r5, ") + eye + "\n";
    s += "dp3 r7.w, r7, r7\n"
         "rsq r7.w, r7.w\n"
         "mul r7.xyz, r7, r7.w\n"
         "m3x3 r8.xyz, r1, c16\n"
         "dp3 r9.x, r7, r8\n"
         "add r9.x, r9.x, r9.x\n"
         "mul r10.xyz, r8, r9.x\n"
         "sub r10.xyz, r7, r10\n"
         "dp3 r10.w, r10, r10\n"
         "rsq r10.w, r10.w\n"
         "mul r10.xyz, r10, r10.w\n"
         "dp3 r11.x, r10, r6\n"
         "sge r11.x, r11.x, c20.y\n"
         "mad r11.y, r3.z, c8.w, c8.x\n";
    s += std::string("mul r11.y, r11.y, c23.") + component + "\n";
    s += "mul oD1.w, r11.x, r11.y\n"
         "mov r9.x, c20.y\n"
         "mov r9.y, r6.z\n"
         "mov r9.z, -r6.y\n"
         "dp3 r9.w, r9, r9\n"
         "rsq r9.w, r9.w\n"
         "mul r9.xyz, r9, r9.w\n"
         "mul r8.xyz, r9.yzxw, r6.zxyw\n"
         "mad r8.xyz, -r9.zxyw, r6.yzxw, r8\n"
         "dp3 r8.w, r8, r8\n"
         "rsq r8.w, r8.w\n"
         "mul r8.xyz, r8, r8.w\n"
         "dp3 r11.z, r8, r10\n"
         "dp3 r11.w, r9, r10\n"
         "mad oT3.xy, r11.zwzw, c20.z, c20.z\n";
    return s;
}

// Tangent-space light coordinates into `out`: T the tangent (r10), B = norm(N × T),
// L = norm(c22 - P); (0.5 + 0.5 T.L, 0.5 + 0.5 B.L), with `depth` also N.L and 0.
std::string TangentLight(const char* out, bool depth) {
    std::string s = "mul r6.xyz, r1.yzxw, r10.zxyw\n"
                    "mad r6.xyz, -r1.zxyw, r10.yzxw, r6\n"
                    "dp3 r6.w, r6, r6\n"
                    "rsq r6.w, r6.w\n"
                    "mul r6.xyz, r6, r6.w\n"
                    "sub r7.xyz, c22, r0\n"
                    "dp3 r7.w, r7, r7\n"
                    "rsq r7.w, r7.w\n"
                    "mul r7.xyz, r7, r7.w\n"
                    "dp3 r8.x, r10, r7\n"
                    "dp3 r8.y, r6, r7\n";
    s += std::string("mad ") + out + ".xy, r8, c20.z, c20.z\n";
    if (depth) {
        s += std::string("dp3 ") + out + ".z, r1, r7\n";
        s += std::string("mov ") + out + ".w, c20.y\n";
    }
    return s;
}

const char* const kLitColour = "mov oD0.xyz, r4\n";

constexpr float kIndexScale = 256.0f;

} // namespace

// ---------------------------------------------------------------------------
// Common part

NamedVertexShader::NamedVertexShader(const char* name, uint32_t inputs, std::string text)
    : mInputs(inputs), mText(std::move(text)) {
    mName = String(name);
    Create();
}

bool NamedVertexShader::Create() {
    static constexpr D3DVSDT_TYPE kTypes[8] = {D3DVSDT_FLOAT3, D3DVSDT_FLOAT2, D3DVSDT_FLOAT3, D3DVSDT_FLOAT3,
                                               D3DVSDT_D3DCOLOR, D3DVSDT_FLOAT2, D3DVSDT_FLOAT1, D3DVSDT_FLOAT3};
    uint32_t tokens[2 * 8 + 1];
    size_t count = 0;
    for (uint32_t reg = 0; reg < 8; ++reg) {
        if (!(mInputs & (1u << reg))) continue;
        tokens[count++] = D3DVSD_STREAM(reg);
        tokens[count++] = D3DVSD_REG(reg, kTypes[reg]);
    }
    tokens[count++] = D3DVSD_END();
    SetDeclaration(tokens, count);
    return AssembleAndCreate(mText.c_str());
}

namespace {

// The device's own matrix: draws may set one on the device directly (text and
// full-screen drawing do); the wrapper's shadow without a device.
D3DXMATRIX CurrentTransform(D3DTRANSFORMSTATETYPE which, const D3DXMATRIX& shadow) {
    IDirect3DDevice8* device = RenderDevice::GetDevice();
    D3DMATRIX raw;
    if (!device || FAILED(device->GetTransform(which, &raw))) return shadow;
    D3DXMATRIX m;
    std::memcpy(m.m, raw.m, sizeof m.m);
    return m;
}

} // namespace

void NamedVertexShader::LoadTransform() {
    const D3DXMATRIX world = CurrentTransform(D3DTS_WORLD, RenderDevice::GetWorldMatrix());
    const D3DXMATRIX view = CurrentTransform(D3DTS_VIEW, RenderDevice::GetViewMatrix());
    const D3DXMATRIX projection = CurrentTransform(D3DTS_PROJECTION, RenderDevice::GetProjectionMatrix());
    D3DXMATRIX wvp, transposed;
    D3DXMatrixMultiply(&wvp, &world, &view);
    D3DXMatrixMultiply(&wvp, &wvp, &projection);
    D3DXMatrixTranspose(&transposed, &wvp);
    RenderDevice::SetVertexShaderConstants(0, &transposed.m[0][0], 4);
}

void NamedVertexShader::LoadBasics(float w) { RenderDevice::SetVertexShaderConstant(20, 1.0f, 0.0f, 0.5f, w); }

void NamedVertexShader::LoadIndexScale() {
    RenderDevice::SetVertexShaderConstant(21, kIndexScale, kIndexScale, kIndexScale, kIndexScale);
}

void NamedVertexShader::LoadWorldMatrix() {
    const D3DXMATRIX world = CurrentTransform(D3DTS_WORLD, RenderDevice::GetWorldMatrix());
    D3DXMATRIX transposed;
    D3DXMatrixTranspose(&transposed, &world);
    RenderDevice::SetVertexShaderConstants(16, &transposed.m[0][0], 4);
}

void NamedVertexShader::LoadEnvironment(Agent* agent, ShaderParams* params) {
    const Transform placement = ObjectPlacement(agent);
    const float reflectivity = std::clamp(params->GetReflectivity(), 0.0f, 1.0f);
    RenderDevice::SetVertexShaderConstant(21, placement.ToLocal(RenderDevice::GetEyePosition()), 0.0f);
    RenderDevice::SetVertexShaderConstant(22, placement.mRot.Conjugate() * Vector3(1, 0, 0), reflectivity);
    RenderDevice::SetVertexShaderConstant(23, placement.mRot.Conjugate() * Vector3(0, 1, 0), 1.0f);
}

void NamedVertexShader::LoadLights(Ptr<Agent>& agent, ShaderParams* params, int mask, bool markLights) {
    SetLightConstants(agent, params, mask | (markLights ? kLightMark : 0));
}

// ---------------------------------------------------------------------------
// The classes

// "Simple": lit by the light registers, alpha per vertex, the base texture's
// coordinates transformed and the light map's as they are.
D3DShader_Simple::D3DShader_Simple()
    : NamedVertexShader("Simple", kInPosition | kInUV | kInNormal | kInUV2 | kInAlpha, Text()) {}
std::string D3DShader_Simple::Text() {
    return kHeader + std::string(kUnskinned) + kTransformP + Lighting() + kLitColour + "mov oD0.w, v6.x\n" +
           TransformedUV({"oT0"}) + "mov oT1, v5\n";
}
void D3DShader_Simple::SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) {
    LoadTransform();
    RenderDevice::SetBlendMode(params->GetAlphaMode());
    LoadLights(agent, params, kLightAmbient | kLightPoints | kLightDirectional, markLights);
    LoadBasics();
}

D3DShader_SimpleDeform::D3DShader_SimpleDeform()
    : NamedVertexShader("SimpleDeform",
                        kInPosition | kInUV | kInNormal | kInWeights | kInIndices | kInUV2 | kInAlpha, Text()) {}
std::string D3DShader_SimpleDeform::Text() {
    return kHeader + Skinned(false) + kTransformP + Lighting() + kLitColour + "mov oD0.w, v6.x\n" +
           TransformedUV({"oT0"}) + "mov oT1, v5\n";
}
void D3DShader_SimpleDeform::SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) {
    LoadTransform();
    RenderDevice::SetBlendMode(params->GetAlphaMode());
    LoadLights(agent, params, kLightAmbient | kLightPoints | kLightDirectional, markLights);
    LoadBasics();
    LoadIndexScale();
}

// "Text": the text object's colour in c9, coordinates as they are.
D3DShader_Text::D3DShader_Text() : NamedVertexShader("Text", kInPosition | kInUV, Text()) {}
std::string D3DShader_Text::Text() {
    return std::string(kHeader) + "m4x4 oPos, v0, c0\nmov oD0, c9\nmov oT0, v1\n";
}
void D3DShader_Text::SetConstants(Ptr<Agent>, ShaderParams*, bool) {
    LoadTransform();
    RenderDevice::SetBlendMode(RenderDevice::kBlendAlpha);
    LoadBasics();
}

// "QXFEvidence": lit like Simple with a brighter ambient, alpha-blended by the mesh
// agent's per-vertex alpha.
D3DShader_QXFEvidence::D3DShader_QXFEvidence()
    : NamedVertexShader("QXFEvidence", kInPosition | kInUV | kInNormal | kInAlpha, Text()) {}
std::string D3DShader_QXFEvidence::Text() {
    return kHeader + std::string(kUnskinned) + kTransformP + Lighting() + kLitColour + "mov oD0.w, v6.x\n" +
           TransformedUV({"oT0"});
}
void D3DShader_QXFEvidence::SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) {
    LoadTransform();
    RenderDevice::SetBlendMode(RenderDevice::kBlendAlpha);
    LoadLights(agent, params, kLightAmbient | kLightPoints | kLightDirectional, markLights);
    Color ambient = params->GetAmbientColor();
    if (agent && agent->GetScene()) {
        const Color& scene = agent->GetScene()->GetAmbientColor();
        ambient = Color(ambient.r + scene.r, ambient.g + scene.g, ambient.b + scene.b, ambient.a + scene.a);
    }
    auto bright = [](float v) { return std::clamp(1.5f * v, 0.0f, 1.0f); };
    RenderDevice::SetVertexShaderConstant(9, bright(ambient.r), bright(ambient.g), bright(ambient.b),
                                          bright(ambient.a));
    LoadBasics();
    IDirect3DVertexBuffer8* alpha = agent ? Seams::MeshVertexAlphaBuffer(agent.Get()) : nullptr;
    RenderDevice::SetStreamSource(6, alpha, sizeof(float));
}

// "Lightmap": no vertex light; the light map's coordinates feed stages 0, 2 and 3.
D3DShader_Lightmap::D3DShader_Lightmap()
    : NamedVertexShader("Lightmap", kInPosition | kInUV | kInNormal | kInUV2, Text()) {}
std::string D3DShader_Lightmap::Text() {
    return std::string(kHeader) + "m4x4 oPos, v0, c0\nmov oD0, c20.yyyz\nmov oT0, v5\n" + TransformedUV({"oT1"}) +
           "mov oT2, v5\nmov oT3, v5\n";
}
void D3DShader_Lightmap::SetConstants(Ptr<Agent>, ShaderParams* params, bool) {
    LoadTransform();
    RenderDevice::SetBlendMode(params->GetAlphaMode());
    LoadBasics();
}

// "Bump": lit, with the bump light's specular alpha and highlight coordinates.
D3DShader_Bump::D3DShader_Bump() : NamedVertexShader("Bump", kInPosition | kInUV | kInNormal | kInUV2, Text()) {}
std::string D3DShader_Bump::Text() {
    return kHeader + std::string(kUnskinned) + kTransformP + Lighting() + kLitColour + "mov oD0.w, c20.x\n" +
           TransformedUV({"oT0", "oT1", "oT2"}) + BumpSpecular("c21", 'w', false);
}
void D3DShader_Bump::SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) {
    LoadTransform();
    RenderDevice::SetBlendMode(params->GetAlphaMode());
    LoadLights(agent, params, kLightAmbient | kLightPoints | kLightDirectional | kLightBump, markLights);
    LoadWorldMatrix();
    LoadBasics();
}

// "BumpDeform": skinned Bump; its eye in c4 since c21 holds the index scale.
D3DShader_BumpDeform::D3DShader_BumpDeform()
    : NamedVertexShader("BumpDeform", kInPosition | kInUV | kInNormal | kInWeights | kInIndices | kInUV2, Text()) {}
std::string D3DShader_BumpDeform::Text() {
    return kHeader + Skinned(false) + kTransformP + Lighting() + kLitColour + "mov oD0.w, c20.x\n" +
           "mov oT0, v1\nmov oT1, v5\nmov oT2, v1\n" + BumpSpecular("c4", 'x', false);
}
void D3DShader_BumpDeform::SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) {
    LoadTransform();
    RenderDevice::SetBlendMode(params->GetAlphaMode());
    LoadLights(agent, params, kLightAmbient | kLightPoints | kLightDirectional | kLightBump, markLights);
    LoadWorldMatrix();
    LoadBasics();
    LoadIndexScale();
    RenderDevice::SetVertexShaderConstant(4, RenderDevice::GetEyePosition(), 0.0f);
}

// "BumpLightmap": the light map carries the diffuse light; the bump light's
// attenuation alone weights the highlight.
D3DShader_BumpLightmap::D3DShader_BumpLightmap()
    : NamedVertexShader("BumpLightmap", kInPosition | kInUV | kInNormal | kInUV2, Text()) {}
std::string D3DShader_BumpLightmap::Text() {
    return kHeader + std::string(kUnskinned) + kTransformP + "mov oD0, c20.yyyz\nmov oT0, v5\n" +
           TransformedUV({"oT1", "oT2"}) + BumpSpecular("c21", 'w', true);
}
void D3DShader_BumpLightmap::SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) {
    LoadTransform();
    RenderDevice::SetBlendMode(RenderDevice::kBlendNormal);
    LoadLights(agent, params, kLightAmbient | kLightBump, markLights);
    LoadWorldMatrix();
    LoadBasics();
}

// "Env": lit, reflecting a sphere map by the reflectivity.
D3DShader_Env::D3DShader_Env() : NamedVertexShader("Env", kInPosition | kInUV | kInNormal | kInUV2, Text()) {}
std::string D3DShader_Env::Text() {
    return kHeader + std::string(kUnskinned) + kTransformP + Lighting() + kLitColour + kReflectiveAlpha +
           TransformedUV({"oT0", "oT2"}) + "mov oT1, v5\n" + Environment("c21");
}
void D3DShader_Env::SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) {
    LoadTransform();
    RenderDevice::SetBlendMode(params->GetAlphaMode());
    LoadLights(agent, params, kLightAmbient | kLightPoints | kLightDirectional, markLights);
    LoadEnvironment(agent.Get(), params);
    LoadBasics();
}

D3DShader_EnvDeform::D3DShader_EnvDeform()
    : NamedVertexShader("EnvDeform", kInPosition | kInUV | kInNormal | kInWeights | kInIndices | kInUV2, Text()) {}
std::string D3DShader_EnvDeform::Text() {
    return kHeader + Skinned(false) + kTransformP + Lighting() + kLitColour + kReflectiveAlpha +
           TransformedUV({"oT0", "oT2"}) + "mov oT1, v5\n" + Environment("c16");
}
void D3DShader_EnvDeform::SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) {
    LoadTransform();
    RenderDevice::SetBlendMode(params->GetAlphaMode());
    LoadLights(agent, params, kLightAmbient | kLightPoints | kLightDirectional, markLights);
    LoadEnvironment(agent.Get(), params);
    // The eye moves out of c21 for the index scale.
    RenderDevice::SetVertexShaderConstant(kEnvDeformEyeRegister,
                                          ObjectPlacement(agent.Get()).ToLocal(RenderDevice::GetEyePosition()), 0.0f);
    LoadBasics();
    LoadIndexScale();
}

// "EnvLightmap": the light map carries the light; the reflectivity alone weights
// the reflection.
D3DShader_EnvLightmap::D3DShader_EnvLightmap()
    : NamedVertexShader("EnvLightmap", kInPosition | kInUV | kInNormal | kInUV2, Text()) {}
std::string D3DShader_EnvLightmap::Text() {
    return kHeader + std::string(kUnskinned) + kTransformP + "mov oD0.xyz, c20.y\nmov oD0.w, c22.w\nmov oT0, v5\n" +
           TransformedUV({"oT1", "oT2"}) + Environment("c21");
}
void D3DShader_EnvLightmap::SetConstants(Ptr<Agent> agent, ShaderParams* params, bool) {
    LoadTransform();
    D3DTexture* lightMap = params->GetLightMap();
    RenderDevice::SetBlendMode(lightMap && lightMap->mbAlphaHDR ? int(RenderDevice::kBlendNormal)
                                                                : params->GetAlphaMode());
    LoadEnvironment(agent.Get(), params);
    LoadBasics();
}

// "BumpDiffuse": lit, with the light direction in tangent space for the bumped
// sphere-map lookup.
D3DShader_BumpDiffuse::D3DShader_BumpDiffuse()
    : NamedVertexShader("BumpDiffuse", kInPosition | kInUV | kInNormal | kInUV2 | kInTangent, Text()) {}
std::string D3DShader_BumpDiffuse::Text() {
    return kHeader + std::string(kUnskinned) + "mov r10.xyz, v7\n" + kTransformP + Lighting() + kLitColour +
           "mov oD0.w, c20.x\n" + TransformedUV({"oT0", "oT2"}) + TangentLight("oT1", false);
}
void D3DShader_BumpDiffuse::SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) {
    LoadTransform();
    RenderDevice::SetBlendMode(params->GetAlphaMode());
    LoadLights(agent, params, kLightAmbient | kLightPoints | kLightDirectional | kLightBump, markLights);
    LoadBasics();
}

D3DShader_BumpDiffuseDeform::D3DShader_BumpDiffuseDeform()
    : NamedVertexShader("BumpDiffuseDeform",
                        kInPosition | kInUV | kInNormal | kInWeights | kInIndices | kInUV2 | kInTangent, Text()) {}
std::string D3DShader_BumpDiffuseDeform::Text() {
    return kHeader + Skinned(true) + kTransformP + Lighting() + kLitColour + "mov oD0.w, c20.x\n" +
           "mov oT0, v1\nmov oT2, v1\n" + TangentLight("oT1", false);
}
void D3DShader_BumpDiffuseDeform::SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) {
    LoadTransform();
    RenderDevice::SetBlendMode(params->GetAlphaMode());
    LoadLights(agent, params, kLightAmbient | kLightPoints | kLightDirectional | kLightBump, markLights);
    LoadBasics();
    LoadIndexScale();
}

D3DShader_BumpDiffuseLightmap::D3DShader_BumpDiffuseLightmap()
    : NamedVertexShader("BumpDiffuseLightmap", kInPosition | kInUV | kInNormal | kInUV2 | kInTangent, Text()) {}
std::string D3DShader_BumpDiffuseLightmap::Text() {
    return kHeader + std::string(kUnskinned) + "mov r10.xyz, v7\n" + kTransformP + "mov oD0, c20.xxxz\n" +
           TransformedUV({"oT0", "oT2"}) + "mov oT1, v5\n" + TangentLight("oT3", true);
}
void D3DShader_BumpDiffuseLightmap::SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) {
    LoadTransform();
    RenderDevice::SetBlendMode(params->GetAlphaMode());
    LoadLights(agent, params, kLightBumpDistant, markLights);
    LoadBasics();
}

// "Billboard": a screen quad scaled and offset in x and y, through the parameters'
// projection, in one colour.
D3DShader_Billboard::D3DShader_Billboard() : NamedVertexShader("Billboard", kInPosition | kInUV, Text()) {}
std::string D3DShader_Billboard::Text() {
    return std::string(kHeader) +
           "mul r0.xy, v0, c11\n"
           "add r0.xy, r0, c10\n"
           "mov r0.zw, v0\n"
           "m4x4 oPos, r0, c0\n"
           "mov oD0.xyz, c12\n"
           "mov oD0.w, c20.x\n"
           "mov oT0, v1\n";
}
void D3DShader_Billboard::SetConstants(Ptr<Agent>, ShaderParams* params, bool) {
    D3DXMATRIX transposed;
    if (const D3DXMATRIX* projection = params->GetProjectionMatrix())
        D3DXMatrixTranspose(&transposed, projection);
    else
        D3DXMatrixIdentity(&transposed);
    RenderDevice::SetVertexShaderConstants(0, &transposed.m[0][0], 4);
    RenderDevice::SetBlendMode(RenderDevice::kBlendAlpha);
    RenderDevice::SetVertexShaderConstant(10, params->GetBillboardOffset(), 0.0f);
    RenderDevice::SetVertexShaderConstant(11, params->GetBillboardScale(), 0.0f);
    const Color c = params->GetBillboardColor();
    RenderDevice::SetVertexShaderConstant(12, c.r, c.g, c.b, c.a);
    LoadBasics(1.0f);
}

void MakeNamedVertexShaders() {
    new D3DShader_Simple;
    new D3DShader_SimpleDeform;
    new D3DShader_Text;
    new D3DShader_QXFEvidence;
    new D3DShader_Lightmap;
    new D3DShader_Bump;
    new D3DShader_BumpDeform;
    new D3DShader_BumpLightmap;
    new D3DShader_Env;
    new D3DShader_EnvDeform;
    new D3DShader_EnvLightmap;
    new D3DShader_BumpDiffuse;
    new D3DShader_BumpDiffuseDeform;
    new D3DShader_BumpDiffuseLightmap;
    new D3DShader_Billboard;
}
