#pragma once
// What a shader asks of the thing being drawn: material values, textures,
// matrices and the light group, one query a slot. The plain interface answers
// every slot with its default (draws without a material); triangle sets and
// billboard parameter blocks answer from their own data.
//
// No virtual destructor: objects are made and destroyed through their own
// type (a triangle set in its mesh, a parameter block on the stack), never
// deleted through a ShaderParams pointer. Queries only read.
#include "core/Color.h"
#include "core/String.h"
#include "core/Vector3.h"

class D3DTexture;
struct D3DXMATRIX;

class ShaderParams {
public:
    virtual float GetBumpHeight() const { return 0.0f; }                         // slot 0
    virtual D3DTexture* GetBumpMap() const { return nullptr; }                   // 1
    virtual D3DTexture* GetLightMap() const { return nullptr; }                  // 2
    virtual float GetEccentricity() const { return 0.0f; }                       // 3
    virtual Color GetSpecularColor() const { return Color(0, 0, 0, 1); }         // 4
    virtual Color GetAmbientColor() const { return Color(0, 0, 0, 1); }          // 5
    virtual bool IsSelfIlluminated() const { return false; }                     // 6
    // A blend mode 0 to 9 (RenderDevice::kBlendNormal ...).
    virtual int GetAlphaMode() const { return 0; }                               // 7
    virtual D3DTexture* GetEnvMap() const { return nullptr; }                    // 8
    virtual float GetReflectivity() const { return 0.0f; }                       // 9
    virtual Vector3 GetBillboardScale() const { return Vector3(1, 1, 1); }       // 10
    virtual Vector3 GetBillboardOffset() const { return Vector3(0, 0, 0); }      // 11
    virtual Color GetBillboardColor() const { return Color(1, 1, 1, 1); }        // 12
    // Row-major 4 x 4 matrices in the device's convention, owned by whoever
    // answers; null for none.
    virtual const D3DXMATRIX* GetProjectionMatrix() const { return nullptr; }    // 13
    virtual const D3DXMATRIX* GetViewMatrix() const { return nullptr; }          // 14
    virtual const D3DXMATRIX* GetWorldMatrix() const { return nullptr; }         // 15
    // Object space.
    virtual Vector3 GetBoundingBoxCenter() const { return Vector3(0, 0, 0); }    // 16
    virtual const String& GetLightingGroup() const;                              // 17
};
