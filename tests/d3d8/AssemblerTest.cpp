// The vs.1.1 assembler: good programmes give tokens the device takes, and every bad
// one fails with a message naming its line and gives no code.
#include "platform/d3dx/D3DXAssembler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Holds copies of what the assembler returned, so a test can look at them after the buffers are
// released.
struct Assembled {
    HRESULT result;
    std::string messages;
    std::vector<uint32_t> code;
};

// Runs the assembler on the text and copies out whatever buffers it hands back. Either buffer may
// stay null, which leaves the matching field empty; tests rely on that to see that a failure gave
// no code. The constants buffer is expected to stay null for every programme.
Assembled Assemble(const std::string& text) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    ID3DXBuffer* constants = nullptr;
    Assembled out;
    out.result = D3DXAssembleShader(text.data(), uint32_t(text.size()), 0, &constants, &code, &errors);
    EXPECT_EQ(constants, nullptr);
    if (errors) {
        out.messages = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    if (code) {
        const auto* tokens = static_cast<const uint32_t*>(code->GetBufferPointer());
        // The buffer size is in bytes and a token takes four, hence the division.
        out.code.assign(tokens, tokens + code->GetBufferSize() / 4);
        code->Release();
    }
    return out;
}

// Builds programmes of an exact slot count, one slot for each repeated mov.
std::string Repeat(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += line;
    return out;
}

} // namespace

TEST(Assembler, GoodProgrammesGiveTheirInstructionsWithMacrosExpanded) {
    const Assembled a = Assemble(
        "; a comment line\n"
        "VS.1.1 // the header, any case\n"
        "mov a0.x, v4.z\n"
        "m4x4 r1, v0, c[a0.x + 24]   ; four slots\n"
        "m3x3 r2, v2, c[24 + a0.x]\n"
        "dp3 r2.w, r2, r2\n"
        "rsq r2.w, r2.w\n"
        "mul r3, r2, r2.w\n"
        "m4x4 oPos, r1, c0\n"
        "mad oD0.xyz, r3, c9, -c9.x\n"
        "mov oT0.xy, v1\n");
    ASSERT_EQ(a.result, D3D_OK) << a.messages;
    EXPECT_TRUE(a.messages.empty());
    std::vector<VsInstruction> code;
    std::string why;
    ASSERT_TRUE(VsDecode(a.code, code, why)) << why;
    // The terms follow the source lines: a mov, m4x4 as four, m3x3 as three, dp3, rsq, mul, m4x4
    // as four, mad and mov, 17 in all. The fixed indices below come from this: m3x3 starts at 5
    // and mad is at 15.
    ASSERT_EQ(code.size(), 1u + 4 + 3 + 1 + 1 + 1 + 4 + 1 + 1);
    EXPECT_EQ(code[0].dest.reg, VsReg::Address);
    // m4x4's rows read consecutive registers after the offset.
    for (int row = 0; row < 4; ++row) {
        const VsInstruction& in = code[size_t(1 + row)];
        EXPECT_EQ(in.op, VsOp::Dp4);
        // Each row of the matrix writes one component of r1: row 0 gives x (1), row 3 gives w (8).
        EXPECT_EQ(in.dest.mask, 1u << row);
        EXPECT_TRUE(in.src[1].relative);
        // The offset moves with the row while a0.x stays relative, so row 3 reads c[a0.x + 27].
        EXPECT_EQ(in.src[1].index, 24 + row);
    }
    EXPECT_EQ(code[5].op, VsOp::Dp3);
    // The third and last row of m3x3 writes z only. r2.w stays unwritten by the macro, which is
    // why the dp3 after it can fill it in.
    EXPECT_EQ(code[7].dest.mask, 0x4u);
    const VsInstruction& mad = code[15];
    EXPECT_EQ(mad.dest.mask, 0x7u);
    EXPECT_TRUE(mad.src[2].negate);
    // The single-letter swizzle of -c9.x is spread over all four components, so even the last one
    // selects x, which is 0.
    EXPECT_EQ(mad.src[2].swizzle[3], 0u);
    EXPECT_EQ(a.code.front(), D3DVS_VERSION(1, 1));
    EXPECT_EQ(a.code.back(), kVsEndToken);
}

// The limit counts slots after macro expansion, not source lines: 125 movs and one m4x4 are 126
// instruction lines but 129 slots.
TEST(Assembler, OneHundredAndTwentyEightSlotsFitAndOneMoreFails) {
    EXPECT_EQ(Assemble("vs.1.1\n" + Repeat("mov oPos, v0\n", 128)).result, D3D_OK);
    const Assembled over = Assemble("vs.1.1\n" + Repeat("mov oPos, v0\n", 125) + "m4x4 oPos, v0, c0\n");
    EXPECT_NE(over.result, D3D_OK);
    EXPECT_NE(over.messages.find("128"), std::string::npos) << over.messages;
}

// Each text is built so that the fault under test gives the first message. Names come back in
// lower case, so oT4 is reported as 'ot4'.
TEST(Assembler, BadProgrammesFailWithTheirLineAndNoCode) {
    struct Case {
        const char* text;
        const char* message;   // the start of the first message
    };
    const Case cases[] = {
        {"vs.1.1\nfoo oPos, v0\n", "line 2: error: unknown opcode 'foo'"},
        {"vs.1.1\nmov oPos, c96\n", "line 2: error: register 'c96' out of range"},
        {"vs.1.1\nmov oPos, r12\n", "line 2: error: register 'r12' out of range"},
        {"vs.1.1\nmov oPos, v16\n", "line 2: error: register 'v16' out of range"},
        {"vs.1.1\nmov oT4, v0\nmov oPos, v0\n", "line 2: error: register 'ot4' out of range"},
        {"vs.1.1\nmov oPos, q0\n", "line 2: error: unknown register 'q0'"},
        {"vs.1.1\nadd oPos, c0, c1\n", "line 2: error: more than one constant register"},
        {"vs.1.1\nmov oPos, v0\nmad oD0, v0, v1, c0\n", "line 3: error: more than one input register"},
        {"vs.1.1\nmov oPos, v0\nrcp oT0, v0\n", "line 3: error: rcp needs one replicated"},
        {"vs.1.1\nmov oPos, v0\nrsq oT0, v0.xy\n", "line 3: error: rsq needs one replicated"},
        {"vs.1.1\nmov r0, v0\nmov oPos, v0\n", "line 2: warning: dead code"},
        {"vs.1.1\nmov r0, v0\nmov r0, v1\nmov oPos, r0\n", "line 2: warning: dead code"},
        {"vs.1.1\nmov r0.x, v0\nmov oPos, r0\n", "line 3: error: r0.y read before it is written"},
        {"vs.1.1\nmov oPos, c[a0.x]\n", "line 2: error: a0.x read before it is written"},
        {"vs.1.1\nmov oD0, v0\n\n", "line 2: error: oPos is never written"},
        {"mov oPos, v0\n", "line 1: error: the programme must begin with vs.1.1"},
        {"", "line 1: error: the programme must begin with vs.1.1"},
        {"vs.1.1\nmov oPos.yx, v0\n", "line 2: error: write mask '.yx' is not in xyzw order"},
        {"vs.1.1\nmov v0, c0\nmov oPos, c0\n", "line 2: error: 'v0' cannot be written"},
        {"vs.1.1\nmov oPos, v0\nmov oD0, oPos\n", "line 3: error: 'opos' cannot be read"},
        {"vs.1.1\nadd a0.x, v0, c0\nmov oPos, v0\n", "line 2: error: only mov writes a0.x"},
        {"vs.1.1\nmov oPos, v0.xq\n", "line 2: error: bad swizzle"},
        {"vs.1.1\nmov oPos, v0, v1\n", "line 2: error: mov takes 2 operands"},
        {"vs.1.1\nmov r0, v0\nm4x4 r0, r0, c0\nmov oPos, r0\n", "line 3: error: m4x4 cannot write"},
        {"vs.1.1\nm4x4 oPos, v0, c93\n", "line 2: error: m4x4 reads registers out of range"},
        {"vs.1.1\nmov a0.x, v0.x\nmov oPos, c[a0.x + 256]\n", "line 3: error: constant index"},
    };
    for (const Case& c : cases) {
        const Assembled a = Assemble(c.text);
        EXPECT_EQ(a.result, D3DXERR_INVALIDDATA) << c.text;
        EXPECT_TRUE(a.code.empty()) << c.text;
        // rfind from position 0 can match only at the very start, so this is a prefix test; later
        // messages may follow.
        EXPECT_EQ(a.messages.rfind(c.message, 0), 0u) << c.text << "gave: " << a.messages;
    }
}

TEST(Assembler, EveryErrorIsListedAndNullBuffersAreAllowed) {
    const Assembled a = Assemble("vs.1.1\nfoo r0, v0\nmov oPos, c99\n");
    EXPECT_NE(a.messages.find("line 2:"), std::string::npos);
    EXPECT_NE(a.messages.find("line 3:"), std::string::npos);
    const std::string text = "vs.1.1\nmov oPos, v0\n";
    // With all three outputs null the result code alone says whether the text assembles.
    EXPECT_EQ(D3DXAssembleShader(text.data(), uint32_t(text.size()), 0, nullptr, nullptr, nullptr),
              D3D_OK);
    // A null text is a bad call, which is told apart from the INVALIDDATA that a bad programme
    // gives.
    EXPECT_EQ(D3DXAssembleShader(nullptr, 4, 0, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
}
