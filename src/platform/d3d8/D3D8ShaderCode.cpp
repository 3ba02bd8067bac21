/*
 * Packs vertex instructions into 32-bit tokens and unpacks them again. VsEncode trusts its input
 * and only masks fields to their width, while VsDecode checks each token and stops at the first
 * bad one with a reason. Both use VsSourceCount to know how many source tokens follow an
 * operation, so they stay in step; VsRegisterCount gives the decoder its index limits.
 */
#include "platform/d3d8/D3D8ShaderCode.h"

#include "platform/d3d8/D3D8Types.h"

namespace {

// Instruction token: "VS" in the high half, the operation in the low one.
constexpr uint32_t kInstruction = 0x56530000u;
// Register token: bit 31, negate bit 28, relative bit 27, kind in bits 24-26, swizzle
// or mask in bits 12-19, index (offset + 512 when relative) in bits 0-10. The low half
// can never read 0xFFFE (a comment): that would need index 0x7FE.
constexpr uint32_t kRegister = 0x80000000u;

// c5 with the plain swizzle becomes 0x820E4005: kind 2, swizzle 0xE4, index 5. A relative offset
// is stored with 512 added so that it can be negative: c[a0.x - 3] stores 509 and becomes
// 0x8A0E41FD.
uint32_t SourceToken(const VsSource& s) {
    uint32_t swizzle = 0;
    for (int i = 0; i < 4; ++i) swizzle |= uint32_t(s.swizzle[i] & 3) << (2 * i);
    const uint32_t index = uint32_t(s.index + (s.relative ? 512 : 0)) & 0x7FF;
    return kRegister | uint32_t(s.negate) << 28 | uint32_t(s.relative) << 27 |
           uint32_t(s.reg) << 24 | swizzle << 12 | index;
}

uint32_t DestToken(const VsDest& d) {
    return kRegister | uint32_t(d.reg) << 24 | uint32_t(d.mask & 0xF) << 12 | (d.index & 0x7FF);
}

// The address register counts as writable here; VsDecode narrows that to a mov into x.
bool Writable(VsReg reg) {
    return reg != VsReg::Input && reg != VsReg::Const;
}

} // namespace

int VsSourceCount(VsOp op) {
    switch (op) {
    case VsOp::Mov:
    case VsOp::Rcp:
    case VsOp::Rsq: return 1;
    case VsOp::Mad: return 3;
    default: return 2;
    }
}

// The count is an exclusive limit on the index. A value outside the enum gives 0, which rules out
// every index.
uint32_t VsRegisterCount(VsReg reg) {
    switch (reg) {
    case VsReg::Temp: return kVsTemps;
    case VsReg::Input: return kVsInputs;
    case VsReg::Const: return kVsConstants;
    case VsReg::Address: return 1;
    case VsReg::Position: return 1;
    case VsReg::Color: return kVsColors;
    case VsReg::TexCoord: return kVsTexCoords;
    }
    return 0;
}

// For example, mov oPos, v0 gives the version token, 0x56530001, 0x8400F000, 0x810E4000 and the
// end token.
std::vector<uint32_t> VsEncode(const std::vector<VsInstruction>& code) {
    std::vector<uint32_t> out{D3DVS_VERSION(1, 1)};
    for (const VsInstruction& in : code) {
        out.push_back(kInstruction | uint32_t(in.op));
        out.push_back(DestToken(in.dest));
        for (int i = 0; i < VsSourceCount(in.op); ++i) out.push_back(SourceToken(in.src[i]));
    }
    out.push_back(kVsEndToken);
    return out;
}

bool VsDecode(const std::vector<uint32_t>& tokens, std::vector<VsInstruction>& code,
              std::string& why) {
    // On failure code still holds the instructions read before the bad token, so it is meaningful
    // only when the result is true.
    code.clear();
    if (tokens.empty() || tokens[0] != D3DVS_VERSION(1, 1)) {
        why = "not a vs.1.1 programme";
        return false;
    }
    size_t i = 1;
    auto next = [&](uint32_t& t) {
        if (i >= tokens.size()) return false;
        t = tokens[i++];
        return true;
    };
    // Bit 31 must be set and the unused bits 11, 20-23, 29 and 30 clear. Kind 7 names no register.
    auto isRegister = [](uint32_t t) {
        return (t & 0xE0F00800u) == kRegister && ((t >> 24) & 7) <= uint32_t(VsReg::TexCoord);
    };
    for (;;) {
        uint32_t t = 0;
        if (!next(t)) {
            why = "the programme has no end";
            return false;
        }
        if (t == kVsEndToken) break;
        if ((t & 0xFFFF) == 0xFFFE) {   // a comment
            // The length sits in bits 16-30 and i is already past the comment token. A length
            // beyond the stream makes the next read fail, giving the missing-end error.
            i += (t >> 16) & 0x7FFF;
            continue;
        }
        // Compared at full width before the cast to the 8-bit VsOp, which would drop high bits.
        // 0x5653000E gives 14, one past Sge, and is refused.
        const uint32_t op = t - kInstruction;
        if (t < kInstruction || op < uint32_t(VsOp::Mov) || op > uint32_t(VsOp::Sge)) {
            why = "unknown instruction token";
            return false;
        }
        VsInstruction in;
        in.op = VsOp(op);
        uint32_t d = 0;
        if (!next(d) || !isRegister(d)) {
            why = "bad destination token";
            return false;
        }
        in.dest.reg = VsReg((d >> 24) & 7);
        in.dest.index = d & 0x7FF;
        in.dest.mask = uint8_t((d >> 12) & 0xF);
        // An empty mask is refused, as are the negate, relative and upper swizzle bits, which mean
        // nothing on a destination.
        if (!Writable(in.dest.reg) || in.dest.mask == 0 || (d & 0x180F0000u) != 0 || in.dest.index >= VsRegisterCount(in.dest.reg) ||
            (in.dest.reg == VsReg::Address && (in.op != VsOp::Mov || in.dest.mask != 1))) {
            why = "bad destination register";
            return false;
        }
        for (int k = 0; k < VsSourceCount(in.op); ++k) {
            uint32_t s = 0;
            if (!next(s) || !isRegister(s)) {
                why = "bad source token";
                return false;
            }
            VsSource& src = in.src[k];
            src.reg = VsReg((s >> 24) & 7);
            src.relative = (s >> 27) & 1;
            src.negate = (s >> 28) & 1;
            for (int c = 0; c < 4; ++c) src.swizzle[c] = uint8_t((s >> (12 + 2 * c)) & 3);
            src.index = int32_t(s & 0x7FF) - (src.relative ? 512 : 0);
            const bool readable = src.reg == VsReg::Temp || src.reg == VsReg::Input ||
                                  src.reg == VsReg::Const;
            // A relative index depends on a0.x at run time, so only its kind can be checked here,
            // not its range.
            const bool inRange = src.relative
                                     ? src.reg == VsReg::Const
                                     : src.index >= 0 &&
                                           uint32_t(src.index) < VsRegisterCount(src.reg);
            if (!readable || !inRange) {
                why = "bad source register";
                return false;
            }
        }
        code.push_back(in);
        // Tested after the push, so 128 instructions pass and the 129th fails.
        if (code.size() > kVsSlots) {
            why = "more than 128 instructions";
            return false;
        }
    }
    return true;
}
