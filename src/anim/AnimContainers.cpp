/*
 * Lists eight array types, the sample arrays of seven keyframed value types and the entry array of
 * a skeleton, so that a single call describes them all.
 */
#include "anim/AnimContainers.h"

#include "anim/KeyframedValue.h"
#include "anim/Skeleton.h"
#include "core/DCArray.h"
#include "meta/MetaOpContainers.h"

void RegisterAnimContainerDescriptions()
{
    DescribeTypes<
        DCArray<KeyframedValue<float>::Sample>,
        DCArray<KeyframedValue<int>::Sample>,
        DCArray<KeyframedValue<bool>::Sample>,
        DCArray<KeyframedValue<String>::Sample>,
        DCArray<KeyframedValue<Color>::Sample>,
        DCArray<KeyframedValue<Vector3>::Sample>,
        DCArray<KeyframedValue<Quaternion>::Sample>,
        DCArray<Skeleton::Entry>>();
}
