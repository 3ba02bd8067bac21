#pragma once
// The GL objects a device draws with besides its resources: linked programmes (a
// vertex stage with a texture-stage programme), built on first use and kept; sampler
// objects for each addressing and filtering set; and one buffer for user-memory
// vertices. Everything is made and deleted with the device's context current.
#include "platform/d3d8/D3D8StageProgram.h"
#include "platform/d3d8/D3D8VertexStage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

class D3D8Pipeline {
public:
    struct Program {
        unsigned id = 0;
        int pixel = -1;   // uPixel: (1 / width, 1 / height) of the viewport
        int tex[4] = {-1, -1, -1, -1};
        int bump[4] = {-1, -1, -1, -1};
        int lum[4] = {-1, -1, -1, -1};
        int factor = -1;
        int alphaRef = -1;
        // What each uniform above last received (pixel, alphaRef, factor, bump 0-3,
        // lum 0-3), so unchanged values are not sent again: GL keeps them per programme.
        static constexpr int kSlots = 11;
        std::array<std::array<uint32_t, 4>, kSlots> sent{};
        std::array<bool, kSlots> known{};

        // Sends up to four floats to `location` unless its slot holds them already.
        void Send(int slot, int location, int count, const float* values);
    };

    D3D8Pipeline() = default;
    D3D8Pipeline(const D3D8Pipeline&) = delete;
    D3D8Pipeline& operator=(const D3D8Pipeline&) = delete;

    // The programme for the pair, in use; null (reported once) when GL refused it.
    Program* Use(const D3D8VertexStage& vertex, const D3D8StageKey& stages);
    // A sampler object for one stage's ADDRESSU, ADDRESSV, MAGFILTER, MINFILTER, MIPFILTER.
    unsigned Sampler(uint32_t addressU, uint32_t addressV, uint32_t mag, uint32_t min,
                     uint32_t mip);
    // Copies user vertices into the buffer and binds it as the array buffer.
    unsigned UserVertices(const void* data, size_t bytes);
    // Programmes built so far (tests).
    size_t ProgramCount() const { return mPrograms.size(); }
    // Deletes every GL object; the context is current.
    void Release();

private:
    void Remember(const std::string& vertexKey, const D3D8StageKey& stages, Program* program);

    std::map<std::pair<std::string, D3D8StageKey>, Program> mPrograms;
    // The last programme used: consecutive draws mostly repeat it.
    std::string mLastVertexKey;
    D3D8StageKey mLastStages;
    Program* mLast = nullptr;
    std::map<uint64_t, unsigned> mSamplers;
    unsigned mUserBuffer = 0;
};
