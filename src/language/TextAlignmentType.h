#pragma once
// The value type of the text render object's alignment keys: the alignment bits
// as stored (horizontal 1 left, 2 centred, 4 right; vertical 8 top, 16 middle,
// 32 bottom).
#include <cstdint>

#include "meta/MetaClassDescription_Typed.h"

class TextAlignmentType {
public:
    int32_t mAlignmentType = 0;

    bool operator==(const TextAlignmentType& other) const = default;

    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<TextAlignmentType> : MetaNamed<"class TextAlignmentType"> {};
