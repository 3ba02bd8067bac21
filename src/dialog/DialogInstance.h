#pragma once
// A running dialog, as far as the play clocks need it before dialogs run: the
// tag that names the dialog instance a clock plays for. Whatever plays for a
// dialog (a line in the dialog's chore, timed text) adds one to its clock as
// object data "dialog_instance"; the subtitles shown under that clock read it.
#include <cstdint>

#include "meta/MetaClassDescription_Typed.h"

class DialogInstance {
public:
    class InstanceID {
    public:
        // The name of the tag among a clock's object data.
        static constexpr const char* kObjDataName = "dialog_instance";

        explicit InstanceID(int id) : mID(id) {}

        static MetaClassDescription* RegisterMetaMembers() {
            MetaRegistrar<InstanceID> r;
            r.Member<&InstanceID::mID>("mID");
            return r.Done();
        }

        int32_t mID;
    };
};

template <> struct MetaTypeName<DialogInstance::InstanceID> : MetaNamed<"class DialogInstance::InstanceID"> {};
template <> struct MetaLifecycleOf<DialogInstance::InstanceID> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
