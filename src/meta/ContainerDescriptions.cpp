// The container types of core and meta values that described data uses. A container
// type joins with its element type: one line in the list below (and the element type's
// header); the containers of another subsystem's types are listed in that subsystem.
#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/List.h"
#include "core/Long.h"
#include "core/Map.h"
#include "core/SArray.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaOpContainers.h"
#include "meta/SerializedVersionInfo.h"

void RegisterContainerDescriptions()
{
    DescribeTypes<
        DCArray<int>,
        DCArray<float>,
        DCArray<String>,
        DCArray<Vector3>,
        DCArray<DCArray<String>>,
        Map<int, int>,
        Map<int, float>,
        Map<String, String>,
        Map<String, bool>,
        Map<String, float>,
        Map<ULong, SerializedVersionInfo>,
        Set<String>,
        DArray<int>,
        DArray<bool>,
        SArray<int, 3>,
        SArray<float, 3>,
        SArray<int, 4>>();
}
