#pragma once
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

// A word of flag bits.
class Flags {
public:
    int mFlags = 0;

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
    static MetaOperationFn MetaConvertFrom;
    static MetaOperationFn MetaAddToPanel;
};

template <> struct MetaTypeName<Flags> : MetaNamed<"class Flags"> {};
