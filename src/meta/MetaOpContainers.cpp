#include "meta/MetaOpContainers.h"

#include <algorithm>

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
    PerformSerialize(element, elementDescription, stream);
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

} // namespace

int32_t MetaContainerCount(MetaStream& stream, int32_t count)
{
    if (!stream.IsReading()) {
        stream.WriteU32(uint32_t(count));
        return count;
    }
    auto stored = int32_t(stream.ReadU32());
    if (stored < 1)
        return 0;
    if (stored > stream.GetBytesLeft() + kMaxCountBeyondData) {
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
