// Draw calls through the device against the same GL work issued straight to GL: a
// frame of 256 small textured quads from one vertex and index buffer, the stage-0
// colour operation alternating between MODULATE and MODULATE2X from quad to quad (the
// cost of the device's checks, state translation and programme choice per draw).
// Both run on Mesa's software renderer in the device's own context.
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3d8/GLHeaders.h"

#include "HeadlessDevice.h"
#include "RatioReporter.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A 16 by 16 grid. Its 1,024 vertices are well within the reach of 16-bit indices.
constexpr uint32_t kQuads = 256;

// 24 bytes without padding: position at 0, colour at 12, texture coordinates at 16. The layout
// must agree with both the FVF code of the engine's side and the attribute offsets of the peer's.
struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

std::vector<Vertex> Vertices() {
    std::vector<Vertex> v;
    for (uint32_t i = 0; i < kQuads; ++i) {
        // Quads stand 0.125 apart and are 0.05 wide, so none overlap. Quad 17, in column 1 of row
        // 1, starts at (-0.875, -0.875); the last column ends at 0.925, inside the clip range.
        const float x = -1.0f + float(i % 16) / 8.0f, y = -1.0f + float(i / 16) / 8.0f, s = 0.05f;
        v.push_back({x, y, 0.5f, 0xFF808080u, 0, 0});
        v.push_back({x + s, y, 0.5f, 0xFF808080u, 1, 0});
        v.push_back({x, y + s, 0.5f, 0xFF808080u, 0, 1});
        v.push_back({x + s, y + s, 0.5f, 0xFF808080u, 1, 1});
    }
    return v;
}

// Two triangles per quad over its own four vertices: quad 2 gives 8, 9, 10 and 9, 11, 10. The
// highest index is 1023.
std::vector<uint16_t> Indices() {
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < kQuads; ++i)
        for (uint32_t k : {0u, 1u, 2u, 1u, 3u, 2u}) out.push_back(uint16_t(i * 4 + k));
    return out;
}

struct Device : HeadlessDevice {
    Device() : HeadlessDevice(256, 256) {}
};

void BM_EngineDraws(benchmark::State& state) {
    Device d;
    IDirect3DDevice8* device = d.device;
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<Vertex> vertices = Vertices();
    const std::vector<uint16_t> indices = Indices();
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    IDirect3DTexture8* texture = nullptr;
    const uint32_t fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    device->CreateVertexBuffer(uint32_t(vertices.size() * sizeof(Vertex)), 0, fvf, D3DPOOL_MANAGED, &vb);
    device->CreateIndexBuffer(uint32_t(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
    uint8_t* data = nullptr;
    // A size of 0 locks the whole buffer.
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices.data(), indices.size() * 2);
    ib->Unlock();
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    // Clears by pitch over four rows, so any row padding is covered too; every channel of every
    // texel becomes 0xC0.
    std::memset(locked.pBits, 0xC0, 4 * size_t(locked.Pitch));
    texture->UnlockRect(0);
    // The vertices carry no normals; with lighting off their diffuse colour is used directly.
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // In Direct3D 8 an FVF code passed as the vertex shader selects the fixed-function pipeline
    // for that vertex layout.
    device->SetVertexShader(fvf);
    device->SetStreamSource(0, vb, sizeof(Vertex));
    device->SetIndices(ib, 0);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        for (uint32_t i = 0; i < kQuads; ++i) {
            // The operation changes before every draw, also across frames: quad 255 uses
            // MODULATE2X and quad 0 goes back to MODULATE. No draw can reuse the previous one's
            // state.
            device->SetTextureStageState(0, D3DTSS_COLOROP, (i & 1) ? D3DTOP_MODULATE2X : D3DTOP_MODULATE);
            // The start is counted in indices, six to a quad, while the vertex range given is
            // always the whole buffer.
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4 * kQuads, i * 6, 2);
        }
        device->EndScene();
        // Waits until the frame is really rendered, so the software renderer's work falls inside
        // the timing on both sides.
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
    // The bindings are cleared first so that the device gives up its references and the releases
    // below are the last ones.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    texture->Release();
    ib->Release();
    vb->Release();
}

// Builds the shader equivalent of MODULATE or, when doubled, MODULATE2X. With texel 0xC0 (0.753)
// and diffuse 0x80 (0.502) the colour is about 0.378, or 0.756 doubled. Alpha comes from the
// texture alone and is not doubled.
GLuint Program(bool doubled) {
    const char* vs =
        "#version 330 core\n"
        "layout(location = 0) in vec3 aPosition;\nlayout(location = 1) in vec4 aDiffuse;\n"
        "layout(location = 2) in vec2 aTex0;\nuniform mat4 uTransform;\n"
        "out vec4 vDiffuse;\nout vec2 vTex;\n"
        "void main() { gl_Position = uTransform * vec4(aPosition, 1.0); vDiffuse = aDiffuse; vTex = aTex0; }\n";
    const std::string fs = std::string(
        "#version 330 core\nin vec4 vDiffuse;\nin vec2 vTex;\nuniform sampler2D uTex0;\n"
        "out vec4 fragColor;\nvoid main() { vec4 t = texture(uTex0, vTex);\n"
        "fragColor = clamp(vec4(") + (doubled ? "2.0 * " : "") + "t.rgb * vDiffuse.rgb, t.a), 0.0, 1.0); }\n";
    const GLuint program = glCreateProgram();
    for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs.c_str()}}) {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        glAttachShader(program, s);
        // An attached shader is only marked here; GL frees it when the program is deleted.
        glDeleteShader(s);
    }
    glLinkProgram(program);
    return program;
}

// The same frame straight to GL: two programmes, one vertex array, the states set once.
void BM_PeerDraws(benchmark::State& state) {
    Device d;   // only for its context and framebuffer
    if (!d.device) {
        state.SkipWithError("no device");
        return;
    }
    d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);   // makes the context current
    const std::vector<Vertex> vertices = Vertices();
    const std::vector<uint16_t> indices = Indices();
    GLuint vao = 0, buffers[2] = {}, texture = 0;
    glGenVertexArrays(1, &vao);
    // Bound before the buffers and attributes, because the vertex array records the index buffer
    // and the attribute pointers set up below.
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    // GL_BGRA matches the byte order of a D3D colour in little-endian memory, and GL requires the
    // normalized flag with it.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    std::vector<uint8_t> texels(64, 0xC0);
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    // The default minifying filter expects mip levels; with only level 0 the texture would be
    // incomplete and would not sample its texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLuint programs[2] = {Program(false), Program(true)};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (uint32_t i = 0; i < kQuads; ++i) {
            glUseProgram(programs[i & 1]);
            // Uniforms belong to a program, so the matrix goes to whichever one was just chosen.
            // The lookup and upload on each draw are part of the peer's cost.
            glUniformMatrix4fv(glGetUniformLocation(programs[i & 1], "uTransform"), 1, GL_FALSE, identity);
            // The offset is in bytes: six 16-bit indices are 12, so quad 2 starts at byte 24,
            // where the engine's side passes index 12.
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(uintptr_t(i) * 12));
        }
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
    // The GL objects are deleted while the device, and with it the context, still exists; it goes
    // when the function returns.
    glDeleteProgram(programs[0]);
    glDeleteProgram(programs[1]);
    glDeleteTextures(1, &texture);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
}

} // namespace

BENCHMARK(BM_EngineDraws)->Name("Draws/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerDraws)->Name("Draws/peer")->Unit(benchmark::kMicrosecond);

RATIO_BENCHMARK_MAIN();
