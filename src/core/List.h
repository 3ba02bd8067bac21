#pragma once
// An ordered sequence with one engine-heap node per element.
#include <list>

#include "core/StdAllocator.h"
#include "meta/MetaClassDescription_Typed.h"

template <typename T> class List : public std::list<T, StdAllocator<T>> {
public:
    using std::list<T, StdAllocator<T>>::list;
};

template <typename T> struct MetaTypeName<List<T>> : MetaTemplateName<"class List", T> {};

template <typename T> struct MetaRegister<List<T>> {
    static MetaClassDescription* RegisterMetaMembers() { return MetaRegistrar<List<T>>().Done(); }
};
