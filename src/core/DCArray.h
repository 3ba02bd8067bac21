#pragma once
// The engine's growable array of any element type. Elements are contiguous in
// one engine-heap block; growth copy-constructs every element into a new block
// and then destroys the old ones. AddElement grows by max(capacity, 4), Push by
// max(capacity, 10). Copies get exactly the source's size as their capacity.
#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "core/ContainerInterface.h"
#include "core/StdAllocator.h"
#include "core/String.h"
#include "meta/MetaOpContainers.h"

template <typename T> class DCArray final : public ContainerInterface {
public:
    DCArray() = default;
    // Arrays of elements that can only be moved (records that own what they
    // point at) are never copied (their class descriptions say so); growth and
    // removal move their elements. (No constraint here: T may still be
    // incomplete where the array is declared, as in a tree of groups.)
    DCArray(const DCArray& other) : ContainerInterface(other) { CopyFrom(other); }
    DCArray& operator=(const DCArray& other) {
        if (this != &other) {
            DestroyAll();
            CopyFrom(other);
        }
        return *this;
    }
    ~DCArray() { DestroyAll(); }

    // Appends a value-initialised element.
    T* AddElement() {
        if (mSize == mCapacity) Reallocate(mCapacity + (mCapacity > 4 ? mCapacity : 4));
        T* slot = ::new (static_cast<void*>(mpStorage + mSize)) T();
        ++mSize;
        return slot;
    }

    // Appends a copy of `value`, which may be an element of this array.
    T* Push(const T& value) {
        if (mSize == mCapacity) {
            int grown = mCapacity + (mCapacity > 10 ? mCapacity : 10);
            if (Holds(&value)) {
                T copy(value);
                Reallocate(grown);
                return Construct(copy);
            }
            Reallocate(grown);
        }
        return Construct(value);
    }

    // Appends `value` moved in; it must not be an element of this array.
    T* Push(T&& value) {
        if (mSize == mCapacity) Reallocate(mCapacity + (mCapacity > 10 ? mCapacity : 10));
        T* slot = ::new (static_cast<void*>(mpStorage + mSize)) T(std::move(value));
        ++mSize;
        return slot;
    }

    // Changes the capacity by n (callers reserve before a known number of appends).
    void Resize(int n) {
        if (n != 0) Reallocate(mCapacity + n);
    }

    // Removes element `index`, the rest keeping their order; an index at or past
    // the last removes the last; a negative index removes nothing.
    void Remove(int index) {
        if (mSize == 0 || index < 0) return;
        for (int i = index; i < mSize - 1; ++i)
            Assign(mpStorage[i], mpStorage[i + 1]);
        --mSize;
        std::destroy_at(mpStorage + mSize);
    }

    // Destroys every element; the block and the capacity stay.
    void Clear() {
        for (int i = 0; i < mSize; ++i)
            std::destroy_at(mpStorage + i);
        mSize = 0;
    }

    T& operator[](int i) {
        assert(i >= 0 && i < mSize);
        return mpStorage[i];
    }
    const T& operator[](int i) const {
        assert(i >= 0 && i < mSize);
        return mpStorage[i];
    }
    T* begin() { return mpStorage; }
    T* end() { return mpStorage + mSize; }
    const T* begin() const { return mpStorage; }
    const T* end() const { return mpStorage + mSize; }

    // --- ContainerInterface ---
    MetaClassDescription* GetContainerDataClassDescription() override {
        return ContainerTypeInfo<T>::GetDescription();
    }
    int GetSize() const override { return mSize; }
    String GetElementName(int index) const override { return ContainerIndexName(index); }
    void* GetElement(int index) override { return InRange(index) ? mpStorage + index : nullptr; }
    void RemoveElement(int index) override { Remove(index); }
    void InsertElement(int index, const void* key, const void* value,
                       MetaClassDescription* valueDescription) override {
        // Elements that can only be moved have nothing to be copied from.
        if constexpr (std::is_copy_constructible_v<T>) {
            if (index < 0 || index > mSize) return;
            if (value && Holds(static_cast<const T*>(value))) {
                // Growth would free the value before it is read.
                T copy(*static_cast<const T*>(value));
                InsertElement(index, key, &copy, valueDescription);
                return;
            }
            AddElement();
            for (int i = mSize - 1; i > index; --i)
                mpStorage[i] = mpStorage[i - 1];
            SetElement(index, key, value, valueDescription);
        } else {
            (void)index, (void)key, (void)value, (void)valueDescription;
        }
    }
    void SetElement(int index, const void*, const void* value, MetaClassDescription*) override {
        if (!InRange(index)) return;
        if constexpr (std::is_copy_assignable_v<T>) {
            if (value)
                mpStorage[index] = *static_cast<const T*>(value);
            else
                mpStorage[index] = T();
        } else {
            (void)value;
        }
    }

    int mSize = 0;
    int mCapacity = 0;
    T* mpStorage = nullptr;

private:
    bool InRange(int index) const { return index >= 0 && index < mSize; }
    bool Holds(const T* p) const {
        // Compared as integers: the value may live anywhere.
        auto at = reinterpret_cast<uintptr_t>(p);
        return at >= reinterpret_cast<uintptr_t>(mpStorage) &&
               at < reinterpret_cast<uintptr_t>(mpStorage + mSize);
    }
    static void Assign(T& to, T& from) {
        if constexpr (std::is_copy_assignable_v<T>)
            to = from;
        else
            to = std::move(from);
    }
    T* Construct(const T& value) {
        T* slot = ::new (static_cast<void*>(mpStorage + mSize)) T(value);
        ++mSize;
        return slot;
    }

    // Every kept element is copied into the new block before any old one is
    // destroyed; old elements are destroyed from index 0 up.
    void Reallocate(int capacity) {
        if (capacity < 0) capacity = 0;
        T* block = capacity > 0 ? StdAllocator<T>().allocate(size_t(capacity)) : nullptr;
        int keep = mSize < capacity ? mSize : capacity;
        for (int i = 0; i < keep; ++i) {
            if constexpr (std::is_copy_constructible_v<T>)
                ::new (static_cast<void*>(block + i)) T(mpStorage[i]);
            else
                ::new (static_cast<void*>(block + i)) T(std::move(mpStorage[i]));
        }
        for (int i = 0; i < mSize; ++i)
            std::destroy_at(mpStorage + i);
        if (mpStorage) StdAllocator<T>().deallocate(mpStorage, size_t(mCapacity));
        mpStorage = block;
        mSize = keep;
        mCapacity = capacity;
    }

    void CopyFrom(const DCArray& other) {
        if (other.mSize > 0) {
            mpStorage = StdAllocator<T>().allocate(size_t(other.mSize));
            for (int i = 0; i < other.mSize; ++i)
                ::new (static_cast<void*>(mpStorage + i)) T(other.mpStorage[i]);
        }
        mSize = mCapacity = other.mSize;
    }

    void DestroyAll() {
        Clear();
        if (mpStorage) StdAllocator<T>().deallocate(mpStorage, size_t(mCapacity));
        mpStorage = nullptr;
        mCapacity = 0;
    }
};

template <typename T> struct MetaTypeName<DCArray<T>> : MetaTemplateName<"class DCArray", T> {};

template <typename T> struct MetaRegister<DCArray<T>> {
    static MetaOpResult Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        auto& array = *static_cast<DCArray<T>*>(object);
        return MetaContainerSerializeSequence(
            array, array.mSize, userData, [&](int32_t count) { array.Resize(count); },
            [&] { return array.AddElement(); });
    }
    static MetaOpResult ObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        return MetaContainerObjectStateEach(*static_cast<DCArray<T>*>(object), userData);
    }
    static MetaOpResult Equivalence(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        auto* info = static_cast<MetaEquivalenceInfo*>(userData);
        auto* self = static_cast<DCArray<T>*>(object);
        auto* other = static_cast<DCArray<T>*>(info->mpOther);
        info->mbEqual = other && MetaContainerSequenceEquivalent(self->mpStorage, self->mSize, other->mpStorage,
                                                                 other->mSize);
        return eMetaOpSuccess;
    }
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<DCArray<T>> r = MetaRegisterContainer<DCArray<T>>();
        r.template Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Serialize);
        r.template Operation<eMetaOpObjectState>("\"MetaOp_ObjectStateID\"", &ObjectState);
        r.template Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &MetaOp_ContainerAddToPanel);
        r.template Operation<eMetaOpEquivalence>("\"MetaOp_EquivalenceID\"", &Equivalence);
        r.template Member<&DCArray<T>::mSize>("mSize");
        r.template Member<&DCArray<T>::mCapacity>("mCapacity");
        return r.Done();
    }
};
