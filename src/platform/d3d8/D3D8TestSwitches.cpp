/*
 * Lets tests set and read things the device interface does not offer: two process-wide flags, the
 * device's loss state and counters, and two read-backs from GL. The probes take interface pointers
 * and use dynamic_cast to see whether the object is this renderer's own; a null or foreign pointer
 * gives no effect or an empty answer. D3D8TestAccess reaches the device's private members on their
 * behalf.
 */
#include "platform/d3d8/D3D8TestSwitches.h"

#include "platform/d3d8/D3D8Device.h"
#include "platform/d3d8/D3D8Texture.h"
#include "platform/d3d8/D3D8VertexProgram.h"
#include "platform/d3d8/D3D8VertexStage.h"
#include "platform/d3d8/GLHeaders.h"

#include <array>

// What the probes read and set inside a device of ours.
struct D3D8TestAccess {
    static void SetLoss(D3D8Device& device, D3D8DeviceLoss loss) { device.mLoss = loss; }
    static uint64_t ConstantUploads(const D3D8Device& device) { return device.mConstantUploads; }
    // Links a temporary programme around the shader's vqVertex function, draws the vertices as
    // points with rasterising off and reads the recorded outputs back. On failure it returns false
    // with out empty, because out is sized only after the link has succeeded.
    static bool CaptureVertexOutputs(D3D8Device& device, uint32_t handle, uint32_t startVertex,
                                     uint32_t count, std::vector<D3D8VertexOutput>& out) {
        out.clear();
        const auto found = device.mVertexShaders.find(handle);
        if (found == device.mVertexShaders.end() || !found->second.stage || count == 0 || !device.MakeCurrent())
            return false;
        const D3D8VertexStage& stage = *found->second.stage;
        // The last vertex read, worked out in 64 bits so that a large start cannot wrap: start 10
        // and count 4 ask for vertex 13. The test for a zero count above keeps the subtraction
        // from going below the start.
        if (!device.StreamsHold(stage, uint64_t(startVertex) + count - 1, false)) return false;
        const std::string source = "#version 330 core\n" + stage.Source() +
                                   "out vec4 xfPosition, xfDiffuse, xfSpecular, xfTex0, xfTex1, "
                                   "xfTex2, xfTex3;\n"
                                   "void main() {\n"
                                   "    vqVertex(xfPosition, xfDiffuse, xfSpecular, xfTex0, xfTex1,\n"
                                   "             xfTex2, xfTex3);\n"
                                   "    gl_Position = vec4(0.0);\n}\n";
        const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
        const char* text = source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        const GLuint program = glCreateProgram();
        glAttachShader(program, shader);
        // The order must match the fields of D3D8VertexOutput, since the interleaved buffer is
        // copied straight into it: seven vec4 values make 28 floats, or 112 bytes, a vertex.
        static const char* const kVaryings[] = {"xfPosition", "xfDiffuse", "xfSpecular", "xfTex0",
                                                "xfTex1", "xfTex2", "xfTex3"};
        // Varyings take effect at link time, so they have to be named before glLinkProgram.
        glTransformFeedbackVaryings(program, 7, kVaryings, GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(program);
        // An attached shader is only marked for deletion here; GL frees it together with the
        // programme.
        glDeleteShader(shader);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            glDeleteProgram(program);
            return false;
        }
        const GLuint block = glGetUniformBlockIndex(program, kD3D8ConstantBlock);
        // A shader that uses no constants may have no active block, and then there is nothing to
        // bind.
        if (block != GL_INVALID_INDEX) glUniformBlockBinding(program, block, kD3D8ConstantBinding);
        glUseProgram(program);
        device.UploadConstants();
        device.BindInputs(stage, 0, 0);
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
        out.resize(count);
        const auto bytes = GLsizeiptr(count * sizeof(D3D8VertexOutput));
        glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, bytes, nullptr, GL_STATIC_READ);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
        glEnable(GL_RASTERIZER_DISCARD);
        glBeginTransformFeedback(GL_POINTS);
        // One point per vertex keeps the records in vertex order, one for one, with no vertices
        // repeated by primitive assembly.
        glDrawArrays(GL_POINTS, GLint(startVertex), GLsizei(count));
        glEndTransformFeedback();
        glDisable(GL_RASTERIZER_DISCARD);
        // Waits until GL has finished the draw, so the copy holds complete results.
        glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, bytes, out.data());
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
        glDeleteBuffers(1, &buffer);
        glDeleteProgram(program);
        return true;
    }
};

namespace {

bool gReducedCaps = false;
bool gForceDxtDecode = false;

} // namespace

// The flag belongs to the process, not to one device, so it stays set for later tests until it is
// switched off.
void D3D8SetReducedCaps(bool reduced) { gReducedCaps = reduced; }
bool D3D8ReducedCaps() { return gReducedCaps; }
void D3D8SetForceDxtDecode(bool force) { gForceDxtDecode = force; }
bool D3D8ForceDxtDecode() { return gForceDxtDecode; }

void D3D8SetDeviceLoss(IDirect3DDevice8* device, D3D8DeviceLoss loss) {
    if (auto* ours = dynamic_cast<D3D8Device*>(device)) D3D8TestAccess::SetLoss(*ours, loss);
}

size_t D3D8ProgramCount(IDirect3DDevice8* device) {
    auto* ours = dynamic_cast<D3D8Device*>(device);
    return ours ? ours->ProgramCount() : 0;
}

uint64_t D3D8ConstantUploads(IDirect3DDevice8* device) {
    auto* ours = dynamic_cast<D3D8Device*>(device);
    return ours ? D3D8TestAccess::ConstantUploads(*ours) : 0;
}

bool D3D8CaptureVertexOutputs(IDirect3DDevice8* device, uint32_t handle, uint32_t startVertex,
                              uint32_t count, std::vector<D3D8VertexOutput>& out) {
    auto* ours = dynamic_cast<D3D8Device*>(device);
    return ours && D3D8TestAccess::CaptureVertexOutputs(*ours, handle, startVertex, count, out);
}

std::string D3D8RendererDescription(IDirect3DDevice8* device) {
    auto* ours = dynamic_cast<D3D8Device*>(device);
    return ours ? ours->RendererDescription() : std::string();
}

// Asking for the GL texture first uploads the written levels and makes the context current, which
// the GL calls below rely on. On failure rgba keeps its old contents.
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
    // This read ignores the texture's swizzle, so the loop below applies it by hand.
    glGetTexImage(GL_TEXTURE_2D, GLint(level), GL_RGBA, GL_FLOAT, raw.data());
    GLint swizzle[4];
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    rgba.resize(raw.size());
    // An L8 texel of 0.5 arrives as (0.5, 0, 0, 1), and its swizzle of red, red, red, one turns it
    // into (0.5, 0.5, 0.5, 1).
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

