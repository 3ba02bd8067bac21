// The container types that described data uses. A container type joins with its
// element type: one line in the list below (and the element type's header).
#include "anim/KeyframedValue.h"
#include "anim/Skeleton.h"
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
#include "resource/HandleMeta.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "scene/Scene.h"

namespace {

template <class... Containers>
void Describe()
{
    (GetMetaClassDescription<Containers>(), ...);
}

} // namespace

void RegisterContainerDescriptions()
{
    Describe<
        DCArray<int>,
        DCArray<float>,
        DCArray<String>,
        DCArray<Vector3>,
        DCArray<DCArray<String>>,
        DCArray<Handle<PropertySet>>,
        DCArray<KeyframedValue<float>::Sample>,
        DCArray<KeyframedValue<int>::Sample>,
        DCArray<KeyframedValue<bool>::Sample>,
        DCArray<KeyframedValue<String>::Sample>,
        DCArray<KeyframedValue<Color>::Sample>,
        DCArray<KeyframedValue<Vector3>::Sample>,
        DCArray<KeyframedValue<Quaternion>::Sample>,
        DCArray<Skeleton::Entry>,
        DCArray<Handle<Scene>>,
        DCArray<HandleLock<Scene>>,
        DCArray<Scene::AddSceneInfo>,
        Map<int, int>,
        Map<int, float>,
        Map<String, String>,
        Map<String, bool>,
        Map<String, float>,
        Map<String, HandleObjectInfo*>,
        Map<String, PropertySet::KeyInfo*>,
        Map<ULong, SerializedVersionInfo>,
        Set<String>,
        DArray<int>,
        DArray<bool>,
        List<Handle<PropertySet>>,
        SArray<int, 3>,
        SArray<float, 3>,
        SArray<int, 4>>();
}
