#pragma once
// The vertex side of a draw: which stream bytes feed which GLSL inputs, and the GLSL
// that turns them into a position in Direct3D's clip space with the colours and
// texture coordinates the stages read. The device puts Direct3D's raster conventions
// on whatever position a vertex stage gives, so a vertex programme can take the place
// of the fixed-function transform by giving the same outputs.
#include "platform/d3d8/D3D8Types.h"

#include <string>
#include <vector>

struct D3D8VertexInput {
    uint32_t location;   // GLSL input location
    uint32_t stream;     // 0-15
    uint32_t offset;     // bytes into the vertex
    D3DVSDT_TYPE type;
};

// Bytes an element of the type takes in a stream.
uint32_t D3D8VertexTypeBytes(D3DVSDT_TYPE type);

class D3D8VertexStage {
public:
    virtual ~D3D8VertexStage() = default;
    // Equal keys give equal source: the device caches programmes by it.
    virtual const std::string& Key() const = 0;
    // GLSL (no #version) declaring its inputs with their locations and defining
    //   void vqVertex(out vec4 position, out vec4 diffuse, out vec4 specular,
    //                 out vec4 tex0, out vec4 tex1, out vec4 tex2, out vec4 tex3);
    // position in Direct3D's clip space (z / w from 0 to 1).
    virtual std::string Source() const = 0;
    virtual const std::vector<D3D8VertexInput>& Inputs() const = 0;
    // Loads the stage's uniforms into `program`, which is in use.
    virtual void SetUniforms(unsigned program) const = 0;
    // Whether it reads the device's constant registers (which must then be current).
    virtual bool UsesConstants() const { return false; }
};

// The fixed-function formats: XYZ|DIFFUSE and XYZ|DIFFUSE|TEX1 from stream 0, position
// × world × view × projection (row vectors), unlit.
class D3D8FixedVertexStage final : public D3D8VertexStage {
public:
    // False for a code the device does not draw.
    static bool Supports(uint32_t fvf);
    // The bytes one vertex of the format takes.
    static uint32_t VertexBytes(uint32_t fvf);
    explicit D3D8FixedVertexStage(uint32_t fvf);
    // The transforms of the next draw.
    void SetTransforms(const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& projection);

    const std::string& Key() const override { return mKey; }
    std::string Source() const override;
    const std::vector<D3D8VertexInput>& Inputs() const override { return mInputs; }
    void SetUniforms(unsigned program) const override;

private:
    uint32_t mFVF;
    std::string mKey;
    float mTransform[16] = {};   // world × view × projection, row-major
    std::vector<D3D8VertexInput> mInputs;
    mutable unsigned mProgram = 0;   // where mLocation was looked up
    mutable int mLocation = -1;
};
