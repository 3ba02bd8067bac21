#pragma once
// The empty base of the reflected enumeration wrappers. A wrapper derives from
// EnumBase, holds one int-sized value `mVal` of its enumeration, and registers with
// RegisterEnumWrapper, e.g.
//     struct NavCam::EnumMode : EnumBase { NavCam::Mode mVal; ... };
//     MetaClassDescription* NavCam::EnumMode::RegisterMetaMembers() {
//         return RegisterEnumWrapper<EnumMode, &EnumMode::mVal>({{"eNone", 1}, {"eLookAt", 2}});
//     }
// Converting a wrapper to int casts it to EnumBase and reads the int there, so `mVal`
// must start the wrapper.
#include "meta/MetaClassDescription_Typed.h"

struct EnumBase {
    static MetaClassDescription* RegisterMetaMembers();

    // The operations every wrapper installs. The creator makes an animation value,
    // which the animation code builds (Seams::CreateEnumKeyFramedValue).
    static MetaOperationFn MetaOperation_CreateKeyFramedValue;
    static MetaOperationFn MetaOperation_ConvertFrom;
};

template <> struct MetaTypeName<EnumBase> : MetaNamed<"struct EnumBase"> {};

template <class Wrapper, auto ValueMember, size_t N>
MetaClassDescription* RegisterEnumWrapper(const MetaEnumValueSpec (&values)[N]) {
    using Enumeration = typename MetaMemberPointerTraits<decltype(ValueMember)>::Member;
    static_assert(sizeof(Wrapper) == sizeof(int) && sizeof(Enumeration) == sizeof(int));
    MetaRegistrar<Wrapper> r;
    r.Flags(ClassFlag_EnumKind | ClassFlag_EnumWrapper);
    r.template Operation<eMetaOpCreateKeyFramedValue>("\"Meta_CreateKeyFramedValue\"",
                                                      &EnumBase::MetaOperation_CreateKeyFramedValue);
    r.template Operation<eMetaOpConvertFrom>("\"Meta_ConvertFrom\"", &EnumBase::MetaOperation_ConvertFrom);
    r.template Member<ValueMember, int, Enumeration>("mVal", MemberFlag_EnumValues).EnumValues(values);
    r.template Base<EnumBase>("Baseclass_EnumBase");
    return r.Done();
}
