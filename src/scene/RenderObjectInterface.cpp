/*
 * Keeps a drawable in its scene's render list from construction to destruction, holding a
 * reference to the scene meanwhile.
 */
#include "scene/RenderObjectInterface.h"

#include "core/EngineHeap.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

RenderObjectInterface::RenderObjectInterface(Ptr<Scene> scene) : mpScene(scene) {
    if (mpScene) mpScene->AddRenderObject(this);
}

RenderObjectInterface::~RenderObjectInterface() {
    if (mpScene) mpScene->RemoveRenderObject(this);
    mpAgent.Clear();
    mpScene.Clear();
}

void RenderObjectInterface::SetRenderPriority(int32_t priority) {
    mRenderPriority = priority;
    if (!mpScene) return;
    // List position follows priority, so the object leaves and rejoins; without a scene the number
    // is just stored.
    mpScene->RemoveRenderObject(this);
    mpScene->AddRenderObject(this);
}

void* RenderObjectInterface::operator new(size_t size) { return EngineAlloc(size); }
void RenderObjectInterface::operator delete(void* p) { EngineFree(p); }
