#pragma once
// D3DX's vertex-shader assembler for vs.1.1 text: registers v0-v15, r0-r11, c0-c95,
// c[a0.x + n], a0.x, oPos, oD0, oD1, oT0-oT3; mov add sub mul mad dp3 dp4 rcp rsq min
// max slt sge and the macros m4x4 m4x3 m3x3; negation, swizzles, write masks; ";" and
// "//" comments. Any message, warnings included, fails the programme: the messages
// (one a line, with the line number) go to the error buffer and no code is given.
#include "platform/d3d8/D3D8ShaderCode.h"
#include "platform/d3d8/D3D8Types.h"
#include "platform/d3dx/D3DX8.h"

#include <string>
#include <string_view>
#include <vector>

// `code`: the programme's tokens (D3D8ShaderCode.h); `constants` is never made (the
// assembler has no constant definitions). Fails with D3DXERR_INVALIDDATA when the
// text has any message.
HRESULT D3DXAssembleShader(const void* data, uint32_t length, uint32_t flags,
                           ID3DXBuffer** constants, ID3DXBuffer** code, ID3DXBuffer** errors);

namespace d3dx {
// The instructions of `text` with macros expanded; false when `messages` is not empty.
bool AssembleVertexProgram(std::string_view text, std::vector<VsInstruction>& code,
                           std::string& messages);
} // namespace d3dx
