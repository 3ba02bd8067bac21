/*
 * A fixed-size array stored inside its owner, together with the reflection that serializes it:
 * registration installs a Serialize operation, which passes the elements in index order to the
 * element type's own description.
 */
#pragma once
// Exactly N elements stored in place, element 0 first.
#include <cassert>
#include "meta/MetaOpContainers.h"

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

    // No initializer: a local SArray<int, 4> starts with indeterminate values, while SArray<int,
    // 4>{} is zeroed.
    T mData[N];
};

template <typename T, int N>
struct MetaTypeName<SArray<T, N>> : MetaTemplateName<"class SArray", T, MetaIntArg<N>> {};

template <typename T, int N> struct MetaRegister<SArray<T, N>> {
    // Exactly N elements in place, both ways; no count.
    static MetaOpResult Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        MetaClassDescription* elements = GetMetaClassDescription<T>();
        // With no count in the stream, reader and writer must agree on T and N, or whatever
        // follows the array is read from the wrong position.
        for (T& element : *static_cast<SArray<T, N>*>(object))
            MetaContainerSerialize(&element, elements, *static_cast<MetaStream*>(userData));
        return eMetaOpSuccess;
    }
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<SArray<T, N>> r;
        r.template Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Serialize);
        return r.Done();
    }
};
