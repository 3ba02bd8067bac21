#pragma once
// The nine texture-stage set-ups the vertex programmes of the same names feed: each
// binds the textures it needs besides the base texture (which the draw's owner binds
// at GetDiffuseStage) and sets the colour and alpha operations of stages 0-3.
// The "Lightmaps only" and "Base Texture only" switches are read at every Apply.
#include "render/device/D3DShader.h"

#define VQ_PIXEL_SHADER_CLASS(Name, diffuseStage)                          \
    class D3DPixelShader_##Name final : public D3DPixelShader {            \
    public:                                                                 \
        D3DPixelShader_##Name() {                                           \
            mName = String(#Name);                                          \
            Create();                                                       \
        }                                                                   \
        void Apply(ShaderParams* params) override;                          \
        int GetDiffuseStage() override { return diffuseStage; }             \
    };

VQ_PIXEL_SHADER_CLASS(Default, 0)
VQ_PIXEL_SHADER_CLASS(Simple, 0)
VQ_PIXEL_SHADER_CLASS(Lightmap, 1)
VQ_PIXEL_SHADER_CLASS(Bump, 0)
VQ_PIXEL_SHADER_CLASS(BumpLightmap, 1)
VQ_PIXEL_SHADER_CLASS(Env, 0)
VQ_PIXEL_SHADER_CLASS(EnvLightmap, 1)
VQ_PIXEL_SHADER_CLASS(BumpDiffuse, 2)
VQ_PIXEL_SHADER_CLASS(BumpDiffuseLightmap, 0)

#undef VQ_PIXEL_SHADER_CLASS

// Makes the nine objects in their order (the pixel-shader maker of the list).
void MakeNamedPixelShaders();
