#pragma once
// D3DX's matrix helpers: row-major 4×4 matrices that transform row vectors
// (v' = v · M, translation in the last row), with clip depth 0..1.

struct D3DXVECTOR3 {
    float x = 0, y = 0, z = 0;
};

struct D3DXQUATERNION {
    float x = 0, y = 0, z = 0, w = 1;
};

struct D3DXMATRIX {
    float m[4][4] = {};
    float& operator()(int row, int column) { return m[row][column]; }
    float operator()(int row, int column) const { return m[row][column]; }
};

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
// out = a · b (a acts first); out may be a or b.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
// The rotation of a unit quaternion, for row vectors.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q);
// Scaling about a centre along the axes of a scaling rotation, then rotation about
// a centre, then translation; every argument may be null (no centre, no scaling
// rotation, unit scale, no rotation, no translation).
D3DXMATRIX* D3DXMatrixTransformation(D3DXMATRIX* out, const D3DXVECTOR3* scalingCenter,
                                     const D3DXQUATERNION* scalingRotation,
                                     const D3DXVECTOR3* scaling, const D3DXVECTOR3* rotationCenter,
                                     const D3DXQUATERNION* rotation,
                                     const D3DXVECTOR3* translation);
// Right-handed view: the camera looks down -z.
D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
// Right-handed perspective by the view volume's width and height at the near plane.
D3DXMATRIX* D3DXMatrixPerspectiveRH(D3DXMATRIX* out, float width, float height, float zNear,
                                    float zFar);
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom,
                                       float top, float zNear, float zFar);
