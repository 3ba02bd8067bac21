/*
 * Passes the array, list and map types that hold property set handles, handle object records and
 * key infos to DescribeTypes in one call.
 */
#include "resource/ResourceContainers.h"

#include "core/DCArray.h"
#include "core/List.h"
#include "core/Map.h"
#include "core/String.h"
#include "meta/MetaOpContainers.h"
#include "resource/HandleMeta.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"

void RegisterResourceContainerDescriptions()
{
    DescribeTypes<
        DCArray<Handle<PropertySet>>,
        Map<String, HandleObjectInfo*>,
        Map<String, PropertySet::KeyInfo*>,
        List<Handle<PropertySet>>>();
}
