#pragma once
// The selectable module's place in its scene's render list: priority 1000,
// draws nothing.
#include "meta/MetaClassDescription_Typed.h"
#include "scene/RenderObjectInterface.h"

class Selectable;

class RenderObject_Selectable : public RenderObjectInterface {
public:
    explicit RenderObject_Selectable(Ptr<Scene> scene);
    ~RenderObject_Selectable() override;

    void SetSelectable(Selectable* selectable) { mpSelectable = selectable; }
    Selectable* GetSelectable() const { return mpSelectable; }
    void Render(int pass) override;

    static MetaClassDescription* RegisterMetaMembers();

    bool mbRender = true;

private:
    Selectable* mpSelectable = nullptr;  // the node's selectable; not owned
};

template <> struct MetaTypeName<RenderObject_Selectable> : MetaNamed<"class RenderObject_Selectable"> {};
template <> struct MetaLifecycleOf<RenderObject_Selectable> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
