#pragma once
// Vertex programmes for the device tests: assembled from text and created with a
// declaration, failing the test when either refuses.
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3dx/D3DXAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline uint32_t CreateProgramme(IDirect3DDevice8* device, const std::vector<uint32_t>& declaration,
                                const std::string& text) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXAssembleShader(text.data(), uint32_t(text.size()), 0, nullptr, &code, &errors),
              D3D_OK)
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "") << text;
    if (errors) errors->Release();
    if (!code) return 0;
    uint32_t handle = 0;
    EXPECT_EQ(device->CreateVertexShader(declaration.data(),
                                         static_cast<const uint32_t*>(code->GetBufferPointer()),
                                         &handle, 0),
              D3D_OK);
    code->Release();
    return handle;
}
