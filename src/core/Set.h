#pragma once
// An ordered set with unique elements, ordered by the element type's less-than
// (or a comparer of its own), with its nodes on the engine heap.
#include <functional>
#include <set>

#include "core/ContainerInterface.h"
#include "core/StdAllocator.h"
#include "core/String.h"
#include "meta/MetaOpContainers.h"

template <typename T, typename Compare = std::less<T>>
class Set final : public ContainerInterface, public std::set<T, Compare, StdAllocator<T>> {
public:
    using Tree = std::set<T, Compare, StdAllocator<T>>;
    using Tree::Tree;

    Set() = default;
    Set(const Set&) = default;
    Set& operator=(const Set& other) {
        if (this != &other) {
            Tree::clear();
            Tree::insert(other.begin(), other.end());
        }
        return *this;
    }
    ~Set() = default;

    // --- ContainerInterface ---
    MetaClassDescription* GetContainerDataClassDescription() override {
        return ContainerTypeInfo<T>::GetDescription();
    }
    int GetSize() const override { return int(Tree::size()); }
    String GetElementName(int index) const override { return ContainerIndexName(index); }
    // Elements must not be changed through this pointer (that would break the order).
    void* GetElement(int index) override {
        auto it = At(index);
        return it == Tree::end() ? nullptr : const_cast<T*>(&*it);
    }
    void RemoveElement(int index) override {
        if (index < 0) return;
        auto it = At(index);
        if (it != Tree::end()) Tree::erase(it);
    }
    // Index and key are ignored: the value finds its own place.
    void InsertElement(int, const void*, const void* value, MetaClassDescription*) override {
        if (value)
            Tree::insert(*static_cast<const T*>(value));
        else
            Tree::insert(T());
    }
    // Elements change only by removing and inserting.
    void SetElement(int, const void*, const void*, MetaClassDescription*) override {}

private:
    typename Tree::const_iterator At(int index) const {
        return ContainerStep(Tree::cbegin(), Tree::cend(), index);
    }
};

template <typename T, typename Compare> struct MetaTypeName<Set<T, Compare>> : MetaTemplateName<"class Set", T, Compare> {};

template <typename T, typename Compare> struct MetaRegister<Set<T, Compare>> {
    // Count, then the elements in order. Reading merges: a stored element already
    // present is dropped.
    static MetaOpResult Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        auto& set = *static_cast<Set<T, Compare>*>(object);
        MetaStream& stream = *static_cast<MetaStream*>(userData);
        MetaClassDescription* elements = GetMetaClassDescription<T>();
        if (MetaContainerReading(stream))
            return MetaContainerRead(stream, elements, nullptr, [](int32_t) {}, [&] {
                T element{};
                MetaContainerSerialize(&element, elements, stream);
                if (!MetaContainerFailed(stream)) set.insert(element);
            });
        return MetaContainerWrite(stream, set.GetSize(), [&] {
            for (const T& element : set)
                MetaContainerSerialize(const_cast<T*>(&element), elements, stream);
        });
    }
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<Set<T, Compare>> r = MetaRegisterContainer<Set<T, Compare>>();
        r.template Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &MetaOp_ContainerAddToPanel);
        r.template Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Serialize);
        return r.Done();
    }
};
