#pragma once
#include "core/Vector3.h"
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

// A distance with a yaw about +Y and a pitch, in radians.
class Polar {
public:
    float mR = 1.0f;
    float mTheta = 0.0f;
    float mPhi = 0.0f;

    Polar() = default;
    Polar(float r, float theta, float phi) : mR(r), mTheta(theta), mPhi(phi) {}

    void SetFromVector(const Vector3& v);
    // (0, 0, mR) turned by mPhi about (-1, 0, 0), then by mTheta about +Y.
    // Not the inverse of SetFromVector: the round trip negates y.
    Vector3 GetVector() const;

    // Members within 1e-6 of each other, inclusive.
    static bool Equivalent(const Polar& a, const Polar& b);

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
    static MetaOperationFn MetaEquivalence;
};

template <> struct MetaTypeName<Polar> : MetaNamed<"class Polar"> {};
