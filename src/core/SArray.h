#pragma once
// Exactly N elements stored in place, element 0 first.
#include <cassert>
#include "meta/MetaClassDescription_Typed.h"

template <typename T, int N> class SArray {
public:
    static_assert(N > 0);

    T& operator[](int i) {
        assert(i >= 0 && i < N);
        return mData[i];
    }
    const T& operator[](int i) const {
        assert(i >= 0 && i < N);
        return mData[i];
    }
    static constexpr int GetSize() { return N; }
    T* begin() { return mData; }
    T* end() { return mData + N; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + N; }

    T mData[N];
};

template <typename T, int N>
struct MetaTypeName<SArray<T, N>> : MetaTemplateName<"class SArray", T, MetaIntArg<N>> {};

template <typename T, int N> struct MetaRegister<SArray<T, N>> {
    static MetaClassDescription* RegisterMetaMembers() { return MetaRegistrar<SArray<T, N>>().Done(); }
};
