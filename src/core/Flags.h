#pragma once
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

// A word of flag bits.
class Flags {
public:
    int mFlags = 0;

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
    static MetaOpResult MetaConvertFrom(void* object, MetaClassDescription* cls,
                                     MetaMemberDescription* member, void* userData);
    static MetaOpResult MetaAddToPanel(void* object, MetaClassDescription* cls,
                                     MetaMemberDescription* member, void* userData);
};

template <> struct MetaTypeName<Flags> : MetaNamed<"class Flags"> {};
