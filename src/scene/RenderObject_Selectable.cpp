/*
 * Gives a selectable an entry in the render list that draws nothing.
 */
#include "scene/RenderObject_Selectable.h"


RenderObject_Selectable::RenderObject_Selectable(Ptr<Scene> scene) : RenderObjectInterface(scene) {
    // The base constructor has already listed the object at priority 0; this relists it at 1000.
    SetRenderPriority(1000);
}

RenderObject_Selectable::~RenderObject_Selectable() { mpSelectable = nullptr; }

void RenderObject_Selectable::Render(int) {}

MetaClassDescription* RenderObject_Selectable::RegisterMetaMembers() {
    MetaRegistrar<RenderObject_Selectable> r;
    r.Member<&RenderObject_Selectable::mbRender>("mbRender");
    return r.Done();
}
