/*
 * Growth and copying both keep one block with its count and capacity in step: Push and Reserve go
 * through Reallocate, copies through CopyFrom, and Release gives the block back. CopyFrom
 * overwrites the fields without freeing anything, so it may only run on an array that owns no
 * block. For serialization, the registration passes the shared sequence routine two callbacks, one
 * that reserves room and one that pushes an element and returns its address.
 */
#pragma once
// A growable array of plain values (integers, booleans, pointers): elements are
// copied and moved as bytes and never constructed or destroyed. Growth doubles
// from 8; copies keep the source's capacity.
#include <cassert>
#include <cstring>
#include <type_traits>

#include "core/StdAllocator.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpContainers.h"

template <typename T> class DArray {
    // Reallocate and CopyFrom use memcpy and no destructor ever runs, so an element that owned
    // memory would end up shared between copies or leaked.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "DArray holds plain values only");

public:
    DArray() = default;
    DArray(const DArray& other) { CopyFrom(other); }
    DArray& operator=(const DArray& other) {
        // On self-assignment Release would free the very block CopyFrom is about to read.
        if (this != &other) {
            Release();
            CopyFrom(other);
        }
        return *this;
    }
    ~DArray() { Release(); }

    // Taken by value, so an element of this array may be pushed.
    void Push(T value) {
        // An empty array grows to 8, then 16, then 32; after Reserve(3) on an empty array, the
        // fourth Push goes from 3 to 6.
        if (mSize == mCapacity) Reallocate(mCapacity + (mCapacity ? mCapacity : 8));
        mpStorage[mSize++] = value;
    }

    // Makes room for n further elements.
    void Reserve(int n) {
        // n adds to the capacity, whatever room is still free: with 2 of 8 slots used, Reserve(4)
        // gives 12. Pointers into the old block become invalid.
        if (n != 0) Reallocate(mCapacity + n);
    }

    T& operator[](int i) {
        assert(i >= 0 && i < mSize);
        return mpStorage[i];
    }
    const T& operator[](int i) const {
        assert(i >= 0 && i < mSize);
        return mpStorage[i];
    }
    int GetSize() const { return mSize; }
    T* begin() { return mpStorage; }
    T* end() { return mpStorage + mSize; }
    const T* begin() const { return mpStorage; }
    const T* end() const { return mpStorage + mSize; }

    int mSize = 0;
    int mCapacity = 0;
    T* mpStorage = nullptr;

private:
    void Reallocate(int capacity) {
        if (capacity < 0) capacity = 0;
        T* block = capacity > 0 ? StdAllocator<T>().allocate(size_t(capacity)) : nullptr;
        // A capacity below the size cuts the array: 5 elements taken down to 3 keep the first 3.
        int keep = mSize < capacity ? mSize : capacity;
        if (keep > 0) std::memcpy(block, mpStorage, sizeof(T) * size_t(keep));
        // Freed only after the copy, and while mCapacity still holds the size this block was
        // allocated with.
        if (mpStorage) StdAllocator<T>().deallocate(mpStorage, size_t(mCapacity));
        mpStorage = block;
        mSize = keep;
        mCapacity = capacity;
    }

    void CopyFrom(const DArray& other) {
        mSize = other.mSize;
        mCapacity = other.mCapacity;
        mpStorage = mCapacity > 0 ? StdAllocator<T>().allocate(size_t(mCapacity)) : nullptr;
        if (mSize > 0) std::memcpy(mpStorage, other.mpStorage, sizeof(T) * size_t(mSize));
    }

    void Release() {
        if (mpStorage) StdAllocator<T>().deallocate(mpStorage, size_t(mCapacity));
        mpStorage = nullptr;
        mSize = mCapacity = 0;
    }
};

template <typename T> struct MetaTypeName<DArray<T>> : MetaTemplateName<"class DArray", T> {};

template <typename T> struct MetaRegister<DArray<T>> {
    static MetaOpResult Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        auto& array = *static_cast<DArray<T>*>(object);
        return MetaContainerSerializeSequence(
            array, array.mSize, userData, [&](int32_t count) { array.Reserve(count); },
            [&] {
                // T() makes the new element zero or null; the address returned holds only until
                // the next growth.
                array.Push(T());
                return &array[array.mSize - 1];
            });
    }
    static MetaOpResult ObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        return MetaContainerObjectStateEach(*static_cast<DArray<T>*>(object), userData);
    }
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<DArray<T>> r;
        r.template Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Serialize);
        r.template Operation<eMetaOpObjectState>("\"MetaOp_ObjectStateID\"", &ObjectState);
        r.template Member<&DArray<T>::mSize>("mSize");
        r.template Member<&DArray<T>::mCapacity>("mCapacity");
        return r.Done();
    }
};
