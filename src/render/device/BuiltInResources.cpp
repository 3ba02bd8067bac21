/*
 * Makes the renderer's built-in textures and vertex buffers in code and hands them out through
 * getters that share one BuiltIns object, which keeps ownership. CreateBuiltInResources fills the
 * static textures and the three streams, and has to run again after the device is re-created.
 * Falloff textures are instead made on the first request for their key and stay cached until
 * ReleaseBuiltInResources. The "Default" set-up is looked up on first use and forgotten by both
 * functions.
 */
#include "render/device/BuiltInResources.h"

#include "core/Color.h"
#include "core/String.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/D3DVertexBuffer.h"
#include "render/shader/ShaderParams.h"
#include "render/texture/D3DTexture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace {

constexpr int kStaticCount = 4;
// The order is that of the StaticTexture values, because GetStaticTexture indexes with the enum
// value and MakeStatic switches on the same number.
const char* const kStaticNames[kStaticCount] = {"Static White Texture", "Static Black Texture",
                                                "Static Diffuse Env Map", "Static Diffuse Bump Lightmap Env Map"};

constexpr int kConstantOneCount = 65535;
constexpr int kFalloffSize = 64;

struct BuiltIns {
    std::unique_ptr<D3DTexture> statics[kStaticCount];
    D3DVertexBuffer quadPositions;
    D3DVertexBuffer quadTexCoords;
    D3DVertexBuffer constantOne;
    // Owned through pointers: textures are never copied.
    std::map<int, std::unique_ptr<D3DTexture>> falloff;
    // Borrowed from the pixel shader list, not owned. defaultLookedUp tells a lookup that found
    // nothing from one not made yet.
    D3DPixelShader* defaultSetup = nullptr;
    bool defaultLookedUp = false;
};

BuiltIns& B() {
    static BuiltIns builtIns;
    return builtIns;
}

std::unique_ptr<D3DTexture> MakeStatic(int index) {
    std::unique_ptr<D3DTexture> texture;
    switch (index) {
    case 0:
        texture = std::make_unique<D3DTexture>();
        texture->CreateSolidColor(Color(1, 1, 1, 1));
        break;
    case 1:
        texture = std::make_unique<D3DTexture>();
        texture->CreateSolidColor(Color(0.5f, 0.5f, 0.5f, 1));
        break;
    case 2: texture = GenerateSphereEnvironmentMap(128, 127); break;
    default: texture = GenerateSphereEnvironmentMap(128, 40); break;
    }
    texture->mName = kStaticNames[index];
    return texture;
}

// Creates the buffer and writes `count` vertices of `floats` floats, vertex i from
// values + i * stride (stride 0: the same vertex each time).
void FillBuffer(D3DVertexBuffer& buffer, int count, int floats, int type, const float* values, int stride) {
    buffer.Create(count, floats * int(sizeof(float)), type);
    if (!buffer.Lock(false)) return;
    for (int i = 0; i < count; ++i) buffer.SetVertex(i, values + size_t(i) * size_t(stride));
    buffer.Unlock();
}

// Bytes a texel of a plain 8-bit-a-channel format takes (3 for R8G8B8, else 4).
size_t TexelBytes(const D3DTexture& texture) { return texture.mD3DFormat == D3DFMT_R8G8B8 ? 3 : 4; }

}  // namespace

void CreateBuiltInResources() {
    BuiltIns& b = B();
    // The set-up objects are made again with the device.
    b.defaultSetup = nullptr;
    b.defaultLookedUp = false;
    for (int i = 0; i < kStaticCount; ++i) {
        b.statics[i].reset();
        b.statics[i] = MakeStatic(i);
    }
    // Must follow the loop, which has just destroyed the previous grey texture: the device needs
    // the new one's pointer as its fallback.
    RenderDevice::SetFallbackTexture(b.statics[1]->mpD3DTexture);

    static const float kPositions[] = {0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1};
    static const float kTexCoords[] = {0, 1, 0, 0, 1, 0, 1, 1};
    static const float kOne = 1.0f;
    FillBuffer(b.quadPositions, 4, 3, D3DVertexBuffer::eTypePosition, kPositions, 3);
    FillBuffer(b.quadTexCoords, 4, 2, D3DVertexBuffer::eTypeTexCoord, kTexCoords, 2);
    FillBuffer(b.constantOne, kConstantOneCount, 1, D3DVertexBuffer::eTypeAlpha, &kOne, 0);
}

void ReleaseBuiltInResources() {
    BuiltIns& b = B();
    b.falloff.clear();
    for (auto& texture : b.statics) texture.reset();
    b.defaultSetup = nullptr;
    b.defaultLookedUp = false;
    b.quadPositions.ReleaseDeviceBuffer();
    b.quadTexCoords.ReleaseDeviceBuffer();
    b.constantOne.ReleaseDeviceBuffer();
}

D3DTexture* GetStaticTexture(StaticTexture which) { return B().statics[int(which)].get(); }
D3DVertexBuffer& GetUnitQuadPositions() { return B().quadPositions; }
D3DVertexBuffer& GetUnitQuadTexCoords() { return B().quadTexCoords; }
D3DVertexBuffer& GetConstantOneStream(int vertices) {
    D3DVertexBuffer& ones = B().constantOne;
    // Growth needs an existing device buffer. A request for 70000 vertices after the usual 65535
    // refills the stream with 70000 ones; a smaller request leaves it alone.
    if (vertices > ones.mNumVerts && ones.mpD3DBuffer) {
        static const float kOne = 1.0f;
        FillBuffer(ones, vertices, 1, D3DVertexBuffer::eTypeAlpha, &kOne, 0);
    }
    return ones;
}

std::unique_ptr<D3DTexture> GenerateSphereEnvironmentMap(int size, int contrast) {
    auto texture = std::make_unique<D3DTexture>();
    texture->Create(uint32_t(size), uint32_t(size), false, false);
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(texture->Lock(pitch, 0));
    if (!bits) return texture;
    const size_t step = TexelBytes(*texture);
    const float last = float(size - 1);
    for (int y = 0; y < size; ++y) {
        uint8_t* row = bits + size_t(y) * size_t(pitch);
        for (int x = 0; x < size; ++x) {
            const float u = float(x) / last, v = float(y) / last;
            const float d = (2 * u - 1) * (2 * u - 1) + (2 * v - 1) * (2 * v - 1);
            // d is the squared distance from the centre, so brightness falls off as a parabola.
            // With size 128 and contrast 127, texel (63, 63) has d = 0.00012 and gets 253, not
            // 254: an even size has no texel exactly at the centre. A contrast from 0 to 127 keeps
            // the value inside a byte.
            const int value = d < 1.0f ? int(float(127 - contrast) + float(2 * contrast) * (1.0f - d)) : 127 - contrast;
            uint8_t* texel = row + size_t(x) * step;
            texel[0] = texel[1] = texel[2] = uint8_t(value);
            if (step == 4) texel[3] = 0;
        }
    }
    texture->Unlock(0);
    return texture;
}

D3DTexture* GetSpecularFalloffTexture(float eccentricity) {
    float e = eccentricity;
    // The negated comparison also sends a NaN to 0.01.
    if (!(e > 0.01f)) e = 0.01f;
    if (!(e < 1.0f)) e = 1.0f;
    // In double from the float, so 0.01f (just below 0.01) gives key 0.
    const int key = int(double(e) * 100.0);
    // A new key inserts an empty slot, and slot refers into the map, so filling it below stores
    // the texture in the cache. Keys run from 0 to 100, which bounds the cache at 101 textures.
    std::unique_ptr<D3DTexture>& slot = B().falloff[key];
    if (slot) return slot.get();

    slot = std::make_unique<D3DTexture>();
    D3DTexture& texture = *slot;
    texture.Create(kFalloffSize, kFalloffSize, true, true);
    // A smaller eccentricity gives a tighter highlight: e = 1 makes the exponent 2, e = 0.5 makes
    // it 5.
    const float exponent = 1.0f / (e * e) + 1.0f;
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(texture.Lock(pitch, 0));
    if (!bits) return &texture;
    for (int y = 0; y < kFalloffSize; ++y) {
        uint8_t* row = bits + size_t(y) * size_t(pitch);
        for (int x = 0; x < kFalloffSize; ++x) {
            const float dx = float(x - 32), dy = float(y - 32);
            // Distance from texel (32, 32), where 31 texels make 1. Rows and columns 0 and 63 lie
            // at least that far out, so the cut-off below keeps the border black. With e = 0.5, a
            // texel 16 away has r = 0.516, s = 0.689 and level 0.155, stored as 39.
            const float r = std::sqrt(dx * dx + dy * dy) * (1.0f / 31.0f);
            float level = 0.0f;
            if (r < 0.984375f) {
                const float s = std::max(std::cos(r * std::numbers::pi_v<float> / 2.0f), 0.0f);
                level = std::pow(s, exponent);
            }
            const int value = std::clamp(int(level * 255.0f), 0, 255);
            uint8_t* texel = row + size_t(x) * 4;
            texel[0] = texel[1] = texel[2] = uint8_t(value);
            texel[3] = 255;
        }
    }
    texture.Unlock(0);
    texture.GenerateMipLevels();
    return &texture;
}

void ApplyDefaultPixelShader() {
    BuiltIns& b = B();
    // A failed lookup is remembered too, so FindPixelShader reports a missing "Default" once per
    // device creation and not on each call.
    if (!b.defaultLookedUp) {
        b.defaultSetup = FindPixelShader(String("Default"));
        b.defaultLookedUp = true;
    }
    if (!b.defaultSetup) return;
    ShaderParams defaults;
    b.defaultSetup->Apply(&defaults);
}
