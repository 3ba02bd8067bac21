#pragma once
// The value type of the "Light Type" key: 0 directional, 1 point; any other
// number is kept as it comes and is neither (such a light is never chosen and
// sits at the origin).
#include <cstdint>

#include "meta/MetaClassDescription_Typed.h"

class LightType {
public:
    enum : int32_t { kDirectional = 0, kPoint = 1 };

    LightType() = default;
    // Implicit both ways: a light's type is read and compared as its number.
    LightType(int32_t type) : mLightType(type) {}
    operator int32_t() const { return mLightType; }

    int32_t mLightType = kPoint;

    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<LightType> : MetaNamed<"class LightType"> {};
