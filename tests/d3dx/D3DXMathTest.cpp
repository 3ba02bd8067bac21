/*
 * Checks the D3DX matrix functions against results reached another way: the core Quaternion,
 * Eigen, or matrices worked out by hand. Vectors are rows multiplied from the left, so translation
 * sits in the fourth row and Eigen's column-vector rotations compare transposed. Some tests push
 * points through a matrix with Apply, others compare all sixteen elements.
 */
#include "platform/d3dx/D3DXMath.h"

#include "core/Quaternion.h"
#include "core/Vector3.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Row vector (x, y, z, 1) times the matrix, then divided by w.
Eigen::Vector4f Apply(const D3DXMATRIX& m, const Eigen::Vector4f& v) {
    // Elements are copied by index, so Eigen's storage order does not matter. The result keeps its
    // w, and the perspective test divides by it.
    Eigen::Matrix4f e;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) e(i, j) = m(i, j);
    return (v.transpose() * e).transpose();
}

void ExpectMatrix(const D3DXMATRIX& m, const float (&expected)[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m(i, j), expected[i][j], 1e-5f) << i << "," << j;
}

} // namespace

// Transformation(s, q, p) with no centres and no scaling rotation scales, then
// turns by the core Quaternion, then translates.
TEST(D3DXMath, TransformationScalesRotatesTranslates) {
    Quaternion q;
    q.SetEuler(0.3f, -1.1f, 2.0f);
    const D3DXQUATERNION dq{q.x, q.y, q.z, q.w};
    const D3DXVECTOR3 s{2, 0.5f, -3}, p{10, -20, 5};
    D3DXMATRIX m;
    D3DXMatrixTransformation(&m, nullptr, nullptr, &s, nullptr, &dq, &p);
    // The first point scales to (2, 1, -9) before it is turned; the zero point shows the
    // translation alone.
    for (const Vector3& v : {Vector3(1, 2, 3), Vector3(-4, 0.5f, 7), Vector3(0, 0, 0)}) {
        const Vector3 expected = q * Vector3(v.x * s.x, v.y * s.y, v.z * s.z) + Vector3(p.x, p.y, p.z);
        const Eigen::Vector4f got = Apply(m, {v.x, v.y, v.z, 1});
        EXPECT_NEAR(got.x(), expected.x, 1e-4f);
        EXPECT_NEAR(got.y(), expected.y, 1e-4f);
        EXPECT_NEAR(got.z(), expected.z, 1e-4f);
        EXPECT_NEAR(got.w(), 1.0f, 1e-6f);
    }
    // Eigen's rotation matrix, transposed for row vectors.
    const Eigen::Matrix3f r = Eigen::Quaternionf(q.w, q.x, q.y, q.z).toRotationMatrix();
    D3DXMATRIX rot;
    D3DXMatrixRotationQuaternion(&rot, &dq);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(rot(i, j), r(j, i), 1e-6f);
}

TEST(D3DXMath, TransformationCentresAndScalingRotation) {
    Eigen::Quaternionf sr(Eigen::AngleAxisf(0.7f, Eigen::Vector3f(0, 0, 1)));
    Eigen::Quaternionf r(Eigen::AngleAxisf(-0.4f, Eigen::Vector3f(1, 0, 0)));
    const D3DXQUATERNION dsr{sr.x(), sr.y(), sr.z(), sr.w()}, dr{r.x(), r.y(), r.z(), r.w()};
    const D3DXVECTOR3 sc{1, 2, 3}, s{2, 3, 4}, rc{-1, 0, 2}, t{5, 6, 7};
    D3DXMATRIX m;
    D3DXMatrixTransformation(&m, &sc, &dsr, &s, &rc, &dr, &t);
    const Eigen::Vector3f esc(1, 2, 3), es(2, 3, 4), erc(-1, 0, 2), et(5, 6, 7);
    for (const Eigen::Vector3f& v : {Eigen::Vector3f(1, 1, 1), Eigen::Vector3f(-2, 5, 0.5f)}) {
        // Scaling happens about esc along axes turned by sr: move the centre to the origin, undo
        // the turn with the conjugate, scale, turn again, move back.
        Eigen::Vector3f e = sr * (es.asDiagonal() * (sr.conjugate() * (v - esc))) + esc;
        // The rotation has its own centre, erc, and the translation comes last, so it is neither
        // scaled nor turned.
        e = r * (e - erc) + erc + et;
        const Eigen::Vector4f got = Apply(m, {v.x(), v.y(), v.z(), 1});
        EXPECT_NEAR((got.head<3>() - e).norm(), 0.0f, 1e-4f);
    }
}

TEST(D3DXMath, LookAtRHMatchesHandComputed) {
    const D3DXVECTOR3 eye{0, 0, 5}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMATRIX m;
    D3DXMatrixLookAtRH(&m, &eye, &at, &up);
    // The eye looks down -z with y up, so the view axes are the world's and only the shift by -5
    // remains.
    ExpectMatrix(m, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -5, 1}});
    // Looking along +x from (1, 2, 3): z axis (-1, 0, 0), x axis up × z = (0, 0, 1).
    const D3DXVECTOR3 eye2{1, 2, 3}, at2{4, 2, 3};
    D3DXMatrixLookAtRH(&m, &eye2, &at2, &up);
    // The fourth row is minus the eye's dot product with each axis: 3, 2 and -1 become -3, -2 and
    // 1.
    ExpectMatrix(m, {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {-3, -2, 1, 1}});
    // The eye maps to the origin and the target in front of it to -z.
    const Eigen::Vector4f target = Apply(m, {4, 2, 3, 1});
    EXPECT_NEAR(target.z(), -3.0f, 1e-5f);
}

TEST(D3DXMath, PerspectiveRHAndOrthoOffCenterLHMatchHandComputed) {
    D3DXMATRIX m;
    D3DXMatrixPerspectiveRH(&m, 2, 1.5f, 1, 101);
    // The depth terms are 101 / (1 - 101) = -1.01 and 1 · 101 / (1 - 101) = -1.01; the -1 in the
    // third row makes w equal to -z.
    ExpectMatrix(m, {{1, 0, 0, 0}, {0, 4.0f / 3, 0, 0}, {0, 0, -1.01f, -1}, {0, 0, -1.01f, 0}});
    // Depth 0 at the near plane and 1 at the far plane.
    Eigen::Vector4f n = Apply(m, {0, 0, -1, 1}), f = Apply(m, {0, 0, -101, 1});
    // At z = -1 the depth is (1.01 - 1.01) / 1 = 0; at z = -101 it is (102.01 - 1.01) / 101 = 1.
    EXPECT_NEAR(n.z() / n.w(), 0.0f, 1e-5f);
    EXPECT_NEAR(f.z() / f.w(), 1.0f, 1e-5f);

    D3DXMatrixOrthoOffCenterLH(&m, 0, 800, 0, 600, 0.01f, 100);
    // The ranges 0 to 800 and 0 to 600 map to -1 to 1, and depth is divided by 100 - 0.01 = 99.99.
    ExpectMatrix(m, {{2.0f / 800, 0, 0, 0}, {0, 2.0f / 600, 0, 0}, {0, 0, 1 / 99.99f, 0},
                     {-1, -1, -0.01f / 99.99f, 1}});
}

TEST(D3DXMath, MultiplyAndTransposeMayAlias) {
    D3DXMATRIX a, b;
    Eigen::Matrix4f ea, eb;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a(i, j) = ea(i, j) = float(i * 4 + j) * 0.5f - 3;
            b(i, j) = eb(i, j) = float((i + 2 * j) % 5) - 1.5f;
        }
    // The Eigen copies keep the inputs, because the calls below overwrite a and b.
    const Eigen::Matrix4f ep = ea * eb;
    // The output is also the left factor, so storing elements before their row has been fully read
    // would spoil the rest of that row.
    D3DXMatrixMultiply(&a, &a, &b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(a(i, j), ep(i, j));
    D3DXMatrixTranspose(&b, &b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(b(i, j), eb(j, i));
}
