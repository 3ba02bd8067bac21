#pragma once
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

// An integer range; nothing enforces min <= max. Like the engine's other plain
// records, a default-constructed Range is left uninitialised.
class Range {
public:
    int min;
    int max;

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<Range> : MetaNamed<"class Range"> {};
