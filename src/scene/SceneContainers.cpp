/*
 * Describes the arrays of scene handles and scene requests to the meta system.
 */
#include "scene/SceneContainers.h"

#include "core/DCArray.h"
#include "meta/MetaOpContainers.h"
#include "resource/HandleMeta.h"
#include "scene/Scene.h"

void RegisterSceneContainerDescriptions()
{
    // Arrays of Handle and of HandleLock are distinct types, so each is listed.
    DescribeTypes<
        DCArray<Handle<Scene>>,
        DCArray<HandleLock<Scene>>,
        DCArray<Scene::AddSceneInfo>>();
}
