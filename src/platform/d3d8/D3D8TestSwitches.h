#pragma once
// Switches and probes for the engine's tests: a smaller caps record, a device made lost,
// the DXT decoder forced, texels read back from the GL texture as a draw samples them,
// and a vertex shader's outputs captured. Compiled into test builds only (ENGINE_TESTS)
// and never installed: a Release library has none of them, and the engine's own code
// reads the switches only where ENGINE_TEST_SWITCHES is defined.
#include "platform/d3d8/D3D8Device.h"
#include "platform/d3d8/D3D8Interfaces.h"

#include <string>
#include <vector>

// One vertex's outputs of a vertex programme: oPos, oD0, oD1, oT0-oT3.
struct D3D8VertexOutput {
    float position[4], diffuse[4], specular[4], tex[4][4];
};

// Caps without the bump-mapping operations and with two stages (until switched off).
void D3D8SetReducedCaps(bool reduced);
bool D3D8ReducedCaps();
// Makes a device of ours lost or resettable.
void D3D8SetDeviceLoss(IDirect3DDevice8* device, D3D8DeviceLoss loss);
// Decodes DXT textures on upload as on a driver without S3TC (devices made after it).
void D3D8SetForceDxtDecode(bool force);
bool D3D8ForceDxtDecode();
// The level as the GL texture holds it after upload, read with glGetTexImage and
// passed through the texture's swizzle: width × height RGBA floats, row 0 on top.
bool D3D8ReadTextureLevel(IDirect3DTexture8* texture, uint32_t level,
                          std::vector<float>& rgba);
// The GL programmes a device of ours has linked so far (one per vertex side and
// texture-stage key).
size_t D3D8ProgramCount(IDirect3DDevice8* device);
// The GL renderer and version a device draws with ("" for none).
std::string D3D8RendererDescription(IDirect3DDevice8* device);
// Times a device of ours sent its vertex-shader constants to GL.
uint64_t D3D8ConstantUploads(IDirect3DDevice8* device);
// Runs vertex shader `handle` over vertices startVertex… of the device's bound streams
// with its constants (transform feedback); the outputs before the raster conventions.
bool D3D8CaptureVertexOutputs(IDirect3DDevice8* device, uint32_t handle, uint32_t startVertex,
                              uint32_t count, std::vector<D3D8VertexOutput>& out);
