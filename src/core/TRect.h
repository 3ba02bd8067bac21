#pragma once
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

// The sides are kept, read and stored in the order left, right, top, bottom.
template <typename T>
class TRect {
public:
    T left = T();
    T right = T();
    T top = T();
    T bottom = T();

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
};

template <class T>
struct MetaTypeName<TRect<T>> : MetaTemplateName<"class TRect", T> {};
template <>
MetaClassDescription* TRect<float>::RegisterMetaMembers();
