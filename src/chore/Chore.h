#pragma once
// A chore: the time line of what a set of agents do together. Only its class,
// its file extension and its length exist yet, so references to chores can be
// made, compared and measured; no chore is read from a file until chores get
// their file form (one in memory is put into the cache by whoever makes it).
#include "meta/MetaClassDescription_Typed.h"

class Chore {
public:
    // Seconds.
    float mLength = 0.0f;

    // Reads nothing: the record's load fails.
    static MetaOperationFn MetaOperation_Load;
    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<Chore> : MetaNamed<"class Chore"> {};
