#include "meta/MetaOpContainers.h"

#include <algorithm>

#include "meta/MetaClassDescription.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"

MetaOpResult MetaOp_ContainerAddToPanel(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOpSuccess;
}

void MetaContainerObjectState(void* element, MetaClassDescription* elementDescription, void* userData)
{
    PerformMetaOperation(element, elementDescription, nullptr, eMetaOpObjectState, MetaOp_ObjectStateDefault,
                         userData);
}

bool MetaContainerEquivalent(void* element, void* other, MetaClassDescription* elementDescription)
{
    MetaEquivalenceInfo info{false, other};
    PerformMetaOperation(element, elementDescription, nullptr, eMetaOpEquivalence, MetaOp_EquivalenceDefault,
                         &info);
    return info.mbEqual;
}

void MetaContainerSerialize(void* element, MetaClassDescription* elementDescription, MetaStream& stream)
{
    MetaOpResult result = PerformMetaOperation(element, elementDescription, nullptr, eMetaOpSerialize,
                                               &MetaOp_SerializeDefault, &stream);
    // An element that could not be read (its class, or its stored layout, missing from
    // the file) read nothing, and neither would the rest: each would come out as
    // constructed, as many as the count says.
    if (result == eMetaOpFail && stream.IsReading() && !stream.HasFailed())
        stream.SetFailed("a container element that cannot be read");
}

bool MetaContainerReading(MetaStream& stream)
{
    return stream.IsReading();
}

namespace {

// Elements of a type that stores nothing (every Ptr<T>) take no room in the file, so a
// count of them cannot be checked against the data; up to this many beyond the bytes
// left are believed. More is damage, and would only make memory run out.
constexpr int64_t kMaxCountBeyondData = 1 << 20;

// A type with a Serialize of its own is taken to store something.
bool StoresNothing(MetaClassDescription* type, int depth)
{
    if (!type)
        return true; // the walk passes over a member whose type is not known
    MetaOperationEntry* own = type->mOperations[eMetaOpSerialize];
    if (own && own->mpOpFn)
        return false; // a form of its own: taken to store something
    if (type->mFlags & ClassFlag_NotSerialized)
        return true;
    if (depth >= 16)
        return false;
    for (MetaMemberDescription* m = type->mpFirstMember; m; m = m->mpNextMember) {
        if (m->mFlags & MemberFlag_NotSerialized)
            continue;
        MetaClassDescription* memberType = m->GetTypeDescription();
        bool blocked = memberType && !(memberType->mFlags & ClassFlag_NotBlocked) && !(m->mFlags & MemberFlag_NotBlocked);
        if (blocked || !StoresNothing(memberType, depth + 1))
            return false;
    }
    return true;
}

} // namespace

int32_t MetaContainerCount(MetaStream& stream, int32_t count, MetaClassDescription* element,
                           MetaClassDescription* value)
{
    if (!stream.IsReading()) {
        stream.WriteU32(uint32_t(count));
        return count;
    }
    auto stored = int32_t(stream.ReadU32());
    if (stored < 1)
        return 0;
    // Every element of any other type takes at least a byte.
    if (stored > stream.GetBytesLeft() &&
        (stored > stream.GetBytesLeft() + kMaxCountBeyondData || !element || !StoresNothing(element, 0) ||
         (value && !StoresNothing(value, 0)))) {
        stream.SetFailed("stored count larger than the data");
        return 0;
    }
    return stored;
}

int32_t MetaContainerRoomFor(MetaStream& stream, int32_t count)
{
    return int32_t(std::min<int64_t>(count, stream.GetBytesLeft()));
}

bool MetaContainerFailed(MetaStream& stream)
{
    return stream.HasFailed();
}
