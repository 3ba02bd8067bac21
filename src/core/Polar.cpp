/*
 * Converts between a vector and its distance, yaw and pitch, and compares two such triples within
 * a tolerance.
 */
#include "core/Polar.h"

#include "core/Quaternion.h"

#include <cmath>

void Polar::SetFromVector(const Vector3& v) {
    float r = v.Length();
    if (r >= 1e-20f) {
        mR = r;
        // Dividing by the length first keeps the asin argument a direction component, within -1..1
        // up to rounding.
        mTheta = std::atan2(v.x / r, v.z / r);
        mPhi = -std::asin(v.y / r);
    } else {
        mR = 0.0f;
        mTheta = std::atan2(v.x, v.z);
        mPhi = -std::asin(v.y);
    }
}

Vector3 Polar::GetVector() const {
    Quaternion pitch;
    pitch.SetAxisAngle(Vector3(-1.0f, 0.0f, 0.0f), mPhi);
    Quaternion yaw;
    yaw.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), mTheta);
    return yaw * (pitch * Vector3(0.0f, 0.0f, mR));
}

bool Polar::Equivalent(const Polar& a, const Polar& b) {
    auto near = [](float v, float other) { return other - 1e-6f <= v && v <= other + 1e-6f; };
    // Angles are compared as plain numbers, so yaws of pi and -pi differ.
    return near(a.mR, b.mR) && near(a.mTheta, b.mTheta) && near(a.mPhi, b.mPhi);
}
