#pragma once
#include "core/Random.h"
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

// A range; nothing enforces min <= max.
template <typename T>
class TRange {
public:
    T min = T();
    T max = T();

    TRange() = default;
    TRange(T min_, T max_) : min(min_), max(max_) {}

    // A draw of the engine sequence spread over min..max, both included.
    T GetRandom() const {
        float r = static_cast<float>(EngineRand());
        return min + r * (1.0f / 32767.0f) * (max - min);
    }

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
};

template <class T>
struct MetaTypeName<TRange<T>> : MetaTemplateName<"class TRange", T> {};
template <>
MetaClassDescription* TRange<float>::RegisterMetaMembers();
