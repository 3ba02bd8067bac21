#pragma once
// The dialog resource ("dlg"), as far as handles to it need it until dialogs are
// built: a named class with its extension, so that keys and handles can hold
// one. Its texts are reached through the seam DialogResourceText.
#include "meta/MetaClassDescription_Typed.h"

class DialogResource {
public:
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<DialogResource> r;
        r.Resource("dlg", "Dialog File");
        return r.Done();
    }
};

template <> struct MetaTypeName<DialogResource> : MetaNamed<"class DialogResource"> {};
