#pragma once
// The parameters of one screen-space quad drawn with the "Billboard" vertex
// shader: its size, place, colour and projection. Made on the stack for each
// quad; every other slot answers the plain interface's default.
#include "render/shader/ShaderParams.h"

class BillboardShaderParams : public ShaderParams {
public:
    // `projection` is the caller's and must outlive the draw; it is answered by
    // address, so a change the caller makes before the draw is seen.
    BillboardShaderParams(const Vector3& scale, const Vector3& offset, const Color& color,
                          const D3DXMATRIX* projection)
        : mScale(scale), mOffset(offset), mColor(color), mpProjection(projection) {}

    Vector3 GetBillboardScale() const override { return mScale; }
    Vector3 GetBillboardOffset() const override { return mOffset; }
    Color GetBillboardColor() const override { return mColor; }
    const D3DXMATRIX* GetProjectionMatrix() const override { return mpProjection; }

    Vector3 mScale;
    Vector3 mOffset;
    Color mColor;
    const D3DXMATRIX* mpProjection;
};
