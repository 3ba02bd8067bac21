#include "platform/d3d8/D3D8TestSwitches.h"

#include "platform/d3d8/D3D8Device.h"
#include "platform/d3d8/D3D8Texture.h"
#include "platform/d3d8/GLHeaders.h"

#include <array>

namespace {

bool gReducedCaps = false;
bool gForceDxtDecode = false;

} // namespace

void D3D8SetReducedCaps(bool reduced) { gReducedCaps = reduced; }
bool D3D8ReducedCaps() { return gReducedCaps; }
void D3D8SetForceDxtDecode(bool force) { gForceDxtDecode = force; }
bool D3D8ForceDxtDecode() { return gForceDxtDecode; }

void D3D8SetDeviceLoss(IDirect3DDevice8* device, D3D8DeviceLoss loss) {
    if (auto* ours = dynamic_cast<D3D8Device*>(device)) ours->SetLoss(loss);
}

size_t D3D8ProgramCount(IDirect3DDevice8* device) {
    auto* ours = dynamic_cast<D3D8Device*>(device);
    return ours ? ours->ProgramCount() : 0;
}

uint64_t D3D8ConstantUploads(IDirect3DDevice8* device) {
    auto* ours = dynamic_cast<D3D8Device*>(device);
    return ours ? ours->ConstantUploads() : 0;
}

bool D3D8CaptureVertexOutputs(IDirect3DDevice8* device, uint32_t handle, uint32_t startVertex,
                              uint32_t count, std::vector<D3D8VertexOutput>& out) {
    auto* ours = dynamic_cast<D3D8Device*>(device);
    return ours && ours->CaptureVertexOutputs(handle, startVertex, count, out);
}

std::string D3D8RendererDescription(IDirect3DDevice8* device) {
    auto* ours = dynamic_cast<D3D8Device*>(device);
    return ours ? ours->RendererDescription() : std::string();
}

bool D3D8ReadTextureLevel(IDirect3DTexture8* texture, uint32_t level, std::vector<float>& rgba) {
    auto* ours = dynamic_cast<D3D8Texture*>(texture);
    if (!ours || level >= ours->GetLevelCount()) return false;
    const unsigned name = ours->GLTexture();
    if (!name) return false;
    const D3D8Level& l = *ours->Level(level);
    std::vector<float> raw(size_t(l.width) * l.height * 4);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTexImage(GL_TEXTURE_2D, GLint(level), GL_RGBA, GL_FLOAT, raw.data());
    GLint swizzle[4];
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    rgba.resize(raw.size());
    for (size_t t = 0; t < raw.size(); t += 4) {
        for (int c = 0; c < 4; ++c) {
            switch (swizzle[c]) {
            case GL_RED: rgba[t + c] = raw[t]; break;
            case GL_GREEN: rgba[t + c] = raw[t + 1]; break;
            case GL_BLUE: rgba[t + c] = raw[t + 2]; break;
            case GL_ALPHA: rgba[t + c] = raw[t + 3]; break;
            case GL_ONE: rgba[t + c] = 1.0f; break;
            default: rgba[t + c] = 0.0f; break;
            }
        }
    }
    return true;
}

