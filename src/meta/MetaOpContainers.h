#pragma once
// The meta operations the container templates install on their descriptions:
// ObjectState and Equivalence element by element, and the editor-panel entry.
// Each element goes through its own type's operation, else the default. The parts
// that need the defaults are plain functions (MetaOpContainers.cpp), so the
// container headers stay light.
#include <cstdint>
#include <type_traits>

#include "meta/MetaClassDescription_Typed.h"

// Containers have nothing to show of their own in an editing panel.
MetaOpResult MetaOp_ContainerAddToPanel(void* object, MetaClassDescription* classDescription,
                                        MetaMemberDescription* memberDescription, void* userData);

// The element's ObjectState operation, with no member description and the caller's user data.
void MetaContainerObjectState(void* element, MetaClassDescription* elementDescription, void* userData);
// The element's Equivalence operation against `other`: true when it leaves the result true.
bool MetaContainerEquivalent(void* element, void* other, MetaClassDescription* elementDescription);

// ObjectState of every element of an iterable in its order.
template <class Range>
MetaOpResult MetaContainerObjectStateEach(Range& elements, void* userData) {
    using E = std::remove_cvref_t<decltype(*elements.begin())>;
    MetaClassDescription* description = GetMetaClassDescription<E>();
    for (auto& element : elements)
        MetaContainerObjectState(const_cast<E*>(&element), description, userData);
    return eMetaOpSuccess;
}

// Equivalence of two sequences of the same element type: same count, and each element
// equal to the other's element at the same index (the walk stops at the first difference).
template <class E>
bool MetaContainerSequenceEquivalent(E* elements, int32_t count, E* others, int32_t otherCount) {
    if (count != otherCount) return false;
    MetaClassDescription* description = GetMetaClassDescription<E>();
    for (int32_t i = 0; i < count; ++i)
        if (!MetaContainerEquivalent(elements + i, others + i, description)) return false;
    return true;
}

// Builds the description of every container type that described data uses, so each
// exists (and is found by name) before any file is read. Start-up runs it once.
void RegisterContainerDescriptions();
