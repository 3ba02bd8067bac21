/*
 * Supplies the fixed-function vertex stage and the byte sizes of vertex element types. The format
 * code given at construction settles the key, the input layout and the GLSL text. Transforms take
 * a separate path: SetTransforms combines them on the CPU, and SetUniforms later uploads the
 * stored result, so it has to run again after they change.
 */
#include "platform/d3d8/D3D8VertexStage.h"

#include "platform/d3d8/GLHeaders.h"

namespace {

// Row-major a × b. out must not overlap a or b, since it is written while both are still being
// read.
void Multiply(const float a[16], const float b[16], float out[16]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
}

} // namespace

uint32_t D3D8VertexTypeBytes(D3DVSDT_TYPE type) {
    switch (type) {
    case D3DVSDT_FLOAT1: return 4;
    case D3DVSDT_FLOAT2: return 8;
    case D3DVSDT_FLOAT3: return 12;
    case D3DVSDT_FLOAT4: return 16;
    case D3DVSDT_D3DCOLOR:
    case D3DVSDT_UBYTE4:
    case D3DVSDT_SHORT2: return 4;
    case D3DVSDT_SHORT4: return 8;
    }
    return 0;
}

// Compares the whole code, so one extra flag is enough to refuse a format.
bool D3D8FixedVertexStage::Supports(uint32_t fvf) {
    return fvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE) || fvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
}

// Position 12 plus colour 4 makes 16; two texture floats add 8. Only the TEX1 bit is tested, so
// the figure holds just for codes Supports accepts.
uint32_t D3D8FixedVertexStage::VertexBytes(uint32_t fvf) { return (fvf & D3DFVF_TEX1) ? 24 : 16; }

D3D8FixedVertexStage::D3D8FixedVertexStage(uint32_t fvf)
    : mFVF(fvf), mKey("fvf" + std::to_string(fvf)) {
    // Locations and offsets must agree with the layout lines in Source and the sizes in
    // VertexBytes.
    mInputs.push_back({0, 0, 0, D3DVSDT_FLOAT3});
    mInputs.push_back({1, 0, 12, D3DVSDT_D3DCOLOR});
    if (fvf & D3DFVF_TEX1) mInputs.push_back({2, 0, 16, D3DVSDT_FLOAT2});
}

void D3D8FixedVertexStage::SetTransforms(const D3DMATRIX& world, const D3DMATRIX& view,
                                         const D3DMATRIX& projection) {
    float worldView[16];
    // Row vectors meet the leftmost matrix first, hence world, view, projection.
    Multiply(&world.m[0][0], &view.m[0][0], worldView);
    Multiply(worldView, &projection.m[0][0], mTransform);
}

std::string D3D8FixedVertexStage::Source() const {
    const bool textured = (mFVF & D3DFVF_TEX1) != 0;
    std::string s =
        "layout(location = 0) in vec3 aPosition;\n"
        "layout(location = 1) in vec4 aDiffuse;\n";
    if (textured) s += "layout(location = 2) in vec2 aTex0;\n";
    // Uploaded row-major as it stands, the matrix reads transposed: M^T·p is p·M.
    s += "uniform mat4 uTransform;\n"
         "void vqVertex(out vec4 position, out vec4 diffuse, out vec4 specular,\n"
         "              out vec4 tex0, out vec4 tex1, out vec4 tex2, out vec4 tex3) {\n"
         "    position = uTransform * vec4(aPosition, 1.0);\n"
         "    diffuse = aDiffuse;\n"
         "    specular = vec4(0.0);\n";
    s += textured ? "    tex0 = vec4(aTex0, 0.0, 1.0);\n" : "    tex0 = vec4(0.0, 0.0, 0.0, 1.0);\n";
    s += "    tex1 = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "    tex2 = tex1;\n    tex3 = tex1;\n}\n";
    return s;
}

void D3D8FixedVertexStage::SetUniforms(unsigned program) const {
    // The location is remembered for the last programme only. GL never names a programme 0, so the
    // first call looks it up.
    if (program != mProgram) {
        mProgram = program;
        mLocation = glGetUniformLocation(program, "uTransform");
    }
    glUniformMatrix4fv(mLocation, 1, GL_FALSE, mTransform);
}
