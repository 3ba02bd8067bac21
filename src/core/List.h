#pragma once
// An ordered sequence with one engine-heap node per element.
#include <list>

#include "core/StdAllocator.h"

template <typename T> class List : public std::list<T, StdAllocator<T>> {
public:
    using std::list<T, StdAllocator<T>>::list;
};
