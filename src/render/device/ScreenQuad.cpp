/*
 * Draws a tinted, textured square in screen coordinates with the renderer's shared unit quad.
 * DrawCursorQuad binds the cursor's texture to stage 0 and then calls DrawScreenQuad, which sets
 * the render state, streams, shaders and constants but leaves the texture alone, so the texture
 * must be bound first. The states are not restored afterwards; later drawing has to set what it
 * needs.
 */
#include "render/device/ScreenQuad.h"

#include "core/Ptr.h"
#include "core/String.h"
#include "platform/d3dx/D3DXMath.h"
#include "render/device/BuiltInResources.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/D3DVertexBuffer.h"
#include "render/shader/BillboardShaderParams.h"
#include "render/texture/D3DTexture.h"
#include "scene/Agent.h"

void DrawScreenQuad(const Vector2& screenSize, const Vector3& position, const Vector3& size, const Color& color) {
    RenderDevice::SetRenderState(D3DRS_CLIPPING, 1);
    RenderDevice::SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // No depth test or write: the square covers what is already drawn and leaves the depth buffer
    // as it was.
    RenderDevice::SetRenderState(D3DRS_ZENABLE, 0);
    RenderDevice::SetRenderState(D3DRS_ZWRITEENABLE, 0);
    RenderDevice::SetSamplerState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    RenderDevice::SetSamplerState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    RenderDevice::SetSamplerState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    RenderDevice::SetSamplerState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    RenderDevice::SetSamplerState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);

    D3DVertexBuffer& positions = GetUnitQuadPositions();
    D3DVertexBuffer& coords = GetUnitQuadTexCoords();
    RenderDevice::SetStreamSource(0, positions.mpD3DBuffer, uint32_t(positions.mVertSize));
    RenderDevice::SetStreamSource(1, coords.mpD3DBuffer, uint32_t(coords.mVertSize));

    // Kept here, not sent: the programme reads it from the parameters.
    D3DXMATRIX projection;
    // Maps x from 0..width to -1..1, and y likewise with 0 at the bottom: on a screen 800 wide, x
    // = 200 lands at -0.5.
    D3DXMatrixOrthoOffCenterLH(&projection, 0.0f, screenSize.x, 0.0f, screenSize.y, 0.01f, 100.0f);
    D3DShader* billboard = FindVertexShader(String("Billboard"));
    RenderDevice::SetVertexShader(billboard);
    // Without the programme nothing would place the quad.
    if (!billboard) return;
    BillboardShaderParams params(size, position, color, &projection);
    billboard->SetConstants(Ptr<Agent>(), &params, false);
    ApplyDefaultPixelShader();
    // Four corners as a fan make two triangles.
    RenderDevice::DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 4, 2);
}

void DrawCursorQuad(const CursorQuad& quad) {
    auto* texture = static_cast<D3DTexture*>(quad.mhTexture.GetHandleObjectPointer());
    if (!texture) return;
    // Without a device texture: the grey fallback.
    RenderDevice::SetTexture(0, texture);
    DrawScreenQuad(quad.mScreenSize, quad.mPosition, quad.mSize, quad.mColor);
}
