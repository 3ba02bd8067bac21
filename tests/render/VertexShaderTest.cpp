// The fifteen vertex programmes: they assemble at creation and after a reset, and each
// gives the outputs of the lighting, skinning, environment, bump and tangent-space
// maths worked out here in plain C++ for a few vertices (through the device's output
// capture), its registers loaded in the layout its SetConstants gives them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "render/RenderFixture.h"
#include "render/ShaderTestSupport.h"
#include "render/shader/BillboardShaderParams.h"
#include "render/texture/D3DTexture.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "render/shader/ShaderParams.h"
#include "render/shader/VertexShaders.h"

namespace {

using V4 = std::array<float, 4>;

// One test vertex with the inputs of all the programmes; BindVertices gives each field a stream of
// its own, so a programme can ignore the fields it does not declare.
struct Vertex {
    Vector3 p;
    float uv[2];
    Vector3 n;
    Vector3 w;
    // These are register offsets, not bone numbers: with four registers to a matrix, bone 1 is
    // written as 4. Place reads the first three and leaves the fourth unused.
    uint8_t idx[4];
    float uv2[2];
    float alpha;
    Vector3 t;
};

// What a programme gives for one vertex, as far as its class defines it.
struct Expected {
    V4 pos{};
    // An empty optional means the class does not define that output, and ExpectOutputs passes over
    // it.
    std::optional<Vector3> rgb;
    std::optional<float> alpha, specularAlpha;
    std::optional<V4> tex[4];
    // How many components of each coordinate set are compared; a class whose further components
    // matter raises its entry.
    int texComponents[4] = {2, 2, 2, 2};
};

// The fourth component of the register is left out, since it often carries something else, such as
// a range or an intensity.
float Dot3(const V4& a, const Vector3& b) { return a[0] * b.x + a[1] * b.y + a[2] * b.z; }
float Dot4(const V4& a, const V4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }
Vector3 Xyz(const V4& v) { return Vector3(v[0], v[1], v[2]); }
// The vector must not be zero: the division would give NaN and the comparison would fail.
Vector3 Norm(const Vector3& v) { return v / v.Length(); }
float Clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

// The registers as the device's shadow holds them.
struct Registers {
    V4 c[96];
    Registers() {
        // The values are copied at construction, so the object has to be built after the last
        // register a programme needs is loaded.
        for (int r = 0; r < 96; ++r) std::memcpy(c[r].data(), RenderDevice::GetConstantShadow(r), sizeof(V4));
    }
    // A row vector times the matrix loaded transposed from `reg`.
    V4 Times(const V4& v, int reg) const { return {Dot4(v, c[reg]), Dot4(v, c[reg + 1]), Dot4(v, c[reg + 2]), Dot4(v, c[reg + 3])}; }
    // Leaving out each register's fourth component drops the translation. A scale in the matrix
    // would stay in the result, as nothing is normalised here.
    Vector3 Rotate(const Vector3& v, int reg) const { return {Dot3(c[reg], v), Dot3(c[reg + 1], v), Dot3(c[reg + 2], v)}; }
};

// Position, normal and tangent, blended over three bones when skinned: bone i's matrix
// starts at c(24 + byte i), the weights as they come.
struct Placed {
    V4 p;
    Vector3 n, t;
};
Placed Place(const Vertex& v, const Registers& r, bool skinned) {
    const V4 p0{v.p.x, v.p.y, v.p.z, 1.0f};
    // Without skinning the inputs pass through in model space with w = 1.
    if (!skinned) return {p0, v.n, v.t};
    Placed out{{0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const float weights[3] = {v.w.x, v.w.y, v.w.z};
    for (int i = 0; i < 3; ++i) {
        // The offset is added to the first bone register: byte 4 reads c28 to c31, byte 8 reads
        // c32 to c35.
        const int reg = 24 + v.idx[i];
        const V4 p = r.Times(p0, reg);
        // w is blended along with the rest, so it ends as the sum of the weights: 0.5 + 0.3 + 0.2
        // gives 1, and three zero weights give 0. The weights are not rescaled to make up for a
        // different sum.
        for (int k = 0; k < 4; ++k) out.p[size_t(k)] += weights[i] * p[size_t(k)];
        // The blended normal and tangent keep whatever length results; normalising them would no
        // longer match the lighting below.
        out.n += r.Rotate(v.n, reg) * weights[i];
        out.t += r.Rotate(v.t, reg) * weights[i];
    }
    return out;
}

// Point light k's diffuse × attenuation.
float PointTerm(const Registers& r, int a, const Vector3& P, const Vector3& N) {
    // A light takes two registers: position and intensity in c[a], colour and range in c[a + 1].
    // The position is in the same space as P.
    const Vector3 L = Xyz(r.c[a]) - P;
    const float d = L.Length();
    // N is used at its own length, so a normal longer than 1 brightens the result; a surface
    // facing away is held at 0. P must not lie exactly on the light, where L / d has no value.
    const float diffuse = std::fmax(Dot(N, L / d), 0.0f);
    // The falloff is linear, then squared on return: at distance 5 with range 10, fall is 0.5 and
    // the light keeps a quarter. A range of 0 divides to infinity, which the minimum turns into 1,
    // so the light gives nothing.
    const float fall = 1.0f - std::fmin(d / r.c[a + 1][3], 1.0f);
    return diffuse * r.c[a][3] * fall * fall;
}

Vector3 HalfLit(const Registers& r, const Vector3& P, const Vector3& N) {
    const float f1 = PointTerm(r, 10, P, N), f2 = PointTerm(r, 12, P, N);
    // This term is not held at 0 as the point lights are, so a surface facing away loses light:
    // with ambient 0.8 and a colour of 0.4 it ends at 0.2 instead of 0.4.
    const float directional = Dot(N, Xyz(r.c[14]));
    Vector3 c = Xyz(r.c[11]) * f1 + Xyz(r.c[13]) * f2 + Xyz(r.c[15]) * directional + Xyz(r.c[9]);
    // Halving comes before the clamp, so sums up to 2 keep their differences; clamping first would
    // flatten everything above 1.
    c *= 0.5f;
    return {Clamp01(c.x), Clamp01(c.y), Clamp01(c.z)};
}

// The 1 in w lets the matrix's translation move the coordinates. c4 to c7 must hold the texture
// matrix, which is not so for BumpDeform.
V4 UvT(const Registers& r, const float uv[2]) { return r.Times({uv[0], uv[1], 0.0f, 1.0f}, 4); }
V4 Plain(const float uv[2]) { return {uv[0], uv[1], 0.0f, 1.0f}; }

// The result is normalised because N may be longer than 1, which also bends the reflection. With
// unit vectors, I = (0, 0, -1) on N = (0, 0, 1) returns (0, 0, 1).
Vector3 Reflect(const Vector3& I, const Vector3& N) { return Norm(I - N * (2.0f * Dot(I, N))); }

V4 EnvCoords(const Registers& r, const Vector3& P, const Vector3& N, int eye) {
    // The eye must be in the same space as P, which for these classes is the object's own, so c22
    // and c23 hold the world axes seen from that space.
    const Vector3 R = Reflect(Norm(P - Xyz(r.c[eye])), N);
    // The sign is turned: a reflection along a unit axis gives 0, one at right angles 0.5 and one
    // against it 1.
    return {0.5f - 0.5f * Dot(R, Xyz(r.c[22])), 0.5f - 0.5f * Dot(R, Xyz(r.c[23])), 0, 0};
}

// The specular alpha and the highlight coordinates.
void BumpSpecular(const Registers& r, const V4& P, const Vector3& N, int eye, bool ownAttenuation, int component,
                  Expected& e) {
    // The highlight is worked out in world space, so position and normal go through the matrix at
    // c16, while the light in c22 and the eye are read as world positions.
    const V4 W4 = r.Times(P, 16);
    const Vector3 W = Xyz(W4);
    const Vector3 toLight = Xyz(r.c[22]) - W;
    const Vector3 Lw = Norm(toLight);
    const Vector3 I = Norm(W - Xyz(r.c[eye]));
    const Vector3 R = Reflect(I, r.Rotate(N, 16));
    // A reflection that points away from the light gets no highlight at all; exactly at right
    // angles still passes.
    const float gate = Dot(R, Lw) >= 0.0f ? 1.0f : 0.0f;
    float f;
    if (ownAttenuation) {
        // This branch takes range and intensity from light 10 but the distance from c22, and has
        // no factor for the angle between normal and light; the other branch includes that angle
        // through PointTerm.
        const float fall = 1.0f - std::fmin(toLight.Length() / r.c[11][3], 1.0f);
        f = r.c[10][3] * fall * fall;
    } else {
        f = PointTerm(r, 10, Xyz(P), N);
    }
    // The lane of c23 depends on the class: 0 for BumpDeform, 3 for the others. The strength is
    // scaled by c8.w and raised by c8.x, so c8 = (0, 0, 0, 1) leaves f as it is.
    e.specularAlpha = gate * r.c[23][size_t(component)] * (f * r.c[8][3] + r.c[8][0]);
    // T and B span the plane across the light's direction, with the world X axis as helper. A
    // light lying exactly along X would make this cross product zero, so test positions must avoid
    // it.
    const Vector3 T = Norm(Cross(Lw, Vector3(1, 0, 0)));
    const Vector3 B = Norm(Cross(T, Lw));
    // When R points straight at the light both products are 0, which lands on the centre of the
    // map, (0.5, 0.5).
    e.tex[3] = V4{0.5f + 0.5f * Dot(B, R), 0.5f + 0.5f * Dot(T, R), 0, 0};
}

V4 TangentCoords(const Registers& r, const Vector3& P, const Vector3& N, const Vector3& T) {
    const Vector3 B = Norm(Cross(N, T));
    const Vector3 L = Norm(Xyz(r.c[22]) - P);
    // The first two components are moved from -1..1 into 0..1 for unit vectors, while the third
    // stays signed: a light behind the surface gives a negative value there.
    return {0.5f + 0.5f * Dot(T, L), 0.5f + 0.5f * Dot(B, L), Dot(N, L), 0.0f};
}

// The class's outputs from the maths of its description.
Expected Reference(const std::string& name, const Vertex& v, const Registers& r) {
    // The name decides the skinning: the four skinned classes are the ones with "Deform" in it.
    const bool skinned = name.find("Deform") != std::string::npos;
    const Placed placed = Place(v, r, skinned);
    const Vector3 P = Xyz(placed.p), N = placed.n;
    Expected e;
    e.pos = r.Times(name == "Text" || name == "Lightmap" ? V4{v.p.x, v.p.y, v.p.z, 1.0f} : placed.p, 0);
    auto lit = [&] { return HalfLit(r, P, N); };
    if (name == "Simple" || name == "SimpleDeform" || name == "QXFEvidence") {
        e.rgb = lit();
        e.alpha = v.alpha;
        e.tex[0] = UvT(r, v.uv);
        if (name != "QXFEvidence") e.tex[1] = Plain(v.uv2);
    } else if (name == "Text") {
        e.rgb = Xyz(r.c[9]);
        e.alpha = r.c[9][3];
        e.tex[0] = Plain(v.uv);
    } else if (name == "Billboard") {
        // c11 scales and c10 shifts x and y before the projection. The first vertex of the test,
        // (0.3, -0.2, 0.5), becomes (0.85, -0.6, 0.5); z is left alone.
        const V4 at{v.p.x * r.c[11][0] + r.c[10][0], v.p.y * r.c[11][1] + r.c[10][1], v.p.z, 1.0f};
        e.pos = r.Times(at, 0);
        e.rgb = Xyz(r.c[12]);
        // Alpha stays 1 whatever c12.w holds; the test loads 0.5 there so that a programme passing
        // it on would fail.
        e.alpha = 1.0f;
        e.tex[0] = Plain(v.uv);
    } else if (name == "Lightmap") {
        e.rgb = Vector3(0, 0, 0);
        e.alpha = 0.5f;
        e.tex[0] = e.tex[2] = e.tex[3] = Plain(v.uv2);
        e.tex[1] = UvT(r, v.uv);
    } else if (name == "Env" || name == "EnvDeform") {
        const Vector3 c = lit();
        e.rgb = c;
        // Alpha follows the brightest channel of the lit colour: (0.2, 0.6, 0.4) with c22.w = 0.7
        // gives 0.42.
        e.alpha = std::fmax(std::fmax(c.x, c.y), c.z) * r.c[22][3];
        e.tex[0] = e.tex[2] = UvT(r, v.uv);
        e.tex[1] = Plain(v.uv2);
        // In the skinned class c21 holds the index scale, so its eye lives in another register.
        e.tex[3] = EnvCoords(r, P, N, name == "Env" ? 21 : kEnvDeformEyeRegister);
    } else if (name == "EnvLightmap") {
        e.rgb = Vector3(0, 0, 0);
        e.alpha = r.c[22][3];
        e.tex[0] = Plain(v.uv2);
        e.tex[1] = e.tex[2] = UvT(r, v.uv);
        e.tex[3] = EnvCoords(r, P, N, 21);
    } else if (name == "Bump") {
        e.rgb = lit();
        e.alpha = 1.0f;
        e.tex[0] = e.tex[1] = e.tex[2] = UvT(r, v.uv);
        BumpSpecular(r, placed.p, N, 21, false, 3, e);
    } else if (name == "BumpDeform") {
        e.rgb = lit();
        e.alpha = 1.0f;
        e.tex[0] = e.tex[2] = Plain(v.uv);
        e.tex[1] = Plain(v.uv2);
        // The eye sits in c4 because c21 is taken by the index scale. That leaves no texture
        // matrix, which is why the coordinates of this class go out untouched.
        BumpSpecular(r, placed.p, N, 4, false, 0, e);
    } else if (name == "BumpLightmap") {
        e.rgb = Vector3(0, 0, 0);
        e.alpha = 0.5f;
        e.tex[0] = Plain(v.uv2);
        e.tex[1] = e.tex[2] = UvT(r, v.uv);
        // The one class that uses its own attenuation rather than the point light's full term.
        BumpSpecular(r, placed.p, N, 21, true, 3, e);
    } else if (name == "BumpDiffuse" || name == "BumpDiffuseDeform") {
        e.rgb = lit();
        e.alpha = 1.0f;
        // The skinned variant hands its coordinates on untouched; the other one sends them through
        // the texture matrix.
        e.tex[0] = e.tex[2] = skinned ? Plain(v.uv) : UvT(r, v.uv);
        e.tex[1] = TangentCoords(r, P, N, placed.t);
    } else if (name == "BumpDiffuseLightmap") {
        e.rgb = Vector3(1, 1, 1);
        e.alpha = 0.5f;
        e.tex[0] = e.tex[2] = UvT(r, v.uv);
        e.tex[1] = Plain(v.uv2);
        e.tex[3] = TangentCoords(r, P, N, placed.t);
        // Here z, the signed light term, and the 0 in w are compared too; BumpDiffuse and its
        // skinned variant have just x and y of the same result checked.
        e.texComponents[3] = 4;
    }
    return e;
}

// The order matters: the first test expects the shader list to hold the classes in exactly this
// sequence. The names also pick the branch in Reference.
const char* const kOrder[15] = {"Simple",      "SimpleDeform", "Text",        "QXFEvidence",       "Lightmap",
                                "Bump",        "BumpDeform",   "BumpLightmap", "Env",               "EnvDeform",
                                "EnvLightmap", "BumpDiffuse",  "BumpDiffuseDeform", "BumpDiffuseLightmap", "Billboard"};

class VertexShaderTest : public RenderFixture {
protected:
    void TearDown() override {
        // The device is missing when a test stopped before creating it, and then there are no
        // streams to unbind.
        IDirect3DDevice8* inner = Device() ? Device()->Inner() : nullptr;
        // A bound stream keeps a reference to its buffer, so the eight streams are emptied before
        // the buffers are released and before the base class ends the device.
        for (uint32_t s = 0; s < 8 && inner; ++s) inner->SetStreamSource(s, nullptr, 0);
        for (IDirect3DVertexBuffer8* vb : mBuffers) vb->Release();
        mBuffers.clear();
        RenderFixture::TearDown();
    }
    static std::vector<std::string>& Reports() { return RenderReports::Lines(); }

    // Each input in a stream of its own, as the declarations want them.
    void BindVertices(const std::vector<Vertex>& vertices) {
        IDirect3DDevice8* device = Device()->Inner();
        auto bind = [&](uint32_t stream, uint32_t size, auto&& write) {
            // Each stream is packed tightly, so its stride equals the size of one element and
            // vertex i starts at i * size.
            std::vector<uint8_t> bytes(size * vertices.size());
            for (size_t i = 0; i < vertices.size(); ++i) write(vertices[i], bytes.data() + i * size);
            IDirect3DVertexBuffer8* vb = nullptr;
            ASSERT_EQ(device->CreateVertexBuffer(uint32_t(bytes.size()), 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
            uint8_t* p = nullptr;
            ASSERT_EQ(vb->Lock(0, uint32_t(bytes.size()), &p, 0), D3D_OK);
            std::memcpy(p, bytes.data(), bytes.size());
            vb->Unlock();
            // The buffer is kept for TearDown, which gives back the reference that creation
            // returned.
            mBuffers.push_back(vb);
            ASSERT_EQ(device->SetStreamSource(stream, vb, size), D3D_OK);
        };
        // Copying through three plain floats keeps the stream at 12 bytes a vertex, whatever the
        // layout of Vector3.
        auto vec3 = [](const Vector3& v, uint8_t* out) {
            const float f[3] = {v.x, v.y, v.z};
            std::memcpy(out, f, 12);
        };
        bind(0, 12, [&](const Vertex& v, uint8_t* o) { vec3(v.p, o); });
        bind(1, 8, [](const Vertex& v, uint8_t* o) { std::memcpy(o, v.uv, 8); });
        bind(2, 12, [&](const Vertex& v, uint8_t* o) { vec3(v.n, o); });
        bind(3, 12, [&](const Vertex& v, uint8_t* o) { vec3(v.w, o); });
        bind(4, 4, [](const Vertex& v, uint8_t* o) { std::memcpy(o, v.idx, 4); });
        bind(5, 8, [](const Vertex& v, uint8_t* o) { std::memcpy(o, v.uv2, 8); });
        bind(6, 4, [](const Vertex& v, uint8_t* o) { std::memcpy(o, &v.alpha, 4); });
        bind(7, 12, [&](const Vertex& v, uint8_t* o) { vec3(v.t, o); });
    }

    // Runs the shader over the bound streams from vertex 0, so BindVertices and the register loads
    // come first and count must not exceed the bound vertices.
    std::vector<D3D8VertexOutput> Capture(D3DShader* shader, size_t count) {
        std::vector<D3D8VertexOutput> out;
        EXPECT_TRUE(D3D8CaptureVertexOutputs(Device()->Inner(), shader->GetHandle(), 0, uint32_t(count), out));
        return out;
    }

    // Compares every output the class defines, with the vertex's number.
    static void ExpectOutputs(const std::string& name, size_t vertex, const Expected& e, const D3D8VertexOutput& o,
                              float tolerance = 2e-4f) {
        SCOPED_TRACE(name + " vertex " + std::to_string(vertex));
        auto near = [&](float expected, float actual, const char* what) {
            // The tolerance is absolute up to a magnitude of 1 and relative beyond it: an expected
            // 0.3 may be off by 0.0002, an expected 20 by 0.004.
            EXPECT_NEAR(actual, expected, tolerance * std::fmax(1.0f, std::fabs(expected))) << what;
        };
        for (int k = 0; k < 4; ++k) near(e.pos[size_t(k)], o.position[k], "position");
        if (e.rgb) {
            near(e.rgb->x, o.diffuse[0], "diffuse r");
            near(e.rgb->y, o.diffuse[1], "diffuse g");
            near(e.rgb->z, o.diffuse[2], "diffuse b");
        }
        if (e.alpha) near(*e.alpha, o.diffuse[3], "diffuse alpha");
        if (e.specularAlpha) near(*e.specularAlpha, o.specular[3], "specular alpha");
        for (int t = 0; t < 4; ++t) {
            if (!e.tex[t]) continue;
            for (int k = 0; k < e.texComponents[t]; ++k) near((*e.tex[t])[size_t(k)], o.tex[t][k], "texcoord");
        }
    }

    RenderReports mReports;
    std::vector<IDirect3DVertexBuffer8*> mBuffers;
};

// A snapshot of the pointers in list order, so that a later one can be compared for both order and
// identity.
std::vector<D3DShader*> Listed() {
    std::vector<D3DShader*> list;
    for (D3DShader* s = D3DShader::GetList().mpHead; s; s = D3DShader::List::Next(s)) list.push_back(s);
    return list;
}

void Load(int reg, float x, float y, float z, float w) { RenderDevice::SetVertexShaderConstant(reg, x, y, z, w); }

// A transposed matrix in four registers from its rows.
void LoadMatrix(int reg, const D3DXMATRIX& m) {
    D3DXMATRIX t;
    // After transposing, each register holds one column of the matrix, so each output component is
    // a single dot product, as in Registers::Times.
    D3DXMatrixTranspose(&t, &m);
    RenderDevice::SetVertexShaderConstants(reg, &t.m[0][0], 4);
}

D3DXMATRIX Placement(const Quaternion& q, const Vector3& at, float scale = 1.0f) {
    return RenderDevice::MakeWorldMatrix(at, q, scale);
}

} // namespace

TEST_F(VertexShaderTest, AllFifteenAssembleAtCreationAndAgainAfterAReset) {
    const WindowHandle window = OpenWindow();
    ASSERT_TRUE(InitializeDevice(window));
    std::vector<D3DShader*> made = Listed();
    ASSERT_EQ(made.size(), 15u);
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(std::string(made[i]->GetName().c_str()), kOrder[i]);
        EXPECT_NE(made[i]->GetHandle(), 0u) << kOrder[i];
        EXPECT_NE(made[i]->GetDeclaration(), nullptr) << kOrder[i];
        // The lookup by name has to return the very object in the list, not another of the same
        // class.
        EXPECT_EQ(FindVertexShader(String(kOrder[i])), made[i]);
    }
    EXPECT_EQ(RenderReports::AboutShaders(), 0u) << Reports().front();

    // A reset re-creates them in place: the same objects, new device shaders.
    ASSERT_TRUE(InitializeDevice(window));
    // Comparing the pointers shows that the reset kept both the objects and their order, so
    // pointers held across it stay good.
    EXPECT_EQ(Listed(), made);
    for (D3DShader* s : made) EXPECT_NE(s->GetHandle(), 0u) << s->GetName().c_str();
    EXPECT_EQ(RenderReports::AboutShaders(), 0u) << Reports().front();

    // Names are exact; none is found without one.
    for (const char* name : {"simple", ""}) {
        // Clearing for each name makes the count below belong to this one failed lookup.
        Reports().clear();
        EXPECT_EQ(FindVertexShader(String(name)), nullptr) << name;
        ASSERT_EQ(Reports().size(), 1u) << name;
    }
}

TEST_F(VertexShaderTest, AMessageOfTheAssemblerLeavesTheShaderWithoutADeviceShader) {
    Start();
    D3DShader_Text* text = static_cast<D3DShader_Text*>(FindVertexShader(String("Text")));
    ASSERT_NE(text, nullptr);
    Reports().clear();
    // A temporary written and never read is only a warning, and enough.
    EXPECT_FALSE(text->AssembleAndCreate("vs.1.1\nmov r0, v0\nm4x4 oPos, v0, c0\n"));
    // The device shader made at start is gone too: a failed assembly does not leave the previous
    // one in use.
    EXPECT_EQ(text->GetHandle(), 0u);
    EXPECT_FALSE(Reports().empty());
    // The object stays in the list and can be found, although it has no device shader.
    EXPECT_EQ(FindVertexShader(String("Text")), text);
    // Create goes back to the class's own source, so the failed attempt did no lasting harm.
    EXPECT_TRUE(text->Create());
}

// Every class against the reference, its registers loaded as a draw leaves them: the
// base registers here, then the class's own (index scale, eyes).
TEST_F(VertexShaderTest, EveryProgrammeGivesTheOutputsOfItsMaths) {
    Start();
    // Vertices: plain, with a normal longer than 1 (never renormalised) and one facing
    // away from the lights; skinned over three bones and over one.
    std::vector<Vertex> vertices = {
        {{0.3f, -0.2f, 0.5f}, {0.25f, 0.75f}, {0, 0, 1}, {0.5f, 0.3f, 0.2f}, {0, 4, 8, 0}, {0.1f, 0.9f}, 0.6f, {1, 0, 0}},
        {{-0.5f, 0.4f, 0.1f}, {0.6f, 0.1f}, {0.3f, 0.9f, 0.6f}, {1, 0, 0}, {4, 0, 0, 0}, {0.7f, 0.2f}, 1.0f, {0, 0, 1}},
        {{0.1f, 0.2f, -0.3f}, {0.0f, 1.0f}, {0, 0, -1}, {0.2f, 0.2f, 0.6f}, {8, 4, 0, 0}, {0.5f, 0.5f}, 0.25f, {0, 1, 0}},
    };
    // The streams stay bound through the loop; just the registers and the shader change from one
    // programme to the next.
    BindVertices(vertices);

    D3DXMATRIX view, projection, texture;
    const D3DXVECTOR3 eye{0.5f, 1.0f, 4.0f}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveRH(&projection, 1.0f, 0.75f, 1.0f, 50.0f);
    // The product replaces the view matrix, so c0 to c3 take a position to clip space in one step.
    D3DXMatrixMultiply(&view, &view, &projection);
    // A turn of 30 degrees about Z (0.2588 is the sine of 15), doubled in size and shifted, so an
    // error in any of the three would show in the coordinates.
    texture = Placement(Quaternion(0, 0, 0.2588f, 0.9659f), Vector3(0.1f, 0.2f, 0), 2.0f);
    const Quaternion turn(0.1f, 0.3f, 0.0f, 0.9487f);
    for (const char* name : kOrder) {
        // Everything is loaded anew for each programme, since the previous turn may have replaced
        // c4, c10 to c12 or c21 to c23 with values of its own class.
        LoadMatrix(0, view);
        LoadMatrix(4, texture);
        Load(8, 0, 0, 0, 1);
        Load(9, 0.2f, 0.3f, 0.1f, 1.0f);
        Load(10, 1.0f, 2.0f, 3.0f, 1.5f);
        Load(11, 0.9f, 0.7f, 0.5f, 10.0f);
        Load(12, -2.0f, 1.0f, 0.5f, 0.8f);
        Load(13, 0.3f, 0.6f, 0.9f, 6.0f);
        Load(14, 0.0f, 0.6f, 0.8f, 0.0f);
        Load(15, 0.4f, 0.4f, 0.3f, 1.0f);
        LoadMatrix(16, Placement(turn, Vector3(1, -1, 2)));
        Load(20, 1.0f, 0.0f, 0.5f, 255.0f);
        Load(21, 0.5f, 1.0f, 4.0f, 0.0f);
        Load(22, 3.0f, 4.0f, 5.0f, 0.7f);
        // The first and last components differ, 0.6 against 0.53, so a class that reads the wrong
        // lane of c23 is caught.
        Load(23, 0.6f, 0.5f, 0.4f, 0.53f);
        // Bones at offsets 0, 4 and 8.
        LoadMatrix(24, Placement(Quaternion(), Vector3(0.1f, 0, 0)));
        LoadMatrix(28, Placement(Quaternion(0, 0.7071f, 0, 0.7071f), Vector3(0, 0.5f, 0)));
        LoadMatrix(32, Placement(turn, Vector3(-0.2f, 0.1f, 0.3f)));
        const std::string n(name);
        // The skinned classes expect the index scale here, which displaces the eye loaded above;
        // the two lines below put it where EnvDeform and BumpDeform look for it.
        if (n.find("Deform") != std::string::npos) Load(21, 256, 256, 256, 256);
        if (n == "EnvDeform") Load(kEnvDeformEyeRegister, 0.5f, 1.0f, 4.0f, 0.0f);
        if (n == "BumpDeform") Load(4, 0.5f, 1.0f, 4.0f, 0.0f);
        if (n == "Env" || n == "EnvDeform" || n == "EnvLightmap") {
            // For these classes c22 and c23 are axes instead of a light position and highlight
            // strengths, while c22.w stays the factor for alpha.
            Load(22, 0.9f, 0.1f, 0.2f, 0.7f);
            Load(23, -0.1f, 0.95f, 0.1f, 1.0f);
        }
        if (n == "Billboard") {
            Load(10, 0.25f, -0.5f, 0, 0);
            Load(11, 2.0f, 0.5f, 1.0f, 0);
            Load(12, 0.2f, 0.4f, 0.8f, 0.5f);
        }
        D3DShader* shader = FindVertexShader(String(name));
        ASSERT_NE(shader, nullptr);
        const std::vector<D3D8VertexOutput> out = Capture(shader, vertices.size());
        ASSERT_EQ(out.size(), vertices.size()) << name;
        // Built after the loads for this class, so the reference works from the same registers as
        // the programme.
        const Registers registers;
        for (size_t i = 0; i < vertices.size(); ++i)
            ExpectOutputs(n, i, Reference(n, vertices[i], registers), out[i]);
    }
}

TEST_F(VertexShaderTest, SkinningDirectionalLightAndBillboardEdges) {
    Start();
    // Index bytes (4, 0, 0) with weights (1, 0, 0): only the matrix at c28 counts.
    std::vector<Vertex> vertices = {
        {{1, 2, 3}, {0.5f, 0.5f}, {0, 0, 1}, {1, 0, 0}, {4, 0, 0, 0}, {0, 0}, 1.0f, {1, 0, 0}},
        {{0.5f, -0.5f, 0.25f}, {0, 1}, {0, 0, -1}, {0, 0, 0}, {0, 0, 0, 0}, {0, 0}, 1.0f, {1, 0, 0}},
    };
    BindVertices(vertices);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // With identity matrices the outputs are the skinned positions themselves, which lets the
    // expected numbers be read off directly.
    LoadMatrix(0, identity);
    LoadMatrix(4, identity);
    // The first bone is set far away, so any share of it in a vertex weighted to the second would
    // be plain to see.
    LoadMatrix(24, Placement(Quaternion(), Vector3(100, 100, 100)));
    // The first vertex, (1, 2, 3), moved by this bone alone gives the (11, 22, 33) expected below.
    LoadMatrix(28, Placement(Quaternion(), Vector3(10, 20, 30)));
    Load(20, 1, 0, 0.5f, 255);
    Load(21, 256, 256, 256, 256);
    // No point light reaches (range 0); ambient 0.8 and a directional light of 0.4
    // along +Z: facing it gives (0.8 + 0.4) / 2, facing away (0.8 - 0.4) / 2.
    Load(9, 0.8f, 0.8f, 0.8f, 1);
    // The lights sit 0.5 away from the first vertex, not on it, so the distance is not zero and
    // the zero range is what silences them.
    Load(10, 1, 2, 3.5f, 1);
    Load(11, 1, 1, 1, 0);
    Load(12, 1, 2, 3.5f, 1);
    Load(13, 1, 1, 1, 0);
    Load(14, 0, 0, 1, 0);
    Load(15, 0.4f, 0.4f, 0.4f, 1);
    const std::vector<D3D8VertexOutput> skinned = Capture(FindVertexShader(String("SimpleDeform")), 2);
    ASSERT_EQ(skinned.size(), 2u);
    EXPECT_FLOAT_EQ(skinned[0].position[0], 11.0f);
    EXPECT_FLOAT_EQ(skinned[0].position[1], 22.0f);
    EXPECT_FLOAT_EQ(skinned[0].position[2], 33.0f);
    EXPECT_FLOAT_EQ(skinned[0].position[3], 1.0f);
    EXPECT_NEAR(skinned[0].diffuse[0], 0.6f, 1e-5f);
    // Weights (0, 0, 0): nothing of any bone.
    EXPECT_FLOAT_EQ(skinned[1].position[3], 0.0f);
    // The same streams drawn without skinning; the second vertex faces -Z and so shows the case
    // where the directional light takes brightness away.
    const std::vector<D3D8VertexOutput> plain = Capture(FindVertexShader(String("Simple")), 2);
    EXPECT_NEAR(plain[0].diffuse[1], 0.6f, 1e-5f);
    EXPECT_NEAR(plain[1].diffuse[1], 0.2f, 1e-5f);

    // Billboard with unit scale, no offset and white: v0 through the parameters'
    // projection, white, alpha 1, alpha-blended.
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveRH(&projection, 2.0f, 1.5f, 1.0f, 10.0f);
    BillboardShaderParams params(Vector3(1, 1, 1), Vector3(0, 0, 0), Color(1, 1, 1, 1), &projection);
    D3DShader* billboard = FindVertexShader(String("Billboard"));
    // A different mode is set first, so the check shows that SetConstants itself switched to alpha
    // blending.
    RenderDevice::SetBlendMode(RenderDevice::kBlendNormal);
    // The agent is empty here: this class takes what it needs from the parameters.
    billboard->SetConstants(Ptr<Agent>(), &params, false);
    EXPECT_EQ(RenderDevice::GetBlendMode(), RenderDevice::kBlendAlpha);
    const std::vector<D3D8VertexOutput> quad = Capture(billboard, 2);
    for (size_t i = 0; i < quad.size(); ++i) {
        const Vector3& p = vertices[i].p;
        for (int k = 0; k < 4; ++k) {
            // The row vector (x, y, z, 1) times the projection. A right-handed projection puts -z
            // into w, so (1, 2, 3) gives about (1, 2.667, -4.444, -3).
            const float expected =
                p.x * projection(0, k) + p.y * projection(1, k) + p.z * projection(2, k) +
                projection(3, k);
            EXPECT_NEAR(quad[i].position[k], expected, 1e-5f) << i << " " << k;
        }
        // Exact equality is meant: the colour and alpha of 1 pass through without arithmetic that
        // could round them.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(quad[i].diffuse[k], 1.0f);
    }
}

// What each class's SetConstants loads besides the light registers: its blend mode,
// c20, the index scale, the eyes, the world matrix and the environment axes.
TEST_F(VertexShaderTest, SetConstantsLoadsEachClasssOwnRegistersAndBlendMode) {
    Start();
    Scene scene;
    Ptr<Agent> agent = Agent::Create(String("object"), Ptr<Scene>(&scene));
    // Turned a quarter about Z at (1, 2, 3): world X is -Y in its space, world Y is X.
    agent->GetNode()->SetLocalPosition(Vector3(1, 2, 3));
    agent->GetNode()->SetLocalRotation(Quaternion(0, 0, 0.70710678f, 0.70710678f));
    // The camera is 10 in front of the object along -Z. The object's turn is about Z and leaves
    // that direction alone, so the eye is (0, 0, -10) in the object's space.
    RenderDevice::SetCameraView(Vector3(1, 2, -7), Quaternion(), 1.0f, 0.5f, 50.0f);
    // The same placement as the node's, so values derived from either source agree.
    RenderDevice::SetWorldTransform(Vector3(1, 2, 3), Quaternion(0, 0, 0.70710678f, 0.70710678f), 1.0f);
    MaterialParams params;
    params.alphaMode = RenderDevice::kBlendAdd;
    params.reflectivity = 1.5f;  // clamped to 1
    // It adds to the scene's ambient in the QXFEvidence case: red is 1.5 x (0.3 + 0.5) = 1.2,
    // clamped to 1, green 0.6 and blue 0.15.
    params.ambient = Color(0.5f, 0.2f, 0.0f, 0.25f);
    scene.SetAmbientColor(Color(0.3f, 0.2f, 0.1f, 1.0f));
    scene.FindLightGroup(String(), true);  // a group of the draw's (empty) name, without lights
    const V4 unset{RenderDevice::kUnsetConstant, RenderDevice::kUnsetConstant, RenderDevice::kUnsetConstant,
                   RenderDevice::kUnsetConstant};
    const V4 index{256, 256, 256, 256}, basics{1, 0, 0.5f, 255}, eyeWorld{1, 2, -7, 0}, eyeLocal{0, 0, -10, 0};
    const V4 xAxis{0, -1, 0, 1}, yAxis{1, 0, 0, 1};
    // c16 is the world matrix's first column: local (x, y, z) lands at world x = 1 - y.
    struct Case {
        const char* name;
        int blend;
        // Just the registers listed are checked, so a class may load others without failing.
        std::vector<std::pair<int, V4>> registers;
    };
    const int material = RenderDevice::kBlendAdd;
    const std::vector<Case> cases = {
        {"Simple", material, {{20, basics}}},
        {"SimpleDeform", material, {{20, basics}, {21, index}}},
        {"Text", RenderDevice::kBlendAlpha, {{20, basics}}},
        // 1.5 x ((0.3, 0.2, 0.1, 1) + (0.5, 0.2, 0, 0.25)), clamped.
        {"QXFEvidence", RenderDevice::kBlendAlpha, {{9, {1.0f, 0.6f, 0.15f, 1.0f}}, {20, basics}}},
        {"Lightmap", material, {{20, basics}}},
        {"Bump", material, {{16, {0, -1, 0, 1}}, {20, basics}, {21, eyeWorld}}},
        {"BumpDeform", material, {{4, eyeWorld}, {16, {0, -1, 0, 1}}, {20, basics}, {21, index}}},
        {"BumpLightmap", RenderDevice::kBlendNormal, {{16, {0, -1, 0, 1}}, {20, basics}, {21, eyeWorld}}},
        {"Env", material, {{20, basics}, {21, eyeLocal}, {22, xAxis}, {23, yAxis}}},
        {"EnvDeform",
         material,
         {{kEnvDeformEyeRegister, eyeLocal}, {20, basics}, {21, index}, {22, xAxis}, {23, yAxis}}},
        {"EnvLightmap", material, {{20, basics}, {21, eyeLocal}, {22, xAxis}, {23, yAxis}}},
        {"BumpDiffuse", material, {{20, basics}, {21, eyeWorld}}},
        {"BumpDiffuseDeform", material, {{20, basics}, {21, index}}},
        {"BumpDiffuseLightmap", material, {{20, basics}, {21, eyeWorld}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // None of the cases expects this mode, so a class that leaves the blend mode alone is
        // caught.
        RenderDevice::SetBlendMode(RenderDevice::kBlendMultiply);
        // The marker value overwrites what the previous class loaded; without it a register a
        // class forgot could pass on its predecessor's value.
        for (int r = 0; r < 96; ++r) RenderDevice::SetVertexShaderConstant(r, unset[0], unset[1], unset[2], unset[3]);
        FindVertexShader(String(c.name))->SetConstants(agent, &params, false);
        EXPECT_EQ(RenderDevice::GetBlendMode(), c.blend);
        for (const auto& [reg, value] : c.registers) {
            const float* got = RenderDevice::GetConstantShadow(reg);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], value[size_t(k)], 1e-5f) << "c" << reg << "xyzw"[k];
        }
    }

    // EnvLightmap blends normally over a light map whose alpha was prepared.
    D3DTexture light;
    light.CreateSolidColor(Color(0.5f, 0.5f, 0.5f, 1));
    light.PrepareAlphaHDR();
    // The params hold a plain pointer to the local texture, so it has to live as long as they are
    // used. The case above ran without a light map and took the material's mode.
    params.lightMap = &light;
    FindVertexShader(String("EnvLightmap"))->SetConstants(agent, &params, false);
    EXPECT_EQ(RenderDevice::GetBlendMode(), RenderDevice::kBlendNormal);

    // QXFEvidence feeds stream 6 with the mesh agent's per-vertex alpha.
    static IDirect3DVertexBuffer8* sAlpha = nullptr;
    ASSERT_EQ(Device()->Inner()->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &sAlpha), D3D_OK);
    {
        // The replacement lasts to the end of this block, after which the seam no longer answers
        // this buffer.
        ScopedSeamFill<decltype(Seams::MeshVertexAlphaBuffer)> alpha(Seams::MeshVertexAlphaBuffer,
                                                                      [](Agent*) { return sAlpha; });
        FindVertexShader(String("QXFEvidence"))->SetConstants(agent, &params, false);
        EXPECT_EQ(RenderDevice::GetStreamRecord(6), sAlpha);
    }
    // The stream is emptied before the release, so no record of the buffer is left behind.
    RenderDevice::SetStreamSource(6, nullptr, 0);
    sAlpha->Release();
    // The agent goes while its scene, a local declared before it, still exists.
    Agent::Destroy(agent);
}
