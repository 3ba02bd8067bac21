/*
 * Turns a Direct3D 8 vertex declaration and its decoded instructions into what a GLSL vertex stage
 * needs. The parser walks the tokens once and gives each register a stream and a packed byte
 * offset. The generator takes those inputs, declares one attribute per register, then writes one
 * statement per instruction in programme order. The two halves meet in the register number, which
 * is the GLSL location, the suffix of the vqIn name and the bit in the declared mask.
 */
#include "platform/d3d8/D3D8VertexProgram.h"

namespace {

constexpr uint32_t kTokenTypeShift = 29;
constexpr uint32_t kTokenStream = 1, kTokenStreamData = 2;

// Gives four letters, so the swizzled operand stays a vec4; {0, 0, 0, 3} becomes "xxxw".
std::string Swizzle(const uint8_t s[4]) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += "xyzw"[s[i] & 3];
    return out;
}

// Bit 0 is x and bit 3 is w, so 5 gives "xz". Letters come out in ascending order, as GLSL refuses
// a repeated component on the left of an assignment.
std::string Mask(uint8_t mask) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i)) out += "xyzw"[i];
    return out;
}

// Wraps the operand in brackets, so callers can append .x or .xyz and join operands with operators
// without changing what the sign or swizzle applies to.
std::string Source(const VsSource& s, uint32_t declared) {
    std::string base;
    switch (s.reg) {
    case VsReg::Temp:
        // Appended rather than "r" + ...: GCC 12 warns falsely (-Wrestrict) on that form.
        base = "r";
        base += std::to_string(s.index);
        break;
    case VsReg::Input:
        // An undeclared register has no vqIn variable in the source, so naming it would not
        // compile; its default value is written in place.
        base = (declared & (1u << s.index)) ? "vqIn" + std::to_string(s.index)
                                            : "vec4(0.0, 0.0, 0.0, 1.0)";
        break;
    case VsReg::Const:
        // A relative index is known only when the shader runs, so it goes through the range check
        // in vqC.
        base = s.relative ? "vqC(a0 + " + std::to_string(s.index) + ")"
                          : "c[" + std::to_string(s.index) + "]";
        break;
    default: base = "vec4(0.0)"; break;
    }
    const std::string swizzled = "(" + base + ")." + Swizzle(s.swizzle);
    return s.negate ? "(-" + swizzled + ")" : swizzled;
}

std::string Dest(const VsDest& d) {
    switch (d.reg) {
    case VsReg::Temp: return "r" + std::to_string(d.index);
    case VsReg::Position: return "position";
    case VsReg::Color: return d.index == 0 ? "diffuse" : "specular";
    case VsReg::TexCoord: return "tex" + std::to_string(d.index);
    default: return "a0";
    }
}

} // namespace

// On false, inputs may still hold the registers read before the refused token, so use it only
// after true. Tokens behind the end token are not looked at.
bool D3D8ParseDeclaration(const std::vector<uint32_t>& tokens,
                          std::vector<D3D8VertexInput>& inputs, std::string& why) {
    inputs.clear();
    bool haveStream = false;
    uint32_t stream = 0, offset = 0, declared = 0;
    for (uint32_t t : tokens) {
        // Must come before the type test: the end token's top three bits give 7, which would be
        // refused below.
        if (t == 0xFFFFFFFFu) return true;
        const uint32_t type = t >> kTokenTypeShift;
        // 0x20000003 selects stream 3. Offsets count within one stream, so they restart here.
        if (type == kTokenStream && (t & 0x1FFFFFF0u) == 0) {
            haveStream = true;
            stream = t & 0xF;
            offset = 0;
            continue;
        }
        // A register of the current stream: type in bits 16-19, register in bits 0-4;
        // skips (bit 28) and every other token are refused.
        const uint32_t dataType = (t >> 16) & 0xF, reg = t & 0x1F;
        if (type != kTokenStreamData || (t & 0x1FF0FFE0u) != 0) {
            why = "a declaration token the device does not take";
            return false;
        }
        if (!haveStream) {
            why = "a register before any stream";
            return false;
        }
        // Relies on the enum's order: FLOAT1 to FLOAT4 are 0 to 3 and D3DCOLOR is 4, so later
        // types are refused.
        if (dataType > D3DVSDT_D3DCOLOR || reg >= kVsInputs) {
            why = "a register type or number the device does not take";
            return false;
        }
        if (declared & (1u << reg)) {
            why = "a register declared twice";
            return false;
        }
        declared |= 1u << reg;
        // Elements lie packed in token order. 0x40020000 then 0x40040005 put a FLOAT3 in register
        // 0 at offset 0 and a D3DCOLOR in register 5 at offset 12.
        inputs.push_back({reg, stream, offset, D3DVSDT_TYPE(dataType)});
        offset += D3D8VertexTypeBytes(D3DVSDT_TYPE(dataType));
    }
    why = "the declaration has no end";
    return false;
}

std::string D3D8VertexProgramSource(const std::vector<VsInstruction>& code,
                                    const std::vector<D3D8VertexInput>& inputs) {
    uint32_t declared = 0;
    std::string s = "layout(std140) uniform " + std::string(kD3D8ConstantBlock) +
                    " { vec4 c[96]; };\n";
    for (const D3D8VertexInput& in : inputs) {
        declared |= 1u << in.location;
        s += "layout(location = " + std::to_string(in.location) + ") in vec4 vqIn" +
             std::to_string(in.location) + ";\n";
    }
    // Direct3D's answers: a constant out of range reads 0; rcp and rsq of 0 are +inf,
    // of 1 exactly 1; rsq takes the magnitude.
    s += "vec4 vqC(int i) { return i >= 0 && i < 96 ? c[i] : vec4(0.0); }\n"
         "float vqRcp(float x) {\n"
         "    return x == 1.0 ? 1.0 : x == 0.0 ? uintBitsToFloat(0x7F800000u) : 1.0 / x;\n}\n"
         "float vqRsq(float x) {\n"
         "    x = abs(x);\n"
         "    return x == 1.0 ? 1.0 : x == 0.0 ? uintBitsToFloat(0x7F800000u) : 1.0 / sqrt(x);\n}\n"
         "void vqVertex(out vec4 position, out vec4 diffuse, out vec4 specular,\n"
         "              out vec4 tex0, out vec4 tex1, out vec4 tex2, out vec4 tex3) {\n"
         "    position = vec4(0.0);\n    diffuse = vec4(1.0);\n    specular = vec4(0.0);\n"
         "    tex0 = vec4(0.0, 0.0, 0.0, 1.0);\n    tex1 = tex0;\n    tex2 = tex0;\n"
         "    tex3 = tex0;\n    int a0 = 0;\n";
    // GLSL locals start undefined, so the temporaries are zeroed.
    for (uint32_t r = 0; r < kVsTemps; ++r) s += "    vec4 r" + std::to_string(r) + " = vec4(0.0);\n";
    for (const VsInstruction& in : code) {
        // Further operands are rendered only when the opcode reads them; b and c otherwise stay
        // empty.
        std::string a = Source(in.src[0], declared), b, c;
        if (VsSourceCount(in.op) > 1) b = Source(in.src[1], declared);
        if (VsSourceCount(in.op) > 2) c = Source(in.src[2], declared);
        // a0 is a scalar int, so it takes no write mask and leaves before the vec4 path. Floor
        // matters below zero: -0.5 gives -1, where int() alone gives 0.
        if (in.dest.reg == VsReg::Address) {
            // Floors, so b/255 × 256 gives back b.
            s += "    a0 = int(floor(" + a + ".x));\n";
            continue;
        }
        std::string value;
        // Each case yields a vec4, with scalar results spread over all four components, so that
        // any mask can pick from it.
        switch (in.op) {
        case VsOp::Mov: value = a; break;
        case VsOp::Add: value = a + " + " + b; break;
        case VsOp::Sub: value = a + " - " + b; break;
        case VsOp::Mul: value = a + " * " + b; break;
        case VsOp::Mad: value = a + " * " + b + " + " + c; break;
        case VsOp::Dp3: value = "vec4(dot(" + a + ".xyz, " + b + ".xyz))"; break;
        case VsOp::Dp4: value = "vec4(dot(" + a + ", " + b + "))"; break;
        case VsOp::Rcp: value = "vec4(vqRcp(" + a + ".x))"; break;
        case VsOp::Rsq: value = "vec4(vqRsq(" + a + ".x))"; break;
        // Plain comparisons: a NaN gives the second operand, or 0.
        case VsOp::Min: value = "mix(" + b + ", " + a + ", lessThan(" + a + ", " + b + "))"; break;
        case VsOp::Max: value = "mix(" + b + ", " + a + ", greaterThan(" + a + ", " + b + "))"; break;
        // The vec4 constructor turns true into 1.0 and false into 0.0, per component.
        case VsOp::Slt: value = "vec4(lessThan(" + a + ", " + b + "))"; break;
        case VsOp::Sge: value = "vec4(greaterThanEqual(" + a + ", " + b + "))"; break;
        }
        const std::string mask = Mask(in.dest.mask);
        // An add into r0 with mask 5 ends in ").xz" and assigns to "r0.xz". GLSL evaluates the
        // right side first, so the destination may also be a source.
        s += "    " + Dest(in.dest) + "." + mask + " = (" + value + ")." + mask + ";\n";
    }
    // Clamped once, after the last instruction, so partial writes to a colour are covered too.
    s += "    diffuse = clamp(diffuse, 0.0, 1.0);\n    specular = clamp(specular, 0.0, 1.0);\n}\n";
    return s;
}
