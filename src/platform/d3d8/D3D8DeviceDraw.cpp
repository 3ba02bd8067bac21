// The device's draw calls: checks, GL state from the render and stage states, and the
// draw itself.
#include "platform/d3d8/D3D8Device.h"

#include "core/Console.h"
#include "platform/d3d8/D3D8Buffer.h"
#include "platform/d3d8/D3D8Defaults.h"
#include "platform/d3d8/D3D8Level.h"
#include "platform/d3d8/D3D8StageProgram.h"
#include "platform/d3d8/D3D8Texture.h"
#include "platform/d3d8/D3D8VertexProgram.h"
#include "platform/d3d8/D3D8VertexStage.h"
#include "platform/d3d8/GLHeaders.h"

#include <bit>
#include <cstdint>

namespace {

// PrepareDraw refuses counts above this before VerticesOf multiplies them: at the limit a triangle
// list needs 16777215 * 3 = 50331645 vertices, which still fits uint32_t and GLsizei.
constexpr uint32_t kMaxPrimitives = 0x00FFFFFF;   // the caps' MaxPrimitiveCount

// Vertices (or indices) read by `count` primitives; 0 for an unknown type.
uint32_t VerticesOf(D3DPRIMITIVETYPE type, uint32_t count) {
    // Strips and fans share vertices, so 10 triangles take 30 vertices as a list but 12 as a strip
    // or fan. A fan of 0 still gives 2, so an empty draw needs its own test.
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    }
    return 0;
}

GLenum Mode(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

GLenum Compare(uint32_t func) {
    switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum BlendFactor(uint32_t factor) {
    switch (factor) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum BlendEquation(uint32_t op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Operations and arguments the stages do not build are named once each.
void ReportUnbuilt(const D3D8StageKey& key) {
    // The flags last as long as the process, so an unbuilt value is not reported again on each
    // draw; the mask keeps the index inside the 64 entries.
    static bool reportedOps[64] = {};
    static bool reportedArgs[64] = {};
    for (uint32_t i = 0; i < key.count; ++i) {
        const D3D8StageKey::Stage& s = key.stages[i];
        for (uint32_t op : {s.colorOp, s.alphaOp})
            if (!D3D8StageOperationBuilt(op) && !reportedOps[op & 63]) {
                reportedOps[op & 63] = true;
                ConsoleReportf(0, "Render", "Draw: texture operation %u is not built; it passes the colour on", op);
            }
        for (uint32_t arg : {s.colorArg1, s.colorArg2, s.alphaArg1, s.alphaArg2})
            if (!D3D8StageArgumentBuilt(arg) && !reportedArgs[arg & 63]) {
                reportedArgs[arg & 63] = true;
                ConsoleReportf(0, "Render", "Draw: texture argument %u is not built; it reads CURRENT", arg);
            }
    }
}

// Points one attribute at the buffer bound to GL_ARRAY_BUFFER, which BindInputs binds first; the
// pointer passed to GL is a byte offset into that buffer, not an address.
void VertexPointer(const D3D8VertexInput& input, uint32_t stride, uintptr_t offset) {
    const GLuint loc = input.location;
    const auto* at = reinterpret_cast<const void*>(offset + input.offset);
    switch (input.type) {
    case D3DVSDT_FLOAT1:
    case D3DVSDT_FLOAT2:
    case D3DVSDT_FLOAT3:
    case D3DVSDT_FLOAT4:
        // D3DVSDT_FLOAT1 is 0, so the type plus one is the component count: FLOAT3 is 2 and gives
        // 3.
        glVertexAttribPointer(loc, GLint(input.type) + 1, GL_FLOAT, GL_FALSE, GLsizei(stride), at);
        break;
    case D3DVSDT_D3DCOLOR:
        // Bytes (b, g, r, a) in memory read as (r, g, b, a) / 255.
        glVertexAttribPointer(loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), at);
        break;
    case D3DVSDT_UBYTE4:
        glVertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, GL_FALSE, GLsizei(stride), at);
        break;
    case D3DVSDT_SHORT2:
        glVertexAttribPointer(loc, 2, GL_SHORT, GL_FALSE, GLsizei(stride), at);
        break;
    case D3DVSDT_SHORT4:
        glVertexAttribPointer(loc, 4, GL_SHORT, GL_FALSE, GLsizei(stride), at);
        break;
    }
}

} // namespace

// Finds the vertex stage for the current handle. Odd handles are created shaders and are looked
// up; even ones are vertex format codes, for which a fixed-function stage is made on first use and
// kept. A refusal returns null with the error in result.
D3D8VertexStage* D3D8Device::VertexStageForDraw(const char* what, HRESULT& result) {
    result = D3D_OK;
    if (mVertexShader & 1u) {
        const auto found = mVertexShaders.find(mVertexShader);
        if (found == mVertexShaders.end() || !found->second.stage) {
            result = D3D8Refuse(what, "the vertex shader has no programme");
            return nullptr;
        }
        return found->second.stage.get();
    }
    if (!D3D8FixedVertexStage::Supports(mVertexShader)) {
        result = D3D8Refuse(what, "the vertex format is not one the device draws");
        return nullptr;
    }
    std::unique_ptr<D3D8FixedVertexStage>& fixed = mFixedStages[mVertexShader];
    if (!fixed) fixed = std::make_unique<D3D8FixedVertexStage>(mVertexShader);
    // Set on every draw, since the transforms may have changed while the kept stage stayed the
    // same.
    fixed->SetTransforms(mWorld, mView, mProjection);
    return fixed.get();
}

// Runs the checks the three draw calls share. False means the caller must stop and return result,
// which may be D3D_OK, as for a lost device or an empty draw. True leaves vertices at 1 or more,
// stage non-null and the GL context current.
bool D3D8Device::PrepareDraw(const char* what, D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                             uint32_t& vertices, D3D8VertexStage*& stage, HRESULT& result) {
    result = D3D_OK;
    if (mLoss != D3D8DeviceLoss::None) return false;
    if (!mInScene) {
        result = D3D8Refuse(what, "not between BeginScene and EndScene");
        return false;
    }
    if (primitiveCount > kMaxPrimitives) {
        result = D3D8Refuse(what, "more primitives than the caps allow");
        return false;
    }
    vertices = VerticesOf(type, primitiveCount);
    // Known types need at least one vertex for a primitive, so 0 here can only mean an unknown
    // type.
    if (vertices == 0 && primitiveCount > 0) {
        result = D3D8Refuse(what, "unknown primitive type");
        return false;
    }
    if (primitiveCount == 0) return false;
    stage = VertexStageForDraw(what, result);
    return stage && MakeCurrent();
}

// Tells whether the bound buffers reach as far as vertex last for each input the stage reads. With
// stride 32, last 99 and a three-float input at offset 12, the end is 99 * 32 + 12 + 12 = 3192
// bytes, which fits a buffer of 3200.
bool D3D8Device::StreamsHold(const D3D8VertexStage& stage, uint64_t last, bool userStream0) const {
    for (const D3D8VertexInput& input : stage.Inputs()) {
        if (userStream0 && input.stream == 0) continue;
        const Stream& s = mStreams[input.stream];
        // An unset stream passes because BindInputs gives its inputs a constant instead of reading
        // memory.
        if (!s.buffer) continue;
        const auto* buffer = static_cast<const D3D8VertexBuffer*>(s.buffer);
        // Buffers are far below 2^40 bytes; a product past that cannot fit either.
        if (s.stride && last > (uint64_t(1) << 40) / s.stride) return false;
        const uint64_t end = last * s.stride + input.offset + D3D8VertexTypeBytes(input.type);
        if (end > buffer->Length()) return false;
    }
    return true;
}

// Sets up GL for one draw: textures and samplers, programme, fixed state, uniforms, then vertex
// inputs. It expects the range checks done and the context current. False means there is no
// programme, so the caller must not draw. A userBuffer other than 0 supplies stream 0 with
// userStride.
bool D3D8Device::Bind(const D3D8VertexStage& stage, unsigned userBuffer, uint32_t userStride) {
    const auto& rs = mRenderStates;
    // Textures of the enabled stages, uploaded as they are bound.
    std::array<bool, 4> textured{};
    for (uint32_t i = 0; i < kD3D8Stages && mStageStates[i][D3DTSS_COLOROP] != D3DTOP_DISABLE; ++i) {
        auto* texture = dynamic_cast<D3D8Texture*>(mTextures[i]);
        if (!texture) continue;
        // The unit is selected before GLTexture is called, so that the texture lands on this
        // stage's unit.
        glActiveTexture(GL_TEXTURE0 + i);
        textured[i] = texture->GLTexture() != 0;
        if (!textured[i]) continue;
        const auto& ss = mStageStates[i];
        glBindSampler(i, mPipeline.Sampler(ss[D3DTSS_ADDRESSU], ss[D3DTSS_ADDRESSV],
                                           ss[D3DTSS_MAGFILTER], ss[D3DTSS_MINFILTER],
                                           ss[D3DTSS_MIPFILTER]));
    }
    // The alpha test and its comparison go into the key, but the reference value is a uniform, so
    // changing only the reference keeps the same programme.
    const D3D8StageKey key = D3D8MakeStageKey(mStageStates, textured, rs[D3DRS_ALPHATESTENABLE] != 0,
                                              rs[D3DRS_ALPHAFUNC]);
    ReportUnbuilt(key);
    D3D8Pipeline::Program* program = mPipeline.Use(stage, key);
    if (!program) return false;

    glBindFramebuffer(GL_FRAMEBUFFER, mBackFramebuffer);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_PRIMITIVE_RESTART);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthRange(mViewport.MinZ, mViewport.MaxZ);
    // Depth testing needs both the state and a depth buffer made with the device. With the test
    // off GL writes no depth either, whatever the mask below says.
    if (rs[D3DRS_ZENABLE] != D3DZB_FALSE && mParams.EnableAutoDepthStencil) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(Compare(rs[D3DRS_ZFUNC]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    // After the flip to GL's window, Direct3D's clockwise is GL's counter-clockwise.
    glFrontFace(GL_CCW);
    switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_CW: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
    case D3DCULL_CCW: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
    default: glDisable(GL_CULL_FACE); break;
    }
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]), dst = BlendFactor(rs[D3DRS_DESTBLEND]);
        // The two BOTH values fix both factors from the source state alone and override the
        // destination state. BlendFactor has no case for them, so src is GL_ONE until here.
        if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
            src = GL_SRC_ALPHA;
            dst = GL_ONE_MINUS_SRC_ALPHA;
        } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
            src = GL_ONE_MINUS_SRC_ALPHA;
            dst = GL_SRC_ALPHA;
        }
        glBlendFunc(src, dst);
        glBlendEquation(BlendEquation(rs[D3DRS_BLENDOP]));
    } else {
        glDisable(GL_BLEND);
    }

    const float pixel[2] = {1.0f / float(mViewport.Width), 1.0f / float(mViewport.Height)};
    program->Send(0, program->pixel, 2, pixel);
    const float alphaRef = float(rs[D3DRS_ALPHAREF] & 0xFF);
    program->Send(1, program->alphaRef, 1, &alphaRef);
    // The factor is packed as ARGB and sent as RGBA: 0x80FF4000 becomes about (1.0, 0.251, 0.0,
    // 0.502).
    const uint32_t f = rs[D3DRS_TEXTUREFACTOR];
    const float factor[4] = {float((f >> 16) & 0xFF) / 255.0f, float((f >> 8) & 0xFF) / 255.0f,
                             float(f & 0xFF) / 255.0f, float(f >> 24) / 255.0f};
    program->Send(2, program->factor, 4, factor);
    // The first argument of Send differs for each value: the matrices take 3 + i and the luminance
    // pairs 7 + i, so four stages use 3 to 6 and 7 to 10 without meeting.
    for (uint32_t i = 0; i < key.count; ++i) {
        const auto& ss = mStageStates[i];
        // These states carry floats as raw bits in a uint32_t, so they are reinterpreted, not
        // converted: 0x3F800000 is 1.0.
        const float bump[4] = {std::bit_cast<float>(ss[D3DTSS_BUMPENVMAT00]),
                               std::bit_cast<float>(ss[D3DTSS_BUMPENVMAT01]),
                               std::bit_cast<float>(ss[D3DTSS_BUMPENVMAT10]),
                               std::bit_cast<float>(ss[D3DTSS_BUMPENVMAT11])};
        program->Send(3 + int(i), program->bump[i], 4, bump);
        const float lum[2] = {std::bit_cast<float>(ss[D3DTSS_BUMPENVLSCALE]),
                              std::bit_cast<float>(ss[D3DTSS_BUMPENVLOFFSET])};
        program->Send(7 + int(i), program->lum[i], 2, lum);
    }
    stage.SetUniforms(program->id);
    if (stage.UsesConstants()) UploadConstants();
    BindInputs(stage, userBuffer, userStride);
    return true;
}

// Binds the constant block and sends what has changed. The first call creates the buffer and sends
// all of it; later calls send the registers from mChangedFirst up to but not including
// mChangedEnd, or nothing when that range is empty.
void D3D8Device::UploadConstants() {
    const bool made = mConstantBuffer == 0;
    if (made) glGenBuffers(1, &mConstantBuffer);
    glBindBufferBase(GL_UNIFORM_BUFFER, kD3D8ConstantBinding, mConstantBuffer);
    if (made) {
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(sizeof mConstants), mConstants.data(), GL_DYNAMIC_DRAW);
    } else if (mChangedFirst < mChangedEnd) {
        // A draw mostly changes a register or two: the rest of the block stays put.
        constexpr size_t kRegister = 4 * sizeof(float);
        // With registers 4 and 5 changed, first is 4 and end is 6: 32 bytes go to byte 64, taken
        // from float 16.
        glBufferSubData(GL_UNIFORM_BUFFER, GLintptr(mChangedFirst * kRegister),
                        GLsizeiptr((mChangedEnd - mChangedFirst) * kRegister),
                        mConstants.data() + size_t(mChangedFirst) * 4);
    } else {
        return;
    }
    // First above end is the empty range, so the test above finds nothing to send until a register
    // changes.
    mChangedFirst = 96;
    mChangedEnd = 0;
    ++mConstantUploads;
}

// Connects each input of the stage to its source and enables only the arrays in use.
// mEnabledInputs mirrors what is enabled in mVertexArray, so switching that object's arrays
// elsewhere without updating it would leave the comparison below wrong.
void D3D8Device::BindInputs(const D3D8VertexStage& stage, unsigned userBuffer, uint32_t userStride) {
    glBindVertexArray(mVertexArray);
    uint32_t enabled = 0;
    for (const D3D8VertexInput& input : stage.Inputs()) {
        uint32_t stride = 0;
        if (userBuffer && input.stream == 0) {
            glBindBuffer(GL_ARRAY_BUFFER, userBuffer);
            stride = userStride;
        } else if (Stream& s = mStreams[input.stream]; s.buffer) {
            static_cast<D3D8VertexBuffer*>(s.buffer)->GLBuffer(GL_ARRAY_BUFFER);
            stride = s.stride;
        } else {
            // A declared input without a stream reads (0, 0, 0, 1).
            glVertexAttrib4f(input.location, 0.0f, 0.0f, 0.0f, 1.0f);
            continue;
        }
        enabled |= 1u << input.location;
        // Stride 0 repeats the first vertex, as one instance's value does.
        glVertexAttribDivisor(input.location, stride == 0 ? 1 : 0);
        VertexPointer(input, stride, 0);
    }
    for (GLuint loc = 0; loc < 16; ++loc) {
        const uint32_t bit = 1u << loc;
        if ((enabled & bit) == (mEnabledInputs & bit)) continue;
        if (enabled & bit) glEnableVertexAttribArray(loc);
        else glDisableVertexAttribArray(loc);
    }
    mEnabledInputs = enabled;
}

// The last vertex read is startVertex + vertices - 1: 10 listed triangles from vertex 6 read up to
// vertex 35.
HRESULT D3D8Device::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex,
                                  uint32_t primitiveCount) {
    const char* what = "DrawPrimitive";
    uint32_t vertices = 0;
    D3D8VertexStage* stage = nullptr;
    HRESULT result;
    if (!PrepareDraw(what, type, primitiveCount, vertices, stage, result)) return result;
    if (!StreamsHold(*stage, uint64_t(startVertex) + vertices - 1, false))
        return D3D8Refuse(what, "the vertices reach past a stream's buffer");
    // A stream with stride 0, or no stream at all, passes StreamsHold at any start, so GLint's
    // limit needs its own test.
    if (uint64_t(startVertex) + vertices > 0x7FFFFFFF) return D3D8Refuse(what, "vertices out of range");
    if (!Bind(*stage, 0, 0)) return D3DERR_DRIVERINTERNALERROR;
    glDrawArrays(Mode(type), GLint(startVertex), GLsizei(vertices));
    return D3D_OK;
}

HRESULT D3D8Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t, uint32_t,
                                         uint32_t startIndex, uint32_t primitiveCount) {
    // The minimum index and vertex count are hints; the indices themselves are checked.
    const char* what = "DrawIndexedPrimitive";
    uint32_t count = 0;
    D3D8VertexStage* stage = nullptr;
    HRESULT result;
    if (!PrepareDraw(what, type, primitiveCount, count, stage, result)) return result;
    if (!mIndices) return D3D8Refuse(what, "no index buffer");
    auto* indices = static_cast<D3D8IndexBuffer*>(mIndices);
    const uint64_t size = indices->IndexBytes();
    // Compared in bytes: start 30 and 6 indices of 16 bits need 36 * 2 = 72 bytes. The test
    // precedes MaxIndex, so that the range it searches lies inside the buffer.
    if ((uint64_t(startIndex) + count) * size > indices->Length())
        return D3D8Refuse(what, "the indices reach past the index buffer");
    if (mBaseVertexIndex > 0x7FFFFFFF) return D3D8Refuse(what, "base vertex out of range");
    const uint64_t last = uint64_t(mBaseVertexIndex) + indices->MaxIndex(startIndex, count);
    if (!StreamsHold(*stage, last, false))
        return D3D8Refuse(what, "an index reaches past a stream's buffer");
    if (!Bind(*stage, 0, 0)) return D3DERR_DRIVERINTERNALERROR;
    // The element buffer binding belongs to the vertex array object, so this must follow Bind,
    // which binds that object.
    indices->GLBuffer(GL_ELEMENT_ARRAY_BUFFER);
    glDrawElementsBaseVertex(Mode(type), GLsizei(count),
                             size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(startIndex) * size),
                             GLint(mBaseVertexIndex));
    return D3D_OK;
}

// Draws from the caller's memory: the vertices go into a GL buffer through the pipeline and act as
// stream 0, while other streams keep the buffers set for them.
HRESULT D3D8Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                                    const void* vertexData, uint32_t vertexStride) {
    const char* what = "DrawPrimitiveUP";
    if (!vertexData) return D3D8Refuse(what, "null vertices");
    uint32_t vertices = 0;
    D3D8VertexStage* stage = nullptr;
    HRESULT result;
    if (!PrepareDraw(what, type, primitiveCount, vertices, stage, result)) return result;
    // Without this test an attribute would run into the next vertex and, at the last one, past the
    // bytes handed over.
    for (const D3D8VertexInput& input : stage->Inputs())
        if (input.stream == 0 && input.offset + D3D8VertexTypeBytes(input.type) > vertexStride)
            return D3D8Refuse(what, "the stride is shorter than a vertex");
    if (!StreamsHold(*stage, vertices - 1, true))
        return D3D8Refuse(what, "the vertices reach past a stream's buffer");
    const unsigned buffer = mPipeline.UserVertices(vertexData, size_t(vertices) * vertexStride);
    // The result is kept for later so that stream 0 is unset even when binding fails.
    const bool bound = Bind(*stage, buffer, vertexStride);
    // As on Direct3D, stream 0 is unset after a user-memory draw.
    SetStreamSource(0, nullptr, 0);
    if (!bound) return D3DERR_DRIVERINTERNALERROR;
    glDrawArrays(Mode(type), 0, GLsizei(vertices));
    return D3D_OK;
}
