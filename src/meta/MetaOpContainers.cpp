#include "meta/MetaOpContainers.h"

#include "meta/MetaOpDefaults.h"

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
