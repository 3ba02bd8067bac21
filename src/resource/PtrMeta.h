#pragma once
// Ptr<T> as a reflected class: the pointer is never stored (the serialiser and the
// version information pass over members of its type) and its panel shows nothing.
#include "core/Ptr.h"
#include "meta/MetaClassDescription_Typed.h"

template <class T> struct MetaRegister<Ptr<T>> {
    static MetaOpResult AddToPanel(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
        return eMetaOpSuccess;
    }
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<Ptr<T>> r;
        r.Flags(ClassFlag_NotSerialized);
        r.template Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &AddToPanel);
        return r.Done();
    }
};
