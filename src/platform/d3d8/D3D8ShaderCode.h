#pragma once
// Vertex programmes as the assembler hands them to the device: our own encoding of
// vs.1.1 instructions (macros already expanded), one instruction token followed by a
// destination token and one token per source. The stream begins with the vs.1.1
// version token and ends with 0x0000FFFF; instruction tokens are small numbers and
// register tokens have bit 31 set, so neither is taken for the end or a comment.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class VsOp : uint8_t { Mov = 1, Add, Sub, Mul, Mad, Dp3, Dp4, Rcp, Rsq, Min, Max, Slt, Sge };
enum class VsReg : uint8_t { Temp, Input, Const, Address, Position, Color, TexCoord };

inline constexpr uint32_t kVsTemps = 12, kVsInputs = 16, kVsConstants = 96, kVsColors = 2,
                          kVsTexCoords = 4, kVsSlots = 128;
inline constexpr uint32_t kVsEndToken = 0x0000FFFFu;

struct VsSource {
    VsReg reg = VsReg::Temp;
    int32_t index = 0;        // with `relative`, the offset added to a0.x
    bool relative = false;    // c[a0.x + index]
    bool negate = false;
    uint8_t swizzle[4] = {0, 1, 2, 3};
};
struct VsDest {
    VsReg reg = VsReg::Temp;
    uint32_t index = 0;
    uint8_t mask = 0xF;   // bit 0 x … bit 3 w
};
struct VsInstruction {
    VsOp op = VsOp::Mov;
    VsDest dest;
    VsSource src[3];
};

// Sources the operation reads (1-3).
int VsSourceCount(VsOp op);
// How many registers of the kind a programme may name (address: 1).
uint32_t VsRegisterCount(VsReg reg);

// Version token, the instructions, end token.
std::vector<uint32_t> VsEncode(const std::vector<VsInstruction>& code);
// Reads tokens as VsEncode writes them (comment tokens skipped); false, with `why`,
// for anything else, registers out of range or writes to registers that are read-only.
bool VsDecode(const std::vector<uint32_t>& tokens, std::vector<VsInstruction>& code,
              std::string& why);
