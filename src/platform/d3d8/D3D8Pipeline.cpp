/*
 * Builds GL programmes and sampler objects on demand and keeps them in maps until Release deletes
 * them. Use tries the last programme, then the map, and only then compiles, links and reads the
 * uniform locations. Remember records each pair that succeeds, so the next call with the same pair
 * skips the map search. Send compares the bits of a uniform's value with what its slot last
 * received and makes no GL call when they match.
 */
#include "platform/d3d8/D3D8Pipeline.h"

#include "core/Console.h"
#include "platform/d3d8/D3D8VertexProgram.h"
#include "platform/d3d8/GLHeaders.h"

#include <cstring>
#include <vector>

namespace {

// The epilogue every vertex stage ends in: Direct3D's clip space to GL's. Pixel
// centres move from integer to half-integer coordinates (+w / size in clip units),
// y flips so row 0 stays on top of the framebuffer, which stores rows top first, and
// depth goes from 0..1 to -1..1.
constexpr const char* kVertexMain =
    "uniform vec2 uPixel;\n"
    "out vec4 vDiffuse;\nout vec4 vSpecular;\n"
    "out vec4 vTex0;\nout vec4 vTex1;\nout vec4 vTex2;\nout vec4 vTex3;\n"
    "void main() {\n"
    "    vec4 p;\n"
    "    vqVertex(p, vDiffuse, vSpecular, vTex0, vTex1, vTex2, vTex3);\n"
    "    gl_Position = vec4(p.x + p.w * uPixel.x, -p.y + p.w * uPixel.y, 2.0 * p.z - p.w, p.w);\n"
    "}\n";

// A shader that fails to compile is still returned: the link then fails too, and the log filled
// here is what gets reported. On success the log is left alone, so a vertex error survives a good
// fragment compile.
GLuint Compile(GLenum type, const std::string& source, std::string& log) {
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        std::vector<char> buffer(4096);
        glGetShaderInfoLog(shader, GLsizei(buffer.size()), nullptr, buffer.data());
        log = buffer.data();
    }
    return shader;
}

// BORDER and MIRRORONCE act as CLAMP here, repeating the edge texel; WRAP and unknown values
// repeat the texture.
GLint Address(uint32_t mode) {
    switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
    case D3DTADDRESS_BORDER:
    case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

} // namespace

// The programme must be in use, since glUniform writes to the current one. Count may not exceed 4,
// the room in bits.
void D3D8Pipeline::Program::Send(int slot, int location, int count, const float* values) {
    if (location < 0) return;
    // Comparing bits instead of floats keeps 0.0 and -0.0 apart and lets a NaN match itself.
    // Components past count stay zero, so they never cause a mismatch between calls with the same
    // count.
    std::array<uint32_t, 4> bits{};
    std::memcpy(bits.data(), values, size_t(count) * sizeof(float));
    if (known[size_t(slot)] && sent[size_t(slot)] == bits) return;
    known[size_t(slot)] = true;
    sent[size_t(slot)] = bits;
    switch (count) {
    case 1: glUniform1fv(location, 1, values); break;
    case 2: glUniform2fv(location, 1, values); break;
    default: glUniform4fv(location, 1, values); break;
    }
}

// The pointer returned points into mPrograms. A std::map does not move its elements on insertion,
// so it and mLast hold until Release.
D3D8Pipeline::Program* D3D8Pipeline::Use(const D3D8VertexStage& vertex,
                                               const D3D8StageKey& stages) {
    const std::string& vertexKey = vertex.Key();
    // Only linked programmes reach mLast, so its id needs no check here.
    if (mLast && stages == mLastStages && vertexKey == mLastVertexKey) {
        glUseProgram(mLast->id);
        return mLast;
    }
    auto key = std::make_pair(vertexKey, stages);
    auto found = mPrograms.find(key);
    if (found != mPrograms.end()) {
        // An id of 0 marks a pair that failed before; it is not built again.
        if (!found->second.id) return nullptr;
        glUseProgram(found->second.id);
        Remember(vertexKey, stages, &found->second);
        return &found->second;
    }
    // The entry goes in before the build with id 0, so returning early on a failed link leaves the
    // failure mark behind. The key holds its own copy of vertexKey, which stays usable after the
    // move.
    Program& p = mPrograms[std::move(key)];
    std::string log;
    // The version line must come first, and kVertexMain last because it calls vqVertex. The
    // fragment source brings its own version line.
    const GLuint vs = Compile(GL_VERTEX_SHADER, "#version 330 core\n" + vertex.Source() + kVertexMain, log);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, D3D8FragmentSource(stages), log);
    const GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    // GL only flags an attached shader for deletion; it goes when the programme does.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &linked);
    if (!linked) {
        // A compile error says more than the link error it causes, so the link log is read only
        // when no compile log exists.
        if (log.empty()) {
            std::vector<char> buffer(4096);
            glGetProgramInfoLog(id, GLsizei(buffer.size()), nullptr, buffer.data());
            log = buffer.data();
        }
        glDeleteProgram(id);
        // Kept as a failed entry so the report comes once.
        ConsoleReportf(0, "Render", "Draw: GL refused the programme %s: %s", vertex.Key().c_str(),
                       log.c_str());
        return nullptr;
    }
    p.id = id;
    glUseProgram(id);
    // Every programme reads the one constant buffer.
    if (const GLuint block = glGetUniformBlockIndex(id, kD3D8ConstantBlock); block != GL_INVALID_INDEX)
        glUniformBlockBinding(id, block, kD3D8ConstantBinding);
    p.pixel = glGetUniformLocation(id, "uPixel");
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        p.tex[i] = glGetUniformLocation(id, ("uTex" + n).c_str());
        p.bump[i] = glGetUniformLocation(id, ("uBump" + n).c_str());
        p.lum[i] = glGetUniformLocation(id, ("uLum" + n).c_str());
        // Sampler uniform i reads texture unit i. The programme keeps this value, so it is set
        // once, while the programme is in use.
        if (p.tex[i] >= 0) glUniform1i(p.tex[i], i);
    }
    p.factor = glGetUniformLocation(id, "uFactor");
    p.alphaRef = glGetUniformLocation(id, "uAlphaRef");
    Remember(vertexKey, stages, &p);
    return &p;
}

unsigned D3D8Pipeline::Sampler(uint32_t addressU, uint32_t addressV, uint32_t mag, uint32_t min,
                               uint32_t mip) {
    // Anisotropic and the cubic filters act as linear.
    auto linear = [](uint32_t f) { return f >= D3DTEXF_LINEAR; };
    const GLint u = Address(addressU), v = Address(addressV);
    const bool magLinear = linear(mag), minLinear = linear(min);
    const uint32_t mipMode = mip == D3DTEXF_NONE ? 0 : linear(mip) ? 2 : 1;
    // Built from the translated GL values, so CLAMP and BORDER share a sampler. CLAMP both ways
    // with linear mag, point min and no mip gives 0x812F | 0x812F << 16 | 1 << 32 = 0x1812F812F.
    const uint64_t key = uint64_t(u) | uint64_t(v) << 16 | uint64_t(magLinear) << 32 |
                         uint64_t(minLinear) << 33 | uint64_t(mipMode) << 34;
    auto found = mSamplers.find(key);
    if (found != mSamplers.end()) return found->second;
    GLuint s = 0;
    glGenSamplers(1, &s);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, u);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, v);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    // Rows are the min filter, columns mipMode: linear min with point mip picks kMin[1][1],
    // GL_LINEAR_MIPMAP_NEAREST.
    static constexpr GLint kMin[2][3] = {
        {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
        {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}};
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, kMin[minLinear][mipMode]);
    mSamplers.emplace(key, s);
    return s;
}

// Each call replaces the whole contents, so a draw must be issued before the next call.
unsigned D3D8Pipeline::UserVertices(const void* data, size_t bytes) {
    if (!mUserBuffer) glGenBuffers(1, &mUserBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mUserBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
    return mUserBuffer;
}

void D3D8Pipeline::Remember(const std::string& vertexKey, const D3D8StageKey& stages,
                            Program* program) {
    mLastVertexKey = vertexKey;
    mLastStages = stages;
    mLast = program;
}

void D3D8Pipeline::Release() {
    // Cleared first because it points into mPrograms. The last keys may stay, as Use tests mLast
    // before them.
    mLast = nullptr;
    for (auto& [key, p] : mPrograms)
        if (p.id) glDeleteProgram(p.id);
    // Failed entries go as well, so a refused pair is tried and reported afresh afterwards.
    mPrograms.clear();
    for (auto& [key, s] : mSamplers) glDeleteSamplers(1, &s);
    mSamplers.clear();
    if (mUserBuffer) glDeleteBuffers(1, &mUserBuffer);
    mUserBuffer = 0;
}
