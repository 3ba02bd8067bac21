#pragma once
// Vertex programmes as vertex stages: a declaration binds stream bytes to the input
// registers, and the instructions become GLSL with Direct3D's semantics spelled out
// where GLSL leaves them open (rcp and rsq of 0, the NaN cases of min, max, slt and
// sge, the address register's rounding, constants read out of range). The constants
// c0-c95 live in one uniform block the device shares between programmes.
#include "platform/d3d8/D3D8ShaderCode.h"
#include "platform/d3d8/D3D8VertexStage.h"

#include <string>
#include <vector>

// The uniform block's name and binding point.
inline constexpr const char* kD3D8ConstantBlock = "VqConstants";
inline constexpr unsigned kD3D8ConstantBinding = 0;

// STREAM, then REG tokens of that stream (FLOAT1-FLOAT4 or D3DCOLOR, each register
// once), END; false, with `why`, for anything else.
bool D3D8ParseDeclaration(const std::vector<uint32_t>& tokens,
                          std::vector<D3D8VertexInput>& inputs, std::string& why);

// The vqVertex function (D3D8VertexStage::Source) of a programme.
std::string D3D8VertexProgramSource(const std::vector<VsInstruction>& code,
                                    const std::vector<D3D8VertexInput>& inputs);

// A created vertex shader as the draws use it. Handles are never given twice, so the
// key names one programme for the device's life.
class D3D8ProgramVertexStage final : public D3D8VertexStage {
public:
    D3D8ProgramVertexStage(uint32_t handle, std::string source,
                           std::vector<D3D8VertexInput> inputs)
        : mKey("vs" + std::to_string(handle)), mSource(std::move(source)),
          mInputs(std::move(inputs)) {}

    const std::string& Key() const override { return mKey; }
    std::string Source() const override { return mSource; }
    const std::vector<D3D8VertexInput>& Inputs() const override { return mInputs; }
    void SetUniforms(unsigned) const override {}
    bool UsesConstants() const override { return true; }

private:
    std::string mKey;
    std::string mSource;
    std::vector<D3D8VertexInput> mInputs;
};
