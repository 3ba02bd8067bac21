#pragma once
// The renderer's own resources, made instead of loaded: four static textures (white,
// the mid-grey fallback, two sphere environment maps), three vertex buffers (a unit
// quad's positions and texture coordinates, a long stream of 1.0 values) and a cache of
// specular falloff textures, one per eccentricity key. Made again after every device
// creation or reset; the falloff cache lives until shutdown.
//
// Main thread only.
#include <memory>

class D3DTexture;
class D3DVertexBuffer;

enum class StaticTexture {
    kWhite,                       // "Static White Texture"
    kBlack,                       // "Static Black Texture": mid-grey, the general fallback
    kDiffuseEnvMap,               // "Static Diffuse Env Map"
    kDiffuseBumpLightmapEnvMap,   // "Static Diffuse Bump Lightmap Env Map"
};

// Replaces the static textures (the grey one becomes the device's fallback texture) and
// refills the three buffers; forgets the "Default" set-up (set-ups are rebuilt).
void CreateBuiltInResources();
// Shutdown: the falloff cache, the static textures, the buffers' device buffers, the
// "Default" set-up remembered.
void ReleaseBuiltInResources();

// Null before the first CreateBuiltInResources and after the release.
D3DTexture* GetStaticTexture(StaticTexture which);
// 4 vertices of 3 floats: (0, 0, 1), (0, 1, 1), (1, 1, 1), (1, 0, 1).
D3DVertexBuffer& GetUnitQuadPositions();
// 4 vertices of 2 floats: (0, 1), (0, 0), (1, 0), (1, 1).
D3DVertexBuffer& GetUnitQuadTexCoords();
// At least 65535 vertices of one float 1.0, grown to `vertices` when a mesh has more
// (32-bit indices reach past 65535; a device refuses a draw whose indices pass a
// bound stream's end).
D3DVertexBuffer& GetConstantOneStream(int vertices = 0);

// An n x n texture without alpha or mip levels: grey 127 - c outside the unit disc
// and on its rim, rising to 127 + c at the centre.
std::unique_ptr<D3DTexture> GenerateSphereEnvironmentMap(int size, int contrast);
// The specular highlight for an eccentricity, clamped to [0.01, 1] and cached by
// trunc(e x 100): a key's texture is made for the first eccentricity asked with it.
D3DTexture* GetSpecularFalloffTexture(float eccentricity);
// Applies the "Default" texture-stage set-up with a plain ShaderParams; nothing when
// there is no such set-up (it is looked for once per device creation).
void ApplyDefaultPixelShader();
