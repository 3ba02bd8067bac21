#include "scene/SceneContainers.h"

#include "core/DCArray.h"
#include "meta/MetaOpContainers.h"
#include "resource/HandleMeta.h"
#include "scene/Scene.h"

namespace {

template <class... Containers>
void Describe()
{
    (GetMetaClassDescription<Containers>(), ...);
}

} // namespace

void RegisterSceneContainerDescriptions()
{
    Describe<
        DCArray<Handle<Scene>>,
        DCArray<HandleLock<Scene>>,
        DCArray<Scene::AddSceneInfo>>();
}
