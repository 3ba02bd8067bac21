#pragma once
// Meshes ("d3dmesh" files): the geometry an agent draws. Declared so that
// property keys and scripts can name them; they have no file form yet, so a
// mesh handle refers to nothing that loads.
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleMeta.h"

class D3DMesh {
public:
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<D3DMesh> r;
        r.Resource("d3dmesh", "D3D Mesh File");
        return r.Done();
    }
};

template <> struct MetaTypeName<D3DMesh> : MetaNamed<"class D3DMesh"> {};
// Nothing is made from a file until meshes have their file form.
template <> struct MetaLifecycleOf<D3DMesh> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
