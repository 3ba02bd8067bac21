// The device's vertex-programme draws against the same GL work written by hand, on
// Mesa's software renderer in the device's own context (glFinish per iteration):
// one indexed mesh through a Simple-like lit programme; 2,000 small draws with a
// constant and a stage operation changing between them; a frame of 50 lit textured
// meshes at 800×600 (engine only); and the first link of a programme pair.
//
// Every case but the last draws one untimed frame first: the first draw of a state
// compiles Mesa's shader variants, a cost that landed in whichever case first drew
// that state (Mesa keeps them for the process), so a case measured differently alone
// and after another. llvmpipe takes its rasteriser thread count (LP_NUM_THREADS, else
// one a core the process may use) once, when the process makes its first device: it
// is the environment's for the whole run, never a case's own.
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3d8/GLHeaders.h"
#include "platform/d3dx/D3DXAssembler.h"

#include "HeadlessDevice.h"
#include "RatioReporter.h"

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// glibc raises its mmap threshold each time a large mapped block is freed, so a
// case run after one that freed large buffers had the driver's per-draw blocks
// served from the heap, and alone had them mapped and unmapped on every draw (a
// cost that hid the difference between the sides). Fixed before any case, every
// case measures the same alone and in the full run.
const bool kFixedMallocThresholds =
    mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;

// Clip position from c0-c3, one directional light (c14 direction, c15 colour) over the
// ambient c9 at half intensity, the texture coordinates as given.
constexpr const char* kProgramme =
    "vs.1.1\n"
    "m4x4 oPos, v0, c0\n"
    "dp3 r0.x, v2, c14\n"
    "max r0.x, r0.x, c20.y\n"
    "mul r1, r0.x, c15\n"
    "add r1, r1, c9\n"
    "mul oD0.xyz, r1, c20.z\n"
    "mov oD0.w, c20.x\n"
    "mov oT0.xy, v1\n";

constexpr const char* kPeerVertex =
    "#version 330 core\n"
    "layout(location = 0) in vec3 aPosition;\nlayout(location = 1) in vec2 aTex;\n"
    "layout(location = 2) in vec3 aNormal;\nuniform vec4 c[96];\n"
    "out vec4 vDiffuse;\nout vec2 vTex;\n"
    "void main() {\n"
    "    vec4 p = vec4(aPosition, 1.0);\n"
    "    gl_Position = vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3]));\n"
    "    float d = max(dot(aNormal, c[14].xyz), 0.0);\n"
    "    vDiffuse = vec4(clamp((c[15].rgb * d + c[9].rgb) * 0.5, 0.0, 1.0), 1.0);\n"
    "    vTex = aTex;\n}\n";

std::string PeerFragment(bool doubled) {
    return std::string("#version 330 core\nin vec4 vDiffuse;\nin vec2 vTex;\nuniform sampler2D uTex0;\n"
                       "out vec4 fragColor;\nvoid main() { vec4 t = texture(uTex0, vTex);\n"
                       "fragColor = clamp(vec4(") +
           (doubled ? "2.0 * " : "") + "t.rgb * vDiffuse.rgb, t.a), 0.0, 1.0); }\n";
}

struct Mesh {
    std::vector<float> positions, tex, normals;
    std::vector<uint32_t> indices;
};

// A grid of columns × rows quads filling the square (x0, y0)-(x0 + size, y0 + size).
Mesh Grid(uint32_t columns, uint32_t rows, float x0, float y0, float size) {
    Mesh m;
    for (uint32_t j = 0; j <= rows; ++j)
        for (uint32_t i = 0; i <= columns; ++i) {
            const float u = float(i) / float(columns), v = float(j) / float(rows);
            m.positions.insert(m.positions.end(), {x0 + u * size, y0 + v * size, 0.5f});
            m.tex.insert(m.tex.end(), {u, v});
            m.normals.insert(m.normals.end(), {0.0f, std::sin(u * 3.0f), std::cos(u * 3.0f)});
        }
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < columns; ++i) {
            const uint32_t a = j * (columns + 1) + i, b = a + 1, c = a + columns + 1, d = c + 1;
            m.indices.insert(m.indices.end(), {a, b, c, b, d, c});
        }
    return m;
}

using Device = HeadlessDevice;

// The constants every case loads: identity transform, light, ambient, (1, 0, 0.5, 255).
std::vector<float> Constants() {
    std::vector<float> c(96 * 4, 0.0f);
    for (int r = 0; r < 4; ++r) c[size_t(r) * 4 + size_t(r)] = 1.0f;
    const float light[] = {0.0f, 0.6f, 0.8f, 0.0f}, colour[] = {0.9f, 0.8f, 0.7f, 1.0f},
                ambient[] = {0.3f, 0.3f, 0.4f, 1.0f}, misc[] = {1.0f, 0.0f, 0.5f, 255.0f};
    std::memcpy(&c[14 * 4], light, 16);
    std::memcpy(&c[15 * 4], colour, 16);
    std::memcpy(&c[9 * 4], ambient, 16);
    std::memcpy(&c[20 * 4], misc, 16);
    return c;
}

// The engine side: a mesh's streams, the programme and a texture on a device.
class EngineScene {
public:
    EngineScene(IDirect3DDevice8* device, const std::vector<Mesh>& meshes) : mDevice(device) {
        for (const Mesh& m : meshes) {
            Streams s;
            s.position = Buffer(m.positions.data(), m.positions.size() * 4);
            s.tex = Buffer(m.tex.data(), m.tex.size() * 4);
            s.normal = Buffer(m.normals.data(), m.normals.size() * 4);
            device->CreateIndexBuffer(uint32_t(m.indices.size() * 4), 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &s.indices);
            uint8_t* data = nullptr;
            s.indices->Lock(0, 0, &data, 0);
            std::memcpy(data, m.indices.data(), m.indices.size() * 4);
            s.indices->Unlock();
            s.vertices = uint32_t(m.positions.size() / 3);
            s.triangles = uint32_t(m.indices.size() / 3);
            mStreams.push_back(s);
        }
        mHandle = CreateProgramme();
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mTexture);
        D3DLOCKED_RECT locked;
        mTexture->LockRect(0, &locked, nullptr, 0);
        std::memset(locked.pBits, 0xC0, 4 * size_t(locked.Pitch));
        mTexture->UnlockRect(0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetVertexShader(mHandle);
        const std::vector<float> c = Constants();
        device->SetVertexShaderConstant(0, c.data(), 96);
        device->SetTexture(0, mTexture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    }
    ~EngineScene() {
        mDevice->SetTexture(0, nullptr);
        for (uint32_t s = 0; s < 3; ++s) mDevice->SetStreamSource(s, nullptr, 0);
        mDevice->SetIndices(nullptr, 0);
        for (Streams& s : mStreams) {
            s.position->Release();
            s.tex->Release();
            s.normal->Release();
            s.indices->Release();
        }
        mTexture->Release();
        mDevice->DeleteVertexShader(mHandle);
    }
    uint32_t CreateProgramme() {
        ID3DXBuffer* code = nullptr;
        D3DXAssembleShader(kProgramme, uint32_t(std::strlen(kProgramme)), 0, nullptr, &code, nullptr);
        const uint32_t declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                        D3DVSD_STREAM(1), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                                        D3DVSD_STREAM(2), D3DVSD_REG(2, D3DVSDT_FLOAT3), D3DVSD_END()};
        uint32_t handle = 0;
        if (code) {
            mDevice->CreateVertexShader(declaration, static_cast<const uint32_t*>(code->GetBufferPointer()),
                                        &handle, 0);
            code->Release();
        }
        return handle;
    }
    // Binds mesh `i`; its triangles.
    uint32_t Bind(size_t i) {
        const Streams& s = mStreams[i];
        mDevice->SetStreamSource(0, s.position, 12);
        mDevice->SetStreamSource(1, s.tex, 8);
        mDevice->SetStreamSource(2, s.normal, 12);
        mDevice->SetIndices(s.indices, 0);
        return s.triangles;
    }
    uint32_t Vertices(size_t i) const { return mStreams[i].vertices; }
    bool Ok() const { return mHandle != 0; }

private:
    struct Streams {
        IDirect3DVertexBuffer8 *position = nullptr, *tex = nullptr, *normal = nullptr;
        IDirect3DIndexBuffer8* indices = nullptr;
        uint32_t vertices = 0, triangles = 0;
    };
    IDirect3DVertexBuffer8* Buffer(const void* data, size_t bytes) {
        IDirect3DVertexBuffer8* vb = nullptr;
        mDevice->CreateVertexBuffer(uint32_t(bytes), 0, 0, D3DPOOL_MANAGED, &vb);
        uint8_t* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, data, bytes);
        vb->Unlock();
        return vb;
    }
    IDirect3DDevice8* mDevice;
    std::vector<Streams> mStreams;
    IDirect3DTexture8* mTexture = nullptr;
    uint32_t mHandle = 0;
};

GLuint PeerProgram(bool doubled) {
    const std::string fs = PeerFragment(doubled);
    const GLuint program = glCreateProgram();
    for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, kPeerVertex}, {GL_FRAGMENT_SHADER, fs.c_str()}}) {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        glAttachShader(program, s);
        glDeleteShader(s);
    }
    glLinkProgram(program);
    return program;
}

// The peer side: the same buffers and texture straight in GL, in the device's context.
class PeerScene {
public:
    explicit PeerScene(const Mesh& m) {
        glGenVertexArrays(1, &mVao);
        glBindVertexArray(mVao);
        glGenBuffers(4, mBuffers);
        const std::pair<const std::vector<float>*, int> streams[] = {{&m.positions, 3}, {&m.tex, 2}, {&m.normals, 3}};
        for (GLuint i = 0; i < 3; ++i) {
            glBindBuffer(GL_ARRAY_BUFFER, mBuffers[i]);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(streams[i].first->size() * 4), streams[i].first->data(), GL_STATIC_DRAW);
            glEnableVertexAttribArray(i);
            glVertexAttribPointer(i, streams[i].second, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffers[3]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * 4), m.indices.data(), GL_STATIC_DRAW);
        std::vector<uint8_t> texels(64, 0xC0);
        glActiveTexture(GL_TEXTURE0);
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        mPrograms[0] = PeerProgram(true);
        mPrograms[1] = PeerProgram(false);
        const std::vector<float> c = Constants();
        for (GLuint p : mPrograms) {
            glUseProgram(p);
            glUniform4fv(glGetUniformLocation(p, "c"), 96, c.data());
        }
        glUseProgram(mPrograms[0]);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    }
    ~PeerScene() {
        glDeleteProgram(mPrograms[0]);
        glDeleteProgram(mPrograms[1]);
        glDeleteTextures(1, &mTexture);
        glDeleteBuffers(4, mBuffers);
        glDeleteVertexArrays(1, &mVao);
    }
    GLuint Program(int i) const { return mPrograms[i]; }

private:
    GLuint mVao = 0, mBuffers[4] = {}, mTexture = 0, mPrograms[2] = {};
};

// (a) One mesh of state.range(0) thousand triangles.
void BM_EngineMesh(benchmark::State& state) {
    Device d(256, 256);
    if (!d.device) return state.SkipWithError("no device");
    const uint32_t quads = uint32_t(state.range(0)) * 500;
    EngineScene scene(d.device, {Grid(quads / 50, 50, -0.9f, -0.9f, 1.8f)});
    if (!scene.Ok()) return state.SkipWithError("no programme");
    const uint32_t triangles = scene.Bind(0);
    auto frame = [&] {
        d.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        d.device->BeginScene();
        d.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, scene.Vertices(0), 0, triangles);
        d.device->EndScene();
        glFinish();
    };
    frame();
    for (auto _ : state) frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * triangles);
}

void BM_PeerMesh(benchmark::State& state) {
    Device d(256, 256);
    if (!d.device) return state.SkipWithError("no device");
    d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);   // makes the context current
    const uint32_t quads = uint32_t(state.range(0)) * 500;
    const Mesh mesh = Grid(quads / 50, 50, -0.9f, -0.9f, 1.8f);
    PeerScene scene(mesh);
    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, GLsizei(mesh.indices.size()), GL_UNSIGNED_INT, nullptr);
        glFinish();
    };
    frame();
    for (auto _ : state) frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh.indices.size() / 3));
}

// (b) 2,000 draws of two triangles each, a constant and the stage operation changing
// between them.
constexpr uint32_t kSmallDraws = 2000;

void BM_EngineSmallDraws(benchmark::State& state) {
    Device d(256, 256);
    if (!d.device) return state.SkipWithError("no device");
    EngineScene scene(d.device, {Grid(40, 50, -0.9f, -0.9f, 1.8f)});
    if (!scene.Ok()) return state.SkipWithError("no programme");
    scene.Bind(0);
    auto frame = [&] {
        d.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        d.device->BeginScene();
        for (uint32_t i = 0; i < kSmallDraws; ++i) {
            const float ambient[4] = {float(i & 7) / 8.0f, 0.3f, 0.4f, 1.0f};
            d.device->SetVertexShaderConstant(9, ambient, 1);
            d.device->SetTextureStageState(0, D3DTSS_COLOROP, (i & 1) ? D3DTOP_MODULATE : D3DTOP_MODULATE2X);
            d.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, scene.Vertices(0), i * 6, 2);
        }
        d.device->EndScene();
        glFinish();
    };
    frame();
    for (auto _ : state) frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallDraws);
}

void BM_PeerSmallDraws(benchmark::State& state) {
    Device d(256, 256);
    if (!d.device) return state.SkipWithError("no device");
    d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    PeerScene scene(Grid(40, 50, -0.9f, -0.9f, 1.8f));
    const GLint locations[2] = {glGetUniformLocation(scene.Program(0), "c[9]"),
                                glGetUniformLocation(scene.Program(1), "c[9]")};
    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (uint32_t i = 0; i < kSmallDraws; ++i) {
            const int p = int(i & 1);
            glUseProgram(scene.Program(p));
            glUniform4f(locations[p], float(i & 7) / 8.0f, 0.3f, 0.4f, 1.0f);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, reinterpret_cast<void*>(uintptr_t(i) * 24));
        }
        glFinish();
    };
    frame();
    for (auto _ : state) frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallDraws);
}

// (c) Frames of 800×600: clear, 50 lit textured meshes of 2,000 triangles, present,
// on the process's rasteriser threads.
void BM_EngineScene(benchmark::State& state) {
    Device d(800, 600);
    if (!d.device) return state.SkipWithError("no device");
    std::vector<Mesh> meshes;
    for (uint32_t i = 0; i < 50; ++i)
        meshes.push_back(Grid(40, 25, -1.0f + float(i % 10) * 0.19f, -1.0f + float(i / 10) * 0.38f, 0.4f));
    EngineScene scene(d.device, meshes);
    if (!scene.Ok()) return state.SkipWithError("no programme");
    auto frame = [&] {
        d.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        d.device->BeginScene();
        for (size_t m = 0; m < meshes.size(); ++m) {
            const uint32_t triangles = scene.Bind(m);
            d.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, scene.Vertices(m), 0, triangles);
        }
        d.device->EndScene();
        d.device->Present(nullptr, nullptr, nullptr, nullptr);
        glFinish();
    };
    frame();
    for (auto _ : state) frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// (d) The first draw of a new programme: assembly, creation, GLSL, compile and link.
void BM_EngineFirstProgramme(benchmark::State& state) {
    Device d(64, 64);
    if (!d.device) return state.SkipWithError("no device");
    EngineScene scene(d.device, {Grid(1, 1, -0.5f, -0.5f, 1.0f)});
    scene.Bind(0);
    for (auto _ : state) {
        const uint32_t handle = scene.CreateProgramme();
        d.device->SetVertexShader(handle);
        d.device->BeginScene();
        d.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, scene.Vertices(0), 0, 2);
        d.device->EndScene();
        glFinish();
        d.device->DeleteVertexShader(handle);
    }
}

void BM_PeerFirstProgramme(benchmark::State& state) {
    Device d(64, 64);
    if (!d.device) return state.SkipWithError("no device");
    d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    PeerScene scene(Grid(1, 1, -0.5f, -0.5f, 1.0f));
    for (auto _ : state) {
        const GLuint program = PeerProgram(true);
        glUseProgram(program);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        glFinish();
        glDeleteProgram(program);
    }
}

} // namespace

BENCHMARK(BM_EngineMesh)->Name("Mesh/engine")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerMesh)->Name("Mesh/peer")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSmallDraws)->Name("SmallDraws/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerSmallDraws)->Name("SmallDraws/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineScene)->Name("Scene800x600")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineFirstProgramme)->Name("FirstProgramme/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerFirstProgramme)->Name("FirstProgramme/peer")->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN();
