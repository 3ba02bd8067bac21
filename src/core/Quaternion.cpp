#include "core/Quaternion.h"

#include "core/MathUtil.h"
#include "core/Polar.h"

#include <cmath>

const Quaternion Quaternion::Identity(0.0f, 0.0f, 0.0f, 1.0f);

void Quaternion::Slerp(const Quaternion& to, float t, Quaternion& out) const {
    float c = Dot(to);
    Quaternion target = to;
    if (c < 0.0f) {
        target = -to;
        c = -c;
    }
    float w0, w1;
    if (1.0f - c > 1e-6f) {
        float theta = std::acos(c);
        float s = 1.0f / std::sin(theta);
        w0 = std::sin((1.0f - t) * theta) * s;
        w1 = std::sin(t * theta) * s;
    } else {
        w0 = 1.0f - t;
        w1 = t;
    }
    // out may be this quaternion or `to`.
    out = Quaternion(w0 * x + w1 * target.x, w0 * y + w1 * target.y, w0 * z + w1 * target.z,
                     w0 * w + w1 * target.w);
}

void Quaternion::SetEuler(float ex, float ey, float ez) {
    float cx = std::cos(ex * 0.5f), sx = std::sin(ex * 0.5f);
    float cy = std::cos(ey * 0.5f), sy = std::sin(ey * 0.5f);
    float cz = std::cos(ez * 0.5f), sz = std::sin(ez * 0.5f);
    w = cx * cy * cz + sx * sy * sz;
    x = sx * cy * cz - cx * sy * sz;
    y = cx * sy * cz + sx * cy * sz;
    z = cx * cy * sz - sx * sy * cz;
    Normalize();
}

void Quaternion::GetEuler(float& ex, float& ey, float& ez) const {
    // The rotation's matrix entries; 2/n gives a quaternion a little off unit
    // length (an unnormalised product) the rotation it stands for.
    const float n = x * x + y * y + z * z + w * w;
    const float k = n > 0.0f ? 2.0f / n : 0.0f;
    const float m00 = 1.0f - k * (y * y + z * z), m01 = k * (x * y - w * z), m02 = k * (x * z + w * y);
    const float m10 = k * (x * y + w * z), m11 = 1.0f - k * (x * x + z * z), m12 = k * (y * z - w * x);
    const float sinY = k * (w * y - x * z);
    // Z first, then Y and X from the rotation with that Z taken out, so that
    // the three always rebuild it: near Y = +-90 degrees X and Z are each lost
    // in rounding and only their difference (at +90) or sum (at -90) is known.
    // At the pole itself Z is 0 and X takes the whole turn.
    float cz = 1.0f, sz = 0.0f;
    ez = 0.0f;
    if (m00 * m00 + m10 * m10 > 1e-12f) {
        ez = std::atan2(m10, m00);
        cz = std::cos(ez);
        sz = std::sin(ez);
    }
    ey = std::atan2(sinY, cz * m00 + sz * m10);
    ex = std::atan2(sz * m02 - cz * m12, cz * m11 - sz * m01);
    // An angle of exactly 0 reads as 0, not -0, in texts.
    ex += 0.0f;
    ey += 0.0f;
    ez += 0.0f;
}

void Quaternion::SetLookDirection(const Vector3& direction) {
    float len = direction.Length();
    if (len < 0.999999f || len > 1.000001f)
        return;
    // A unit direction may carry a y a rounding step beyond 1.
    float pitch = -std::asin(ClampFloat(direction.y, -1.0f, 1.0f));
    SetEuler(pitch, std::atan2(direction.x, direction.z), 0.0f);
}

void Quaternion::SetAxisAngle(const Vector3& axis, float angle) {
    float s = std::sin(angle * 0.5f);
    *this = Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    Normalize();
}

void Quaternion::GetAxisAngle(Vector3& axis, float& angle) const {
    // A normalised w may lie a rounding step beyond 1.
    angle = 2.0f * std::acos(ClampFloat(w, -1.0f, 1.0f));
    if ((angle > -1e-6f && angle < 1e-6f) || (angle > 6.2831845f && angle < 6.2831864f)) {
        axis = Vector3(1.0f, 0.0f, 0.0f);
        return;
    }
    axis = Vector3(x, y, z) * (1.0f / std::sin(angle * 0.5f));
    axis.Normalize();
}

void Quaternion::SetRotationVector(const Vector3& v) {
    float a = v.Length();
    w = std::cos(a * 0.5f);
    // sin(a/2)/a by its series near 0, where the quotient loses precision.
    float k = a < 0.06499675f ? 0.5f - a * a * 0.020833334f : std::sin(a * 0.5f) / a;
    x = v.x * k;
    y = v.y * k;
    z = v.z * k;
}

Vector3 Quaternion::GetRotationVector() const {
    Vector3 u(x, y, z);
    float len = u.Length();
    if (static_cast<double>(len) < 0.001)
        return Vector3::Zero;
    return u * (2.0f * std::acos(ClampFloat(w, -1.0f, 1.0f)) / len);
}

namespace {
struct Vec3d {
    double x, y, z;
};

double DotD(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The rotation formula of operator*(Quaternion, Vector3), in double precision.
Vec3d RotateD(const Quaternion& q, const Vec3d& v) {
    Vec3d u{q.x, q.y, q.z};
    double w = q.w;
    double k = w * w - DotD(u, u);
    double uv2 = 2.0 * DotD(u, v);
    Vec3d c{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    return {v.x * k + u.x * uv2 + c.x * 2.0 * w, v.y * k + u.y * uv2 + c.y * 2.0 * w,
            v.z * k + u.z * uv2 + c.z * 2.0 * w};
}
}  // namespace

bool Quaternion::IsSameRotation(const Quaternion& a, const Quaternion& b) {
    // 0.01 degrees lies below what single precision resolves near a cosine of
    // 1, and the length of a normalised quaternion is 1 only to a rounding
    // step: compared as given in floats, half of all rotations would differ
    // from themselves. So the angle between the turned axes is measured in
    // double precision, between directions.
    static const Vec3d kAxes[3] = {{-1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    for (const Vec3d& axis : kAxes) {
        Vec3d ra = RotateD(a, axis);
        Vec3d rb = RotateD(b, axis);
        double lengths = std::sqrt(DotD(ra, ra) * DotD(rb, rb));
        double d = lengths > 0.0 ? DotD(ra, rb) / lengths : 0.0;
        if (d < 1.0 && std::acos(d < -1.0 ? -1.0 : d) * 57.295776 > 0.01)
            return false;
    }
    return true;
}

uint32_t Quaternion::PackCompressed() {
    Normalize();
    Quaternion q = w < 0.0f ? -*this : *this;
    float oneMinusW = 1.0f - q.w;
    uint32_t m = static_cast<uint32_t>(TruncToInt(std::sqrt(oneMinusW > 0.0f ? oneMinusW : 0.0f) * 2047.0f));
    uint32_t signs = (q.x < 0.0f ? 1u : 0u) | (q.y < 0.0f ? 2u : 0u) | (q.z < 0.0f ? 4u : 0u);
    Vector3 a(std::fabs(q.x), std::fabs(q.y), std::fabs(q.z));
    float len = a.Length();
    uint32_t cell = 0;
    if (len >= 1e-20f) {
        Polar polar;
        polar.SetFromVector(a * (1.0f / len));
        int row = 510 - TruncToInt(std::fabs(polar.mPhi) * 57.295776f * 0.011111111f * 510.0f);
        int k = TruncToInt(static_cast<float>(2 * row) *
                           (std::fabs(polar.mTheta) * 57.295776f * 0.011111111f));
        cell = static_cast<uint32_t>(row * row + k);
    }
    return signs | m << 3 | cell << 14;
}

void Quaternion::UnpackCompressed(uint32_t word) {
    uint32_t m = (word >> 3) & 0x7FFu;
    if (m == 0) {
        *this = Identity;
        return;
    }
    float f = static_cast<float>(m) * (1.0f / 2047.0f);
    float qw = 1.0f - f * f;
    uint32_t cell = word >> 14;
    uint32_t row = static_cast<uint32_t>(std::sqrt(static_cast<double>(cell)));
    while (row * row > cell)
        --row;
    while ((row + 1) * (row + 1) <= cell)
        ++row;
    float thetaDeg = row > 0 ? static_cast<float>(cell - row * row) / static_cast<float>(2 * row) * 90.0f
                             : 0.0f;
    float phiDeg = static_cast<float>(510 - static_cast<int>(row)) * (1.0f / 510.0f) * 90.0f;
    Polar polar(1.0f, thetaDeg * 0.017453292f, phiDeg * 0.017453292f);
    Vector3 dir = polar.GetVector();
    float len = dir.Length();
    if (len >= 1e-20f)
        dir *= std::sqrt(1.0f - qw * qw) / len;
    x = word & 1u ? -dir.x : dir.x;
    y = word & 2u ? -dir.y : dir.y;
    z = word & 4u ? -dir.z : dir.z;
    w = qw;
    Normalize();
}
