/*
 * Builds and combines 4x4 matrices for row vectors: translation sits in row 3, and in a product a
 * * b the effect of a comes first. D3DXMatrixTransformation chains simple matrices through Then,
 * while the view and projection builders fill in their entries directly. The public functions
 * write to out and return it, so calls can be nested.
 */
#include "platform/d3dx/D3DXMath.h"

#include <cmath>

namespace {

D3DXVECTOR3 Sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    const float length = std::sqrt(Dot(v, v));
    // A zero vector is returned as it is to avoid dividing by zero.
    if (length == 0.0f) return v;
    return {v.x / length, v.y / length, v.z / length};
}

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m(3, 0) = x, m(3, 1) = y, m(3, 2) = z;
    return m;
}

// out := out · m
void Then(D3DXMATRIX& out, const D3DXMATRIX& m) { D3DXMatrixMultiply(&out, &out, &m); }

} // namespace

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX();
    for (int i = 0; i < 4; ++i) out->m[i][i] = 1.0f;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // Built in a local because out may be a or b, as it is in Then.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    // q must be of unit length; it is not normalised here. A quarter turn about z has z * z = z *
    // w = 0.5, which gives m[0][0] = 0 and m[0][1] = 1, so the x axis goes to y.
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    D3DXMatrixIdentity(out);
    out->m[0][0] = 1 - 2 * (y * y + z * z);
    out->m[0][1] = 2 * (x * y + z * w);
    out->m[0][2] = 2 * (x * z - y * w);
    out->m[1][0] = 2 * (x * y - z * w);
    out->m[1][1] = 1 - 2 * (x * x + z * z);
    out->m[1][2] = 2 * (y * z + x * w);
    out->m[2][0] = 2 * (x * z + y * w);
    out->m[2][1] = 2 * (y * z - x * w);
    out->m[2][2] = 1 - 2 * (x * x + y * y);
    return out;
}

// A null argument leaves its step out. In order: move scalingCenter to the origin, turn into the
// scaling axes, scale, turn back, move rotationCenter to the origin, rotate, then move back and
// translate.
D3DXMATRIX* D3DXMatrixTransformation(D3DXMATRIX* out, const D3DXVECTOR3* scalingCenter,
                                     const D3DXQUATERNION* scalingRotation,
                                     const D3DXVECTOR3* scaling, const D3DXVECTOR3* rotationCenter,
                                     const D3DXQUATERNION* rotation,
                                     const D3DXVECTOR3* translation) {
    const D3DXVECTOR3 sc = scalingCenter ? *scalingCenter : D3DXVECTOR3{};
    const D3DXVECTOR3 rc = rotationCenter ? *rotationCenter : D3DXVECTOR3{};
    D3DXMATRIX m = Translation(-sc.x, -sc.y, -sc.z);
    D3DXMATRIX sr;
    if (scalingRotation) {
        // Into the scaling axes (the inverse of the rotation is its transpose).
        D3DXMATRIX inverse;
        D3DXMatrixRotationQuaternion(&sr, scalingRotation);
        D3DXMatrixTranspose(&inverse, &sr);
        Then(m, inverse);
    }
    if (scaling) {
        D3DXMATRIX s;
        D3DXMatrixIdentity(&s);
        s(0, 0) = scaling->x, s(1, 1) = scaling->y, s(2, 2) = scaling->z;
        Then(m, s);
    }
    if (scalingRotation) Then(m, sr);
    // Joins two moves, back by sc and then by -rc, as nothing lies between them.
    Then(m, Translation(sc.x - rc.x, sc.y - rc.y, sc.z - rc.z));
    if (rotation) {
        D3DXMATRIX r;
        D3DXMatrixRotationQuaternion(&r, rotation);
        Then(m, r);
    }
    const D3DXVECTOR3 t = translation ? *translation : D3DXVECTOR3{};
    Then(m, Translation(rc.x + t.x, rc.y + t.y, rc.z + t.z));
    *out = m;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    // Points from the target back to the eye, so the right-handed view looks along -z.
    const D3DXVECTOR3 zAxis = Normalized(Sub(*eye, *at));
    const D3DXVECTOR3 xAxis = Normalized(Cross(*up, zAxis));
    // The cross product of two perpendicular unit vectors already has unit length.
    const D3DXVECTOR3 yAxis = Cross(zAxis, xAxis);
    D3DXMatrixIdentity(out);
    const D3DXVECTOR3 axes[3] = {xAxis, yAxis, zAxis};
    for (int c = 0; c < 3; ++c) {
        out->m[0][c] = axes[c].x;
        out->m[1][c] = axes[c].y;
        out->m[2][c] = axes[c].z;
        // Row 3 moves the eye to the origin, measured along the new axes.
        out->m[3][c] = -Dot(axes[c], *eye);
    }
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveRH(D3DXMATRIX* out, float width, float height, float zNear,
                                    float zFar) {
    *out = D3DXMATRIX();
    out->m[0][0] = 2 * zNear / width;
    out->m[1][1] = 2 * zNear / height;
    // Depth runs from 0 to 1 after the divide by w = -z: with zNear 1 and zFar 3 this and m[3][2]
    // are both -1.5, so z = -1 gives 0 and z = -3 gives 3 / 3 = 1.
    out->m[2][2] = zFar / (zNear - zFar);
    out->m[2][3] = -1;
    out->m[3][2] = zNear * zFar / (zNear - zFar);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom,
                                       float top, float zNear, float zFar) {
    D3DXMatrixIdentity(out);
    out->m[0][0] = 2 / (right - left);
    out->m[1][1] = 2 / (top - bottom);
    out->m[2][2] = 1 / (zFar - zNear);
    // With left 0 and right 640 this is 640 / -640 = -1, so x = 0 maps to -1 and x = 640 to 2 - 1
    // = 1.
    out->m[3][0] = (left + right) / (left - right);
    out->m[3][1] = (top + bottom) / (bottom - top);
    out->m[3][2] = zNear / (zNear - zFar);
    return out;
}
