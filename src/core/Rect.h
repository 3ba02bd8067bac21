#pragma once
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

// The sides are kept, read and stored in the order left, right, top, bottom.
class Rect {
public:
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<Rect> : MetaNamed<"class Rect"> {};
