#pragma once
// Walk boxes ("wbox" files): the floor characters walk on. Declared so that
// scenes and scripts can name them; they have no file form yet, so a walk-box
// handle refers to nothing that loads.
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleMeta.h"

class WalkBoxes {
public:
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<WalkBoxes> r;
        r.Resource("wbox", "Walk Boxes");
        return r.Done();
    }
};

template <> struct MetaTypeName<WalkBoxes> : MetaNamed<"class WalkBoxes"> {};
// Nothing is made from a file until the walk boxes have their file form.
template <> struct MetaLifecycleOf<WalkBoxes> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
