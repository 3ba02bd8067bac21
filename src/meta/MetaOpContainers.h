#pragma once
// The meta operations the container templates install on their descriptions: a
// counted file form (Serialize), ObjectState and Equivalence element by element,
// and the editor-panel entry. Each element, key or value goes through its own
// type's operation, else the default, with no member description. The parts that
// need the stream and the defaults are plain functions (MetaOpContainers.cpp), so
// the container headers stay light.
#include <cstdint>
#include <type_traits>

#include "meta/MetaClassDescription_Typed.h"

class MetaStream;

// Containers have nothing to show of their own in an editing panel.
MetaOperationFn MetaOp_ContainerAddToPanel;

// The element's ObjectState operation, with no member description and the caller's user data.
void MetaContainerObjectState(void* element, MetaClassDescription* elementDescription, void* userData);
// The element's Equivalence operation against `other`: true when it leaves the result true.
bool MetaContainerEquivalent(void* element, void* other, MetaClassDescription* elementDescription);

// One element, key or value in the stream's direction, by its type's Serialize.
// Reading, an element whose operation fails (its class or its stored layout missing
// from the file) fails the stream.
void MetaContainerSerialize(void* element, MetaClassDescription* elementDescription, MetaStream& stream);
bool MetaContainerReading(MetaStream& stream);
// Writing: stores `count` and answers it. Reading: answers the stored count, or 0 when
// it is below 1 or the stream has failed. A count beyond the bytes left fails the
// stream, unless the elements (`element`, and `value` for maps) store nothing (a type
// not serialised, or the default form over members that store nothing and have no
// block); then only a count far beyond them does.
int32_t MetaContainerCount(MetaStream& stream, int32_t count, MetaClassDescription* element = nullptr,
                           MetaClassDescription* value = nullptr);
// Reading: how many of `count` stored elements to make room for at once. Elements of
// most types take at least a byte, so a count beyond the data left is not believed
// up front; the rest, if really there, grow the container as they are read.
int32_t MetaContainerRoomFor(MetaStream& stream, int32_t count);
// A failed stream delivers nothing more: reading stops.
bool MetaContainerFailed(MetaStream& stream);

// Writing: the count, then, unless it is below 1, `writeAll` writes every element in
// order (maps: key then value per entry).
template <class WriteAll>
MetaOpResult MetaContainerWrite(MetaStream& stream, int32_t count, WriteAll writeAll) {
    if (MetaContainerCount(stream, count) >= 1) writeAll();
    return eMetaOpSuccess;
}

// Reading: the stored count of elements of type `element` (maps: entries of key type
// `element` and value type `value`); `reserve` gets it, then `readOne` runs once per
// stored element until the stream fails. Stored elements join what the container holds.
template <class Reserve, class ReadOne>
MetaOpResult MetaContainerRead(MetaStream& stream, MetaClassDescription* element, MetaClassDescription* value,
                               Reserve reserve, ReadOne readOne) {
    int32_t count = MetaContainerCount(stream, 0, element, value);
    if (count < 1) return eMetaOpSuccess;
    reserve(MetaContainerRoomFor(stream, count));
    for (int32_t i = 0; i < count && !MetaContainerFailed(stream); ++i)
        readOne();
    return eMetaOpSuccess;
}

// Serialize of a sequence (arrays, lists): count, then the elements in order; reading
// appends each through `append`, which answers the new, value-initialised element.
template <class Range, class Reserve, class Append>
MetaOpResult MetaContainerSerializeSequence(Range& elements, int32_t size, void* userData, Reserve reserve,
                                            Append append) {
    using E = std::remove_cvref_t<decltype(*elements.begin())>;
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    MetaClassDescription* description = GetMetaClassDescription<E>();
    if (MetaContainerReading(stream))
        return MetaContainerRead(stream, description, nullptr, reserve,
                                 [&] { MetaContainerSerialize(append(), description, stream); });
    return MetaContainerWrite(stream, size, [&] {
        for (auto& element : elements)
            MetaContainerSerialize(const_cast<E*>(&element), description, stream);
    });
}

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

// Builds the descriptions of the container types of core and meta values that described
// data uses, so each exists (and is found by name) before any file is read. Start-up runs
// it once, with the like functions of the subsystems above for their own types.
void RegisterContainerDescriptions();
