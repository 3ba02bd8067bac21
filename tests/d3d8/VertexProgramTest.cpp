// Vertex programmes on the device: declarations, drawing, the instruction semantics
// through the output capture, skinning through the address register, and constants
// sent once per change.
#include "DrawFixture.h"
#include "ProgramSupport.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

// Both serve as expected results or operands in the instruction table; kNaN can be matched only
// through Same().
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Adds vertex buffers and constant setting to the drawing fixture. The fixture owns each buffer it
// makes, so a test binds the returned pointer and never releases it.
class VertexProgram : public DrawFixture {
protected:
    // A vertex buffer holding `data` as it stands.
    IDirect3DVertexBuffer8* Buffer(const void* data, uint32_t bytes) {
        // The checks here are EXPECT because gtest's ASSERT macros return without a value and so
        // can't be used in a function that returns a pointer. A failed creation therefore returns
        // null by hand, before the Lock.
        IDirect3DVertexBuffer8* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
        if (!vb) return nullptr;
        uint8_t* p = nullptr;
        EXPECT_EQ(vb->Lock(0, bytes, &p, 0), D3D_OK);
        std::memcpy(p, data, bytes);
        vb->Unlock();
        // The list keeps the reference from creation until TearDown, and lets a test find its
        // buffer again with buffers.back().
        buffers.push_back(vb);
        return vb;
    }
    void TearDown() override {
        // Streams 0 and 1 are the ones these tests bind. They are unbound before the buffers are
        // released, and all of it comes before the base TearDown, while the device is still there
        // to call.
        if (device)
            for (uint32_t s = 0; s < 2; ++s) device->SetStreamSource(s, nullptr, 0);
        for (IDirect3DVertexBuffer8* vb : buffers) vb->Release();
        DrawFixture::TearDown();
    }
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but carries
    // on.
    void Constant(uint32_t reg, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        ASSERT_EQ(device->SetVertexShaderConstant(reg, v, 1), D3D_OK);
    }
    std::vector<IDirect3DVertexBuffer8*> buffers;
};

// NaN never equals itself, so a plain == would fail where NaN is wanted. All other values must
// match exactly, with no tolerance, and infinity equals infinity.
bool Same(float a, float b) { return std::isnan(a) ? std::isnan(b) : a == b; }

} // namespace

TEST_F(VertexProgram, PositionFromIdentityMatrixAndColourFromAConstant) {
    // m4x4 takes c0 to c3 as rows and writes one dot product per component. v0 is declared with
    // three floats, so its w is filled with 1.
    const uint32_t handle = CreateProgramme(
        device, {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()},
        "vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, c4\n");
    ASSERT_NE(handle, 0u);
    // Register r gets its 1 in component r, which makes the four rows an identity and leaves the
    // position as it was given.
    for (uint32_t r = 0; r < 4; ++r)
        Constant(r, r == 0 ? 1.f : 0.f, r == 1 ? 1.f : 0.f, r == 2 ? 1.f : 0.f, r == 3 ? 1.f : 0.f);
    Constant(4, 1.0f, 0.5f, 0.25f, 1.0f);
    // The top-left corner triangle of the screen, in clip space.
    const float tri[] = {-1, 1, 0.5f, 0, 1, 0.5f, -1, 0, 0.5f};
    ASSERT_EQ(device->SetVertexShader(handle), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
    const std::vector<uint32_t> frame = Frame();
    // The constant scaled to bytes: 1.0 gives FF, 0.5 * 255 = 127.5 rounds up to 80, and 0.25 *
    // 255 = 63.75 rounds to 40.
    const uint32_t colour = 0xFF8040;
    EXPECT_EQ(At(frame, 2, 2), colour);
    EXPECT_EQ(At(frame, 60, 40), kClear);
    // Besides the count, the loop demands that each pixel is exactly one of the two colours, so
    // any blending along the diagonal edge would fail. The triangle covers 0.5 of clip space's
    // area of 4, hence the eighth; the tolerance of 40 pixels allows for how the edge is
    // rasterised.
    size_t inside = 0;
    for (uint32_t p : frame) {
        EXPECT_TRUE(p == colour || p == kClear) << std::hex << p;
        inside += p == colour;
    }
    // Half of the top-left quarter of the screen.
    EXPECT_NEAR(double(inside), kWidth * kHeight / 8.0, 40.0);
}

TEST_F(VertexProgram, InstructionsMatchDirect3DsArithmetic) {
    // One vertex: v0 and v1 as four floats each.
    const float vertex[8] = {1, -2, 0.5f, 4, 0.25f, 3, -1, 2};
    ASSERT_EQ(device->SetStreamSource(0, Buffer(vertex, sizeof vertex), sizeof vertex), D3D_OK);
    // Both registers come from stream 0 one after the other: v0 at byte 0 and v1 at byte 16, for a
    // stride of 32.
    const std::vector<uint32_t> declaration = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4),
                                               D3DVSD_REG(1, D3DVSDT_FLOAT4), D3DVSD_END()};
    Constant(0, 2, 0.5f, -3, 1);
    // Zero operands for rcp and rsq, both of which are expected to give positive infinity rather
    // than a large finite number.
    Constant(1, 0, 0, 0, 0);
    // The NaN in x feeds min and max, which must return the other operand: min with v0.x gives 1,
    // max with v0.y gives -2.
    Constant(2, kNaN, 1, -1, 0);
    // Sources for a0.x. The fractions tell flooring from truncation: truncating -195.25 would give
    // -195 and reach c5 instead of c4. The zero in y, with an offset of 200, aims past the last
    // register, c95, where a read must give zeros.
    Constant(3, 2.7f, 0, -195.25f, 0);
    // c4 to c7 are the matrix rows: scales of 1, 2 and 3, then a row of ones that sums the vector.
    // For v0 = (1, -2, 0.5, 4), m4x4 gives 1, -4, 1.5 and 1 - 2 + 0.5 + 4 = 3.5.
    Constant(4, 1, 0, 0, 0);
    Constant(5, 0, 2, 0, 0);
    Constant(6, 0, 0, 3, 0);
    Constant(7, 1, 1, 1, 1);
    enum Out { kPos, kDiffuse, kSpecular, kTex0 };
    // body is the programme text after the shared first lines, out picks the captured output to
    // look at, and want holds its four components.
    struct Case {
        const char* body;
        Out out;
        float want[4];
    };
    // Components a write mask leaves out show the defaults of a texture coordinate, (0, 0, 0, 1),
    // so "mov oT0.xz, v1.y" wants {3, 0, 3, 1} and m4x3 ends in 1. rsq works on the absolute
    // value: -4 gives 0.5. The r0 case checks that sources are read in full before the write: both
    // sums are 0.25 + 3 = 3.25, whereas writing x first would make y 6.25.
    const Case cases[] = {
        {"mov oT0, v1", kTex0, {0.25f, 3, -1, 2}},
        {"mov oT0, -v1.wzyx", kTex0, {-2, 1, -3, -0.25f}},
        {"mov oT0.xz, v1.y", kTex0, {3, 0, 3, 1}},
        {"add oT0, v0, c0", kTex0, {3, -1.5f, -2.5f, 5}},
        {"sub oT0.yw, v0, -c0", kTex0, {0, -1.5f, 0, 5}},
        {"mul oT0, v0.x, c0.yxwz", kTex0, {0.5f, 2, 1, -3}},
        {"mad oT0, v0, c0, v0", kTex0, {3, -3, -1, 8}},
        {"dp3 oT0, v0, c0", kTex0, {-0.5f, -0.5f, -0.5f, -0.5f}},
        {"dp4 oT0.xw, v0, c0", kTex0, {3.5f, 0, 0, 3.5f}},
        {"rcp oT0, v0.w", kTex0, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"rcp oT0, c1.x", kTex0, {kInf, kInf, kInf, kInf}},
        {"rcp oT0.y, c2.y", kTex0, {0, 1, 0, 1}},
        {"rsq oT0, -v0.w", kTex0, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rsq oT0.y, c1.y", kTex0, {0, kInf, 0, 1}},
        {"min oT0, v0, c0", kTex0, {1, -2, -3, 1}},
        {"max oT0, v0, -c0", kTex0, {1, -0.5f, 3, 4}},
        {"min oT0, c2.x, v0.x", kTex0, {1, 1, 1, 1}},
        {"max oT0, c2.x, v0.y", kTex0, {-2, -2, -2, -2}},
        {"slt oT0, v0, c0", kTex0, {1, 1, 0, 0}},
        {"sge oT0, v0, c0", kTex0, {0, 0, 1, 1}},
        {"mov r0, v1\nadd r0.xy, r0, r0.yx\nmov oT0, r0", kTex0, {3.25f, 3.25f, -1, 2}},
        {"m4x4 oT0, v0, c4", kTex0, {1, -4, 1.5f, 3.5f}},
        {"m4x3 oT0, v0, c4", kTex0, {1, -4, 1.5f, 1}},
        {"m3x3 oT0, v0, c4", kTex0, {1, -4, 1.5f, 1}},
        // a0.x floors: 2.7 gives c[2 + 2], -195.25 gives c[-196 + 200].
        {"mov a0.x, c3.x\nmov oT0, c[a0.x + 2]", kTex0, {1, 0, 0, 0}},
        {"mov a0.x, c3.z\nmov oT0, c[a0.x + 200]", kTex0, {1, 0, 0, 0}},
        {"mov a0.x, c3.y\nmov oT0, c[a0.x + 200]", kTex0, {0, 0, 0, 0}},
        // Colours are saturated; outputs never written keep their defaults.
        {"mov oD0, v0\nmov oD1, -v1", kDiffuse, {1, 0, 0.5f, 1}},
        {"mov oD1, v1", kSpecular, {0.25f, 1, 0, 1}},
        {"mov oT1, v1", kDiffuse, {1, 1, 1, 1}},
        {"mov oT1, v1", kSpecular, {0, 0, 0, 0}},
        {"mov oT1, v1", kTex0, {0, 0, 0, 1}},
        {"mov oT0, c0", kPos, {1, -2, 0.5f, 4}},
    };
    for (const Case& c : cases) {
        // Each programme writes oPos from v0 first, so a case needs only the instruction under
        // test, and the kPos case can check that writing oT0 leaves the position alone.
        const uint32_t handle = CreateProgramme(device, declaration,
                                                std::string("vs.1.1\nmov oPos, v0\n") + c.body + "\n");
        ASSERT_NE(handle, 0u) << c.body;
        std::vector<D3D8VertexOutput> out;
        ASSERT_TRUE(D3D8CaptureVertexOutputs(device, handle, 0, 1, out)) << c.body;
        const D3D8VertexOutput& o = out[0];
        const float* got = c.out == kPos ? o.position
                           : c.out == kDiffuse ? o.diffuse
                           : c.out == kSpecular ? o.specular
                                                : o.tex[0];
        // The comparison is exact, so the table uses operands whose results are exact in binary
        // floating point. The message names the component, as one case can fail in several.
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(Same(got[k], c.want[k]))
                << c.body << " [" << k << "] = " << got[k] << ", want " << c.want[k];
        EXPECT_EQ(device->DeleteVertexShader(handle), D3D_OK);
    }
}

TEST_F(VertexProgram, SkinningIndexBytesReachTheirPaletteMatrix) {
    const float positions[] = {0.25f, -0.5f, 0.5f, -0.75f, 0.5f, 0.5f};
    // Four bytes per vertex. D3DCOLOR lies in memory as blue, green, red, alpha and loads as x =
    // red, so the first byte arrives in v4.z, which is the component the programme reads.
    const uint8_t indices[] = {4, 0, 0, 0, 0, 0, 0, 0};   // memory order: bone offset 4, then 0
    ASSERT_EQ(device->SetStreamSource(0, Buffer(positions, sizeof positions), 12), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(1, Buffer(indices, sizeof indices), 4), D3D_OK);
    const uint32_t handle = CreateProgramme(
        device,
        {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_STREAM(1),
         D3DVSD_REG(4, D3DVSDT_D3DCOLOR), D3DVSD_END()},
        "vs.1.1\nmul r0, v4.z, c21\nmov a0.x, r0.x\nm4x4 oPos, v0, c[a0.x + 24]\nmov oT0, v4\n");
    ASSERT_NE(handle, 0u);
    // A byte n arrives as n / 255, and multiplying by 256 gives n + n / 255, slightly above n, so
    // the floor in a0.x returns n for all bytes below 255. Here 4 becomes about 4.016, floors to
    // 4, and selects c[4 + 24] = c28. Scaling by 255 could land just under 4 and select the wrong
    // row.
    Constant(21, 256, 256, 256, 256);
    // c24-c27 the identity, c28-c31 a move by (0.5, -0.25, 0).
    for (uint32_t r = 0; r < 4; ++r) {
        Constant(24 + r, r == 0 ? 1.f : 0.f, r == 1 ? 1.f : 0.f, r == 2 ? 1.f : 0.f, r == 3 ? 1.f : 0.f);
        Constant(28 + r, r == 0 ? 1.f : 0.f, r == 1 ? 1.f : 0.f, r == 2 ? 1.f : 0.f, r == 3 ? 1.f : 0.f);
    }
    // The move sits in the w of each row, where the dot product multiplies it by the position's w
    // of 1. The first vertex goes from (0.25, -0.5) to (0.75, -0.75).
    Constant(28, 1, 0, 0, 0.5f);
    Constant(29, 0, 1, 0, -0.25f);
    std::vector<D3D8VertexOutput> out;
    ASSERT_TRUE(D3D8CaptureVertexOutputs(device, handle, 0, 2, out));
    EXPECT_NEAR(out[0].tex[0][2], 4.0f / 255.0f, 1e-7f);   // the first byte is z
    EXPECT_EQ(out[0].tex[0][0], 0.0f);
    EXPECT_FLOAT_EQ(out[0].position[0], 0.75f);
    EXPECT_FLOAT_EQ(out[0].position[1], -0.75f);
    EXPECT_FLOAT_EQ(out[0].position[3], 1.0f);
    EXPECT_FLOAT_EQ(out[1].position[0], -0.75f);   // index 0: the identity
    EXPECT_FLOAT_EQ(out[1].position[1], 0.5f);
}

TEST_F(VertexProgram, ConstantsGoToGLOncePerChange) {
    const uint32_t handle = CreateProgramme(
        device, {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()},
        "vs.1.1\nmov oPos, v0\nmov oD0, c4\n");
    ASSERT_EQ(device->SetVertexShader(handle), D3D_OK);
    const float tri[] = {-1, 1, 0.5f, 0, 1, 0.5f, -1, 0, 0.5f};
    Constant(4, 0, 1, 0, 1);
    // Read after the constant is set but before any draw, so the expected rise of one shows that
    // the draw sends it, not the set. The second draw, with nothing changed, must add none.
    const uint64_t before = D3D8ConstantUploads(device);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
    EXPECT_EQ(D3D8ConstantUploads(device), before + 1);
    // The fixed-function draw between sends nothing; a refused set changes nothing.
    DrawColorQuad(40, 30, 44, 34, 0.5f, 0xFF0000FF);
    // Three registers from 94 would need c96, one past the end, so the whole call is refused.
    const float many[4 * 3] = {};
    EXPECT_EQ(device->SetVertexShaderConstant(94, many, 3), D3DERR_INVALIDCALL);
    // The quad was drawn without the programme, so the handle is made current again. Switching
    // back must not send the constants again either.
    ASSERT_EQ(device->SetVertexShader(handle), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
    EXPECT_EQ(D3D8ConstantUploads(device), before + 1);
    float back[4] = {};
    ASSERT_EQ(device->GetVertexShaderConstant(95, back, 1), D3D_OK);
    EXPECT_EQ(back[0], 0.0f);
    // A real change costs exactly one more upload, and the blue pixel below shows that the new
    // value reached the programme.
    Constant(4, 0, 0, 1, 1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
    EXPECT_EQ(D3D8ConstantUploads(device), before + 2);
    EXPECT_EQ(At(Frame(), 2, 2), 0x0000FFu);
}

// Only the registers set since the last send go to GL; the others keep what they had,
// through sets far apart and after a reset (which zeroes them all).
TEST_F(VertexProgram, RegistersSetApartReachTheProgrammeAndTheRestStay) {
    // c4, c47 and c90 lie far apart in the register file. vs.1.1 allows one constant register per
    // instruction, so c4 passes through r0 before c90 is added.
    const uint32_t handle = CreateProgramme(
        device, {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()},
        "vs.1.1\nmov oPos, v0\nmov r0, c4\nadd oT0, r0, c90\nmov oT1, c47\n");
    ASSERT_NE(handle, 0u);
    const float vertex[] = {0.0f, 0.0f, 0.5f};
    ASSERT_EQ(device->SetStreamSource(0, Buffer(vertex, sizeof vertex), 12), D3D_OK);
    // Runs the programme on the one vertex and compares oT0, which is c4 + c90, and oT1, which is
    // c47. The label says which step failed; a failed capture ends only this call.
    auto expect = [&](const char* when, std::array<float, 4> t0, std::array<float, 4> t1) {
        std::vector<D3D8VertexOutput> out;
        ASSERT_TRUE(D3D8CaptureVertexOutputs(device, handle, 0, 1, out)) << when;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[0].tex[0][i], t0[size_t(i)]) << when << " t0 " << i;
            EXPECT_EQ(out[0].tex[1][i], t1[size_t(i)]) << when << " t1 " << i;
        }
    };
    Constant(4, 1, 2, 3, 4);
    Constant(90, 10, 20, 30, 40);
    Constant(47, 5, 6, 7, 8);
    expect("first", {11, 22, 33, 44}, {5, 6, 7, 8});
    // Only c90 changes, so c4 must still hold its earlier value: 1 + 100 = 101.
    Constant(90, 100, 200, 300, 400);
    expect("the last register", {101, 202, 303, 404}, {5, 6, 7, 8});
    Constant(4, 0, 0, 0, 1);
    expect("the first register", {100, 200, 300, 401}, {5, 6, 7, 8});
    // Covers c46 and c47 in one call. The programme reads only c47, so the nines show that the
    // second register of the range landed in its own place.
    const float two[8] = {-1, -1, -1, -1, 9, 9, 9, 9};
    ASSERT_EQ(device->SetVertexShaderConstant(46, two, 2), D3D_OK);
    expect("two registers at once", {100, 200, 300, 401}, {9, 9, 9, 9});
    // Both outer registers change while c47 between them does not; it must keep its nines however
    // the changed registers are sent.
    Constant(4, 1, 1, 1, 1);
    Constant(90, 2, 2, 2, 2);
    expect("both ends", {3, 3, 3, 3}, {9, 9, 9, 9});
    D3DPRESENT_PARAMETERS p = WindowedParameters(kWidth, kHeight);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    // The stream is bound again after the reset. The buffer is in the managed pool, so it survives
    // the reset and can be used as it is.
    ASSERT_EQ(device->SetStreamSource(0, buffers.back(), 12), D3D_OK);
    expect("after a reset", {0, 0, 0, 0}, {0, 0, 0, 0});
    // One register set after the reset must arrive without bringing back old values: c4 and c90
    // stay zero.
    Constant(47, 1, 2, 3, 4);
    expect("after a reset and a set", {0, 0, 0, 0}, {1, 2, 3, 4});
}

TEST_F(VertexProgram, DeclarationsAndHandles) {
    const std::string text = "vs.1.1\nmov oPos, v0\n";
    ID3DXBuffer* code = nullptr;
    ASSERT_EQ(D3DXAssembleShader(text.data(), uint32_t(text.size()), 0, nullptr, &code, nullptr), D3D_OK);
    const auto* function = static_cast<const uint32_t*>(code->GetBufferPointer());
    // Each declaration is paired with valid code below, so only the declaration can be the reason
    // for the refusal.
    const std::vector<std::vector<uint32_t>> refused = {
        {D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()},                     // no stream
        {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_UBYTE4), D3DVSD_END()},   // type not taken
        {D3DVSD_STREAM(0), D3DVSD_REG(16, D3DVSDT_FLOAT3), D3DVSD_END()},  // no such register
        {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(0, D3DVSDT_FLOAT1),
         D3DVSD_END()},                                                    // twice
        {D3DVSD_STREAM(0), 0x00000000, D3DVSD_END()},                      // a no-op token
        {D3DVSD_STREAM(0), 0x50000003, D3DVSD_END()},                      // a skip
    };
    for (const auto& declaration : refused) {
        uint32_t handle = 7;
        EXPECT_EQ(device->CreateVertexShader(declaration.data(), function, &handle, 0), D3DERR_INVALIDCALL);
    }
    // Code that is not ours is refused.
    const uint32_t foreign[] = {D3DVS_VERSION(1, 1), 0x00000001, 0xC00F0000, 0x90E40000, kVsEndToken};
    // This declaration is valid, so the refusal that follows can come only from the code.
    const uint32_t declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    uint32_t handle = 0;
    EXPECT_EQ(device->CreateVertexShader(declaration, foreign, &handle, 0), D3DERR_INVALIDCALL);
    // Handles are odd and never repeat; deleting the current one leaves none, and draws
    // are refused until one is set.
    uint32_t a = 0, b = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, function, &a, 0), D3D_OK);
    ASSERT_EQ(device->CreateVertexShader(declaration, function, &b, 0), D3D_OK);
    // Programme b is drawn with further down, after its code buffer is released here, so the
    // device must not depend on the caller's memory once creation returns.
    code->Release();
    // SetVertexShader takes both FVF codes and handles. The lowest bit of an FVF code is reserved,
    // so an odd handle can't be mistaken for one.
    EXPECT_EQ(a & 1u, 1u);
    EXPECT_NE(a, b);
    ASSERT_EQ(device->SetVertexShader(a), D3D_OK);
    ASSERT_EQ(device->DeleteVertexShader(a), D3D_OK);
    const float tri[] = {-1, 1, 0.5f, 0, 1, 0.5f, -1, 0, 0.5f};
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetVertexShader(a), D3DERR_INVALIDCALL);
    // Setting b makes draws work again, which shows that deleting a left the other programme
    // whole.
    ASSERT_EQ(device->SetVertexShader(b), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
    // A declaration without a programme is kept but does not draw.
    uint32_t bare = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, nullptr, &bare, 0), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(bare), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3DERR_INVALIDCALL);
    // The matrices a programme's caller reads back are the ones set.
    D3DMATRIX world{};
    // A move of 5 makes the matrix differ from an identity, so reading back a default would not
    // pass the byte comparison.
    world.m[3][0] = 5.0f;
    world.m[0][0] = world.m[1][1] = world.m[2][2] = world.m[3][3] = 1.0f;
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    D3DMATRIX back{};
    ASSERT_EQ(device->GetTransform(D3DTS_WORLD, &back), D3D_OK);
    EXPECT_EQ(std::memcmp(&back, &world, sizeof world), 0);
}

TEST_F(VertexProgram, ShadersOutliveResetAndTheirProgrammesAreLinkedAgain) {
    const uint32_t handle = CreateProgramme(
        device, {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()},
        "vs.1.1\nmov oPos, v0\nmov oD0, c4\n");
    const float tri[] = {-1, 1, 0.5f, 0, 1, 0.5f, -1, 0, 0.5f};
    ASSERT_EQ(device->SetVertexShader(handle), D3D_OK);
    // The draw makes sure at least one programme is linked, without which the count of zero after
    // the reset would prove nothing.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
    EXPECT_GE(D3D8ProgramCount(device), 1u);
    // The scene is closed before the reset and opened again only after the clear further down.
    ASSERT_EQ(device->EndScene(), D3D_OK);
    D3DPRESENT_PARAMETERS p = WindowedParameters(kWidth, kHeight);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(D3D8ProgramCount(device), 0u);
    // Starts at 1 so that the zero checked below must have been written by the call.
    uint32_t current = 1;
    ASSERT_EQ(device->GetVertexShader(&current), D3D_OK);
    EXPECT_EQ(current, 0u);
    // The same handle is accepted without being created again: the reset dropped the current
    // selection and the linked programmes, not the shader.
    ASSERT_EQ(device->SetVertexShader(handle), D3D_OK);
    // The reset zeroed the constants, so the colour has to be set again for the draw to come out
    // green.
    Constant(4, 0, 1, 0, 1);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
    // Exactly one, since this is the only draw after the reset: the programme is linked again when
    // it is first needed.
    EXPECT_EQ(D3D8ProgramCount(device), 1u);
    EXPECT_EQ(At(Frame(), 2, 2), 0x00FF00u);
}
