#pragma once
// The fifteen named vertex programmes. Each class owns its vs.1.1 text (assembled at
// every device creation and reset), its input registers (one stream each, stream n
// feeding vn) and the loading of the constants its text reads for one draw.
//
// Constant registers: c0-c3 world × view × projection (transposed), c4-c7 the base
// texture's transform, c8 the bump weighting, c9 ambient, c10-c13 two point lights,
// c14/c15 the directional light, c16-c19 the world matrix, c20 (1, 0, 0.5, 255),
// c21 the eye (or the index scale 256 in the skinned programmes), c22/c23 the bump
// light target and specular colour (or the environment axes), c24-c95 the bone palette.
#include "render/device/D3DShader.h"

#include <string>

// Input registers, as bits of a mask.
enum VertexInput : uint32_t {
    kInPosition = 1u << 0,   // v0 three floats
    kInUV = 1u << 1,         // v1 two floats
    kInNormal = 1u << 2,     // v2 three floats
    kInWeights = 1u << 3,    // v3 three floats
    kInIndices = 1u << 4,    // v4 D3DCOLOR
    kInUV2 = 1u << 5,        // v5 two floats
    kInAlpha = 1u << 6,      // v6 one float
    kInTangent = 1u << 7,    // v7 three floats
};

// What every class shares: the declaration from its inputs, assembling its text, and
// the constant loads the classes have in common.
class NamedVertexShader : public D3DShader {
public:
    bool Create() override;
    uint32_t GetInputs() const { return mInputs; }
    const std::string& GetText() const { return mText; }

protected:
    // Names the object and makes its device shader.
    NamedVertexShader(const char* name, uint32_t inputs, std::string text);

    // c0-c3 = transpose(world × view × projection) of the device's current matrices.
    static void LoadTransform();
    // c20 = (1, 0, 0.5, w).
    static void LoadBasics(float w = 255.0f);
    // c21 = the index scale of the skinned programmes.
    static void LoadIndexScale();
    // c16-c19 = the transposed world matrix.
    static void LoadWorldMatrix();
    // c21 = the eye, c22 = world X with the reflectivity, c23 = world Y with 1, all in
    // the agent's object space.
    static void LoadEnvironment(Agent* agent, ShaderParams* params);
    // The light loader with `mask`, plus the marking bit when asked.
    static void LoadLights(Ptr<Agent>& agent, ShaderParams* params, int mask, bool markLights);

private:
    uint32_t mInputs;
    std::string mText;
};

#define VQ_VERTEX_SHADER_CLASS(Name)                                                    \
    class D3DShader_##Name final : public NamedVertexShader {                           \
    public:                                                                              \
        D3DShader_##Name();                                                              \
        void SetConstants(Ptr<Agent> agent, ShaderParams* params, bool markLights) override; \
        static std::string Text();                                                       \
    };

VQ_VERTEX_SHADER_CLASS(Simple)
VQ_VERTEX_SHADER_CLASS(SimpleDeform)
VQ_VERTEX_SHADER_CLASS(Text)
VQ_VERTEX_SHADER_CLASS(QXFEvidence)
VQ_VERTEX_SHADER_CLASS(Lightmap)
VQ_VERTEX_SHADER_CLASS(Bump)
VQ_VERTEX_SHADER_CLASS(BumpDeform)
VQ_VERTEX_SHADER_CLASS(BumpLightmap)
VQ_VERTEX_SHADER_CLASS(Env)
VQ_VERTEX_SHADER_CLASS(EnvDeform)
VQ_VERTEX_SHADER_CLASS(EnvLightmap)
VQ_VERTEX_SHADER_CLASS(BumpDiffuse)
VQ_VERTEX_SHADER_CLASS(BumpDiffuseDeform)
VQ_VERTEX_SHADER_CLASS(BumpDiffuseLightmap)
VQ_VERTEX_SHADER_CLASS(Billboard)

#undef VQ_VERTEX_SHADER_CLASS

// EnvDeform reads the object-space eye here: c21 holds its index scale.
inline constexpr int kEnvDeformEyeRegister = 16;

// Makes the fifteen objects in their order (the vertex-shader maker of the list).
void MakeNamedVertexShaders();
