#pragma once
// A light's place among its scene's render objects: it draws nothing and only
// carries the flag the per-draw light choice sets when it picks the light.
#include "meta/MetaClassDescription_Typed.h"
#include "scene/RenderObjectInterface.h"

class RenderObject_Light : public RenderObjectInterface {
public:
    explicit RenderObject_Light(Ptr<Scene> scene) : RenderObjectInterface(scene) {}
    void Render(int) override {}

    static MetaClassDescription* RegisterMetaMembers();

    // Set when a draw chose the light; nothing in the renderer reads it.
    bool mbUsed = false;
};

template <> struct MetaTypeName<RenderObject_Light> : MetaNamed<"class RenderObject_Light"> {};
template <> struct MetaLifecycleOf<RenderObject_Light> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
