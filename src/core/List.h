/*
 * Gives std::list a type of its own that the meta system can name and describe. Registration
 * attaches two operations, which hand the elements to the shared container helpers in list order;
 * construction and element access come straight from std::list.
 */
#pragma once
// An ordered sequence with one engine-heap node per element.
#include <list>

#include "core/StdAllocator.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpContainers.h"

template <typename T> class List : public std::list<T, StdAllocator<T>> {
public:
    using std::list<T, StdAllocator<T>>::list;
};

template <typename T> struct MetaTypeName<List<T>> : MetaTemplateName<"class List", T> {};

template <typename T> struct MetaRegister<List<T>> {
    static MetaOpResult Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        auto& list = *static_cast<List<T>*>(object);
        // emplace_back appends a default-constructed element and the lambda returns its address,
        // which stays valid while the list grows because std::list doesn't move its nodes.
        return MetaContainerSerializeSequence(
            list, int32_t(list.size()), userData, [](int32_t) {}, [&] { return &list.emplace_back(); });
    }
    static MetaOpResult ObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        return MetaContainerObjectStateEach(*static_cast<List<T>*>(object), userData);
    }
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<List<T>> r;
        r.template Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Serialize);
        r.template Operation<eMetaOpObjectState>("\"MetaOp_ObjectStateID\"", &ObjectState);
        return r.Done();
    }
};
