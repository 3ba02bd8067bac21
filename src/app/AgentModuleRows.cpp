/*
 * Calls the registration function of the scene, camera, text, dialog, cursor and other agent
 * modules one after another, keeping no state and checking no result.
 */
#include "app/AgentModuleRows.h"

#include "anim/SkeletonInstance.h"
#include "app/Cursor.h"
#include "chore/Style.h"
#include "dialog/DialogModules.h"
#include "language/RenderObject_Text.h"
#include "media/FootSteps.h"
#include "movement/PathTo.h"
#include "movement/WalkAnimator.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"
#include "scene/NavCam.h"
#include "scene/Rollover.h"
#include "scene/SceneInstData.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"

// A module left out of this sequence is not registered here, so adding one takes its include above
// and a call below.
void RegisterAgentModules() {
    RegisterSceneModule();
    LightInstance::RegisterModule();
    Camera::RegisterModule();
    Selectable::RegisterModule();
    RegisterSkeletonModule();
    RegisterRenderableModule();
    PathTo::RegisterModule();
    NavCam::RegisterModule();
    RegisterTextModule();
    Rollover::RegisterModule();
    Trigger::RegisterModule();
    RegisterDialogModules();
    FootSteps::RegisterModule();
    WalkAnimator::RegisterModule();
    RegisterCursorModule();
    RegisterStyleModule();
}
