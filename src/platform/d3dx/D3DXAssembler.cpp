/*
 * Turns vs.1.1 assembly text into VsInstruction records and then into shader tokens.
 * D3DXAssembleShader calls AssembleVertexProgram, which runs one Assembler over the text: Run
 * splits it into lines, Instruction parses a line through Dest, Source and Register and appends to
 * mCode, and Check then walks the finished list. Problems are appended to one shared message
 * string, and an assembly succeeds only if that string stays empty. Parsing goes on after a bad
 * instruction, so one run can report several errors, but a wrong header ends it at once.
 */
#include "platform/d3dx/D3DXAssembler.h"


#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <set>
#include <tuple>

namespace {

// 'text', built by appending (GCC 12 warns falsely on a one-letter literal + string).
std::string Quoted(std::string_view text) {
    std::string out(1, '\'');
    out.append(text);
    out += '\'';
    return out;
}

// An instruction with the source line it came from, kept so that Check can name lines after
// parsing is over. The rows of an expanded macro share one number.
struct Line {
    int number;
    VsInstruction in;
};

class Assembler {
public:
    explicit Assembler(std::string& messages) : mMessages(messages) {}

    void Run(std::string_view text) {
        int number = 0;
        bool header = false;
        size_t pos = 0;
        // The bound is <= so that the text after the last newline, even when empty, still counts
        // as a line; empty text thus runs once and then fails for want of a header.
        while (pos <= text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string line(text.substr(pos, end - pos));
            pos = end + 1;
            ++number;
            mLine = number;
            if (size_t c = line.find(';'); c != std::string::npos) line.resize(c);
            if (size_t c = line.find("//"); c != std::string::npos) line.resize(c);
            // Makes opcodes and registers case-insensitive: oPos is matched as opos in the
            // register table, and messages quote the lower-case form.
            for (char& ch : line) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            std::string_view rest = Trim(line);
            if (rest.empty()) continue;
            const size_t space = rest.find_first_of(" \t\r");
            const std::string opcode(rest.substr(0, space));
            rest = space == std::string_view::npos ? std::string_view{} : Trim(rest.substr(space));
            if (!header) {
                if (opcode != "vs.1.1" || !rest.empty()) {
                    Error("the programme must begin with vs.1.1");
                    return;
                }
                header = true;
                continue;
            }
            Instruction(opcode, rest);
        }
        mLine = number;
        if (!header) {
            Error("the programme must begin with vs.1.1");
            return;
        }
        // Counted after macro expansion, so one m4x4 takes four slots.
        if (mCode.size() > kVsSlots) Error("more than 128 instruction slots");
        // Needs the whole instruction list. A rejected line added nothing to it, so Check may also
        // report registers that line would have written.
        Check();
    }

    std::vector<VsInstruction> Code() const {
        std::vector<VsInstruction> out;
        for (const Line& l : mCode) out.push_back(l.in);
        return out;
    }

private:
    static std::string_view Trim(std::string_view s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        return s;
    }

    void Message(int line, const char* kind, const std::string& text) {
        mMessages += "line " + std::to_string(line) + ": " + kind + ": " + text + "\n";
    }
    void Error(const std::string& text) { Message(mLine, "error", text); }

    // Succeeds only when the whole string is one decimal int32_t: 12x, a leading plus sign and an
    // overflowing value all fail. A minus sign is accepted, so callers check the range themselves.
    static bool Number(std::string_view s, int32_t& out) {
        if (s.empty()) return false;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && end == s.data() + s.size();
    }

    // A register name without modifiers.
    bool Register(std::string_view name, VsReg& reg, int32_t& index) {
        struct Prefix {
            const char* text;
            VsReg reg;
            bool numbered;
        };
        static constexpr Prefix kPrefixes[] = {
            {"opos", VsReg::Position, false}, {"od", VsReg::Color, true},
            {"ot", VsReg::TexCoord, true},    {"a0", VsReg::Address, false},
            {"r", VsReg::Temp, true},         {"v", VsReg::Input, true},
            {"c", VsReg::Const, true}};
        // No prefix in the table begins another, so the first match is the only candidate and a
        // bad remainder can break straight to the unknown-register error. For example rx breaks
        // out, while r12 is a number and fails the count check instead.
        for (const Prefix& p : kPrefixes) {
            const std::string_view prefix(p.text);
            if (name.substr(0, prefix.size()) != prefix) continue;
            const std::string_view digits = name.substr(prefix.size());
            if (!p.numbered) {
                if (!digits.empty()) break;
                reg = p.reg;
                index = 0;
                return true;
            }
            if (!Number(digits, index) || index < 0) break;
            if (uint32_t(index) >= VsRegisterCount(p.reg)) {
                Error("register '" + std::string(name) + "' out of range");
                return false;
            }
            reg = p.reg;
            return true;
        }
        Error("unknown register '" + std::string(name) + "'");
        return false;
    }

    static int Component(char c) {
        switch (c) {
        case 'x': return 0;
        case 'y': return 1;
        case 'z': return 2;
        case 'w': return 3;
        }
        return -1;
    }

    // Parses a register with an optional write mask into d; false means an error was already
    // reported. Bit 0 of the mask is x and bit 3 is w, so .xz gives 0x5 and no mask gives 0xF.
    bool Dest(std::string_view text, VsDest& d) {
        const size_t dot = text.find('.');
        const std::string_view name = text.substr(0, dot);
        int32_t index = 0;
        if (!text.empty() && text[0] == '-') {
            Error("a destination cannot be negated");
            return false;
        }
        if (!Register(name, d.reg, index)) return false;
        d.index = uint32_t(index);
        if (d.reg == VsReg::Input || d.reg == VsReg::Const) {
            Error(Quoted(name) + " cannot be written");
            return false;
        }
        d.mask = 0xF;
        if (dot != std::string_view::npos) {
            const std::string_view mask = text.substr(dot + 1);
            d.mask = 0;
            int last = -1;
            for (char c : mask) {
                const int k = Component(c);
                if (k < 0) {
                    Error("bad write mask '." + std::string(mask) + "'");
                    return false;
                }
                // Demanding a strictly rising order also rejects a repeated letter: in xx the
                // second x has k 0, equal to last.
                if (k <= last) {
                    Error("write mask '." + std::string(mask) + "' is not in xyzw order");
                    return false;
                }
                last = k;
                d.mask |= uint8_t(1u << k);
            }
            if (mask.empty()) {
                Error("empty write mask");
                return false;
            }
        }
        if (d.reg == VsReg::Address && d.mask != 1) {
            Error("the address register is written as a0.x");
            return false;
        }
        return true;
    }

    // Parses one operand: an optional minus, then c[...] or a plain register, then an optional
    // swizzle. Also sets mReplicated, which the caller must use before the next call.
    bool Source(std::string_view text, VsSource& s) {
        s = VsSource{};
        if (!text.empty() && text[0] == '-') {
            s.negate = true;
            text = Trim(text.substr(1));
        }
        std::string_view swizzle;
        bool hasSwizzle = false;
        if (text.substr(0, 2) == "c[") {
            const size_t close = text.find(']');
            if (close == std::string_view::npos) {
                Error("missing ']' in '" + std::string(text) + "'");
                return false;
            }
            // Blanks are dropped first so the tests below can compare fixed text: c[ a0.x + 5 ]
            // leaves a0.x+5.
            std::string inside;
            for (char c : text.substr(2, close - 2))
                if (!std::isspace(static_cast<unsigned char>(c))) inside += c;
            if (close + 1 < text.size()) {
                if (text[close + 1] != '.') {
                    Error("unexpected text after ']'");
                    return false;
                }
                swizzle = text.substr(close + 2);
                hasSwizzle = true;
            }
            s.reg = VsReg::Const;
            std::string_view offset = inside;
            // Either order is accepted: a0.x+5 and 5+a0.x both give index 5, and a0.x alone gives
            // 0. Other text after a0.x, as in a0.x-3, is replaced by a question mark so that
            // Number rejects it.
            if (offset.substr(0, 4) == "a0.x") {
                s.relative = true;
                offset.remove_prefix(4);
                if (!offset.empty() && offset[0] == '+') offset.remove_prefix(1);
                else if (!offset.empty()) offset = "?";
                if (offset.empty()) offset = "0";
            } else if (inside.size() > 5 && inside.substr(inside.size() - 5) == "+a0.x") {
                s.relative = true;
                offset = offset.substr(0, offset.size() - 5);
            }
            if (!Number(offset, s.index)) {
                Error("bad constant index 'c[" + inside + "]'");
                return false;
            }
            // A plain index must name an existing constant. A relative one is only a base to which
            // a0.x is added, so it has the wider limit of 255.
            const int32_t limit = s.relative ? 255 : int32_t(kVsConstants) - 1;
            if (s.index < 0 || s.index > limit) {
                Error("constant index 'c[" + inside + "]' out of range");
                return false;
            }
        } else {
            const size_t dot = text.find('.');
            const std::string_view name = text.substr(0, dot);
            if (!Register(name, s.reg, s.index)) return false;
            if (dot != std::string_view::npos) {
                swizzle = text.substr(dot + 1);
                hasSwizzle = true;
            }
            // What remains is the output registers and a0, which may be read only inside c[...].
            if (s.reg != VsReg::Temp && s.reg != VsReg::Input && s.reg != VsReg::Const) {
                Error(Quoted(name) + " cannot be read");
                return false;
            }
        }
        if (hasSwizzle) {
            if (swizzle.empty() || swizzle.size() > 4) {
                Error("bad swizzle '." + std::string(swizzle) + "'");
                return false;
            }
            for (size_t i = 0; i < 4; ++i) {
                // A short swizzle repeats its last letter: .xy becomes x, y, y, y and .w becomes w
                // four times.
                const int k = Component(swizzle[std::min(i, swizzle.size() - 1)]);
                if (k < 0) {
                    Error("bad swizzle '." + std::string(swizzle) + "'");
                    return false;
                }
                s.swizzle[i] = uint8_t(k);
            }
            mReplicated = swizzle.size() == 1;
        } else {
            mReplicated = false;
        }
        return true;
    }

    void Instruction(const std::string& opcode, std::string_view rest) {
        struct Op {
            const char* name;
            VsOp op;
            int macroRows;   // 0: a plain instruction
        };
        static constexpr Op kOps[] = {
            {"mov", VsOp::Mov, 0}, {"add", VsOp::Add, 0}, {"sub", VsOp::Sub, 0},
            {"mul", VsOp::Mul, 0}, {"mad", VsOp::Mad, 0}, {"dp3", VsOp::Dp3, 0},
            {"dp4", VsOp::Dp4, 0}, {"rcp", VsOp::Rcp, 0}, {"rsq", VsOp::Rsq, 0},
            {"min", VsOp::Min, 0}, {"max", VsOp::Max, 0}, {"slt", VsOp::Slt, 0},
            {"sge", VsOp::Sge, 0}, {"m4x4", VsOp::Dp4, 4}, {"m4x3", VsOp::Dp4, 3},
            {"m3x3", VsOp::Dp3, 3}};
        const Op* op = nullptr;
        for (const Op& o : kOps)
            if (opcode == o.name) op = &o;
        if (!op) {
            Error("unknown opcode '" + opcode + "'");
            return;
        }
        std::vector<std::string_view> operands;
        // The <= keeps an empty operand after a trailing comma, so "mov r0, c0," yields three
        // operands and fails the count.
        for (size_t start = 0; start <= rest.size();) {
            size_t comma = rest.find(',', start);
            if (comma == std::string_view::npos) comma = rest.size();
            operands.push_back(Trim(rest.substr(start, comma - start)));
            start = comma + 1;
        }
        const int sources = op->macroRows ? 2 : VsSourceCount(op->op);
        if (rest.empty() || int(operands.size()) != sources + 1) {
            Error(opcode + " takes " + std::to_string(sources + 1) + " operands");
            return;
        }
        VsInstruction in;
        in.op = op->op;
        if (!Dest(operands[0], in.dest)) return;
        bool replicated = true;
        for (int i = 0; i < sources; ++i) {
            if (!Source(operands[size_t(i) + 1], in.src[i])) return;
            replicated = replicated && mReplicated;
        }
        if ((in.op == VsOp::Rcp || in.op == VsOp::Rsq) && !replicated) {
            Error(opcode + " needs one replicated source component (.x, .y, .z or .w)");
            return;
        }
        if (in.dest.reg == VsReg::Address && in.op != VsOp::Mov) {
            Error("only mov writes a0.x");
            return;
        }
        // One constant and one input register per instruction.
        std::set<std::tuple<int, int32_t, bool>> constants, inputs;
        for (int i = 0; i < sources; ++i) {
            const VsSource& s = in.src[i];
            // The relative flag is part of the key, so c5 and c[a0.x+5] count as two constants
            // while c5 used twice counts as one.
            const auto key = std::tuple{int(s.reg), s.index, s.relative};
            if (s.reg == VsReg::Const) constants.insert(key);
            if (s.reg == VsReg::Input) inputs.insert(key);
        }
        if (constants.size() > 1) {
            Error("more than one constant register in one instruction");
            return;
        }
        if (inputs.size() > 1) {
            Error("more than one input register in one instruction");
            return;
        }
        if (!op->macroRows) {
            mCode.push_back({mLine, in});
            return;
        }
        // A matrix macro: one dot product per row, the matrix in consecutive registers.
        const uint8_t full = op->macroRows == 4 ? 0xF : 0x7;
        // m4x3 and m3x3 accept .xyz or no mask, and m4x4 only the full mask, since the loop below
        // sets its own one-component mask for each row.
        if (in.dest.mask != 0xF && in.dest.mask != full) {
            Error(opcode + " writes the whole register; no write mask");
            return;
        }
        if (in.dest.reg == VsReg::Address) {
            Error(opcode + " cannot write a0.x");
            return;
        }
        // Row 0 would overwrite x of the vector before row 1 reads it, so m4x4 r0, r0, c0 is
        // refused.
        if (in.dest.reg == VsReg::Temp && in.src[0].reg == VsReg::Temp &&
            uint32_t(in.src[0].index) == in.dest.index) {
            Error(opcode + " cannot write the register it reads");
            return;
        }
        const VsSource matrix = in.src[1];
        // The last row must still be a real register: with 96 constants, m4x4 from c92 passes as
        // 92 + 4 = 96, and c93 fails. A relative matrix is exempt because a0.x is known only when
        // the shader runs.
        if (!matrix.relative &&
            uint32_t(matrix.index + op->macroRows) > VsRegisterCount(matrix.reg)) {
            Error(opcode + " reads registers out of range");
            return;
        }
        // m4x4 oPos, v0, c4 becomes dp4 oPos.x, v0, c4, then oPos.y with c5, oPos.z with c6 and
        // oPos.w with c7.
        for (int row = 0; row < op->macroRows; ++row) {
            VsInstruction part = in;
            part.dest.mask = uint8_t(1u << row);
            part.src[1].index = matrix.index + row;
            mCode.push_back({mLine, part});
        }
    }

    // Components of source `k` an instruction reads.
    static uint8_t ReadMask(const VsInstruction& in, int k) {
        const VsSource& s = in.src[k];
        uint8_t used = 0;
        // First the operand positions the operation uses, then the register components the swizzle
        // puts there. For add with dest .xy and source .zw, used is 0x3 and the swizzle z, w, w, w
        // gives 0xC.
        switch (in.op) {
        case VsOp::Dp3: used = 0x7; break;
        case VsOp::Dp4: used = 0xF; break;
        case VsOp::Rcp:
        case VsOp::Rsq: used = 0x1; break;
        default: used = in.dest.mask; break;
        }
        uint8_t mask = 0;
        for (int c = 0; c < 4; ++c)
            if (used & (1u << c)) mask |= uint8_t(1u << s.swizzle[c]);
        return mask;
    }

    // Reads before writes, the position written, and writes nothing reads.
    void Check() {
        // Holds the components of each temp set so far. After mov r0.xy, c0, a read of r0.xyz
        // gives 0x7 & ~0x3 = 0x4, and only r0.z is reported.
        std::array<uint8_t, kVsTemps> written{};
        bool address = false, position = false;
        for (const Line& l : mCode) {
            mLine = l.number;
            const VsInstruction& in = l.in;
            // Sources are checked before the destination is recorded, so an instruction that reads
            // the register it is the first to write is reported.
            for (int k = 0; k < VsSourceCount(in.op); ++k) {
                const VsSource& s = in.src[k];
                if (s.relative && !address) Error("a0.x read before it is written");
                if (s.reg != VsReg::Temp) continue;
                const uint8_t missing = ReadMask(in, k) & uint8_t(~written[size_t(s.index)]);
                for (int c = 0; c < 4; ++c)
                    if (missing & (1u << c))
                        Error(std::string("r").append(std::to_string(s.index)) + '.' +
                              "xyzw"[c] + " read before it is written");
            }
            if (in.dest.reg == VsReg::Temp) written[in.dest.index] |= in.dest.mask;
            if (in.dest.reg == VsReg::Address) address = true;
            if (in.dest.reg == VsReg::Position) position = true;
        }
        if (!position) {
            mLine = mCode.empty() ? mLine : mCode.back().number;
            Error("oPos is never written");
        }
        // Walking backwards, live holds the components of each temp that a later instruction reads
        // before they are overwritten. A write is dead when none of its components is live; a
        // partly used write passes.
        std::array<uint8_t, kVsTemps> live{};
        std::set<int> warned;
        for (auto it = mCode.rbegin(); it != mCode.rend(); ++it) {
            const VsInstruction& in = it->in;
            if (in.dest.reg == VsReg::Temp) {
                uint8_t& l = live[in.dest.index];
                // One report per source line, since macro rows share a number. Rows are judged
                // singly, so m4x4 r0 is warned about if only r0.xyz is read later, and that
                // warning fails the programme.
                if (!(l & in.dest.mask) && warned.insert(it->number).second)
                    mDead.push_back({it->number, in.dest.index});
                // Cleared before this instruction's own reads are added: with add r0, r0, c0 the
                // old r0 must be live above it. A dead instruction's reads count too, so in a
                // chain of useless writes just the last is reported.
                l &= uint8_t(~in.dest.mask);
            }
            for (int k = 0; k < VsSourceCount(in.op); ++k)
                if (in.src[k].reg == VsReg::Temp) live[size_t(in.src[k].index)] |= ReadMask(in, k);
        }
        // Collected last line first; reversed so the warnings come out in source order.
        std::reverse(mDead.begin(), mDead.end());
        for (const auto& [line, reg] : mDead)
            Message(line, "warning",
                    "dead code: nothing reads what this instruction writes to r" + std::to_string(reg));
    }

    std::string& mMessages;
    // The line Error reports: Run sets it while parsing, and Check sets it again for each
    // instruction it visits going forward.
    int mLine = 0;
    // Left by the last Source call: true only for a one-letter swizzle, which rcp and rsq require.
    bool mReplicated = false;
    std::vector<Line> mCode;
    std::vector<std::pair<int, uint32_t>> mDead;
};

} // namespace

namespace d3dx {

bool AssembleVertexProgram(std::string_view text, std::vector<VsInstruction>& code,
                           std::string& messages) {
    // The emptiness of messages decides the result, so leftover text would make a good programme
    // fail and return no code.
    messages.clear();
    Assembler assembler(messages);
    assembler.Run(text);
    code = messages.empty() ? assembler.Code() : std::vector<VsInstruction>{};
    return messages.empty();
}

} // namespace d3dx

HRESULT D3DXAssembleShader(const void* data, uint32_t length, uint32_t, ID3DXBuffer** constants,
                           ID3DXBuffer** code, ID3DXBuffer** errors) {
    // Set before any check, so that a return below leaves null wherever no buffer was made.
    if (constants) *constants = nullptr;
    if (code) *code = nullptr;
    if (errors) *errors = nullptr;
    if (!data) return D3DERR_INVALIDCALL;
    std::vector<VsInstruction> instructions;
    std::string messages;
    const std::string_view text(static_cast<const char*>(data), length);
    if (!d3dx::AssembleVertexProgram(text, instructions, messages)) {
        // The extra byte is the terminating zero, so the caller can read the buffer as a C string.
        if (errors) *errors = d3dx::NewBuffer(messages.c_str(), messages.size() + 1);
        return D3DXERR_INVALIDDATA;
    }
    const std::vector<uint32_t> tokens = VsEncode(instructions);
    if (code) *code = d3dx::NewBuffer(tokens.data(), tokens.size() * sizeof(uint32_t));
    return D3D_OK;
}
