/*
 * Supplies the fallback handlers for meta operations, run when a type has no operation of its own.
 * Some answer success and do nothing, some fail because there is no general way to do the work,
 * and a few do real work. Object state and typed collection walk a class's members, and conversion
 * walks the elements of containers; these go back through the operation dispatch, so a nested type
 * with its own handler still takes over. The meaning of `userData` depends on the operation: an
 * info struct, a float to fill, or a value handed on untouched.
 */
#include "meta/MetaOpDefaults.h"

#include <cstring>
#include <set>

#include "core/ContainerInterface.h"

#include "meta/EnumBase.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaReport.h"

MetaOpResult MetaOp_AddToCacheDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOpSuccess;
}

MetaOpResult MetaOp_AddToChoreAgentInstDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOpSuccess;
}

MetaOpResult MetaOp_GetDefaultFadeTimeDefault(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // The answer goes out through `userData`, so without a place to write it the operation fails.
    if (!userData)
        return eMetaOpFail;
    *static_cast<float*>(userData) = 0.25f;
    return eMetaOpSuccess;
}

MetaOpResult MetaOp_CollectTypedDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                        void* userData)
{
    auto* info = static_cast<MetaCollectTypedInfo*>(userData);
    if (!cls)
        return eMetaOpFail;
    // Matches by identity of the description, so a class derived from the wanted one does not
    // match here. A match ends the descent: wanted objects nested inside a found one are not
    // collected.
    if (cls == info->mpWanted) {
        info->mFound.insert(object);
        return eMetaOpSuccess;
    }
    MetaClassDescription::ForEachMember(object, cls, member, eMetaOpCollectTyped, MetaOp_CollectTypedDefault,
                                        userData);
    return eMetaOpSuccess;
}

namespace {

// Element by element; elements of another type are converted through their
// own ConvertFrom (this default when they have none).
bool ConvertContainer(ContainerInterface* from, ContainerInterface* to)
{
    MetaClassDescription* fromElement = from->GetContainerDataClassDescription();
    MetaClassDescription* toElement = to->GetContainerDataClassDescription();
    // Undescribed elements cannot be told apart, and converting a container
    // into itself would grow it for ever.
    if (!fromElement || !toElement || from == to)
        return false;
    for (int i = 0; i < from->GetSize(); ++i) {
        void* element = from->GetElement(i);
        void* made = nullptr;
        // Equal element types skip the conversion, and the source's own element is handed to the
        // insert. Otherwise a temporary is made: three enum values going into a container of ints
        // make three ints, each filled by the int case of MetaOp_ConvertFromDefault.
        if (fromElement != toElement) {
            made = toElement->New();
            if (made) {
                MetaConvertFromInfo inner{element, fromElement};
                PerformMetaOperation(made, toElement, nullptr, eMetaOpConvertFrom, MetaOp_ConvertFromDefault,
                                     &inner);
            }
            element = made;  // null: the container inserts its default
        }
        to->InsertElement(i, nullptr, element, toElement);
        // Only the temporary is freed, never the source's element, and only after the insert has
        // read it.
        if (made)
            toElement->Delete(made);
    }
    return true;
}

} // namespace

MetaOpResult MetaOp_ConvertFromDefault(void* object, MetaClassDescription* cls, MetaMemberDescription*,
                                       void* userData)
{
    auto* info = static_cast<MetaConvertFromInfo*>(userData);
    MetaClassDescription* from = info->mpFromObjDescription;

    MetaClassDescription* containers = MetaClassDescription_Typed<ContainerInterface>::GetMetaClassDescription();
    // The container case applies only if both sides cast to ContainerInterface. Once they do, its
    // result is final and the enum case below is not tried.
    if (void* source = from->CastToBase(info->mpFromObject, containers)) {
        if (void* destination = cls->CastToBase(object, containers)) {
            if (ConvertContainer(static_cast<ContainerInterface*>(source),
                                 static_cast<ContainerInterface*>(destination)))
                return eMetaOpSuccess;
            MetaReportConvertFailure(from, cls);
            return eMetaOpFail;
        }
    }

    // Only an exact int destination takes an enum. The cast yields the EnumBase part of the
    // source, which need not start at the object's own address, and its first four bytes become
    // the int.
    if (cls == MetaClassDescription_Typed<int>::GetMetaClassDescription()) {
        if (void* e = from->CastToBase(info->mpFromObject,
                                        MetaClassDescription_Typed<EnumBase>::GetMetaClassDescription())) {
            std::memcpy(object, e, sizeof(int32_t));
            return eMetaOpSuccess;
        }
    }
    MetaReportConvertFailure(from, cls);
    return eMetaOpFail;
}

MetaOpResult MetaOp_CreateAnimMixerDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOpFail;
}

MetaOpResult MetaOp_CreateKeyFramedValueDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOpFail;
}

// Leaves the caller's result as it was: MetaContainerEquivalent starts it at false, so elements
// that end up here compare as different.
MetaOpResult MetaOp_EquivalenceDefault(void*, MetaClassDescription* cls, MetaMemberDescription*, void*)
{
    // Each class is reported once per run, however often it is compared.
    static std::set<String> reported;
    String text = "Need to implement MetaOperation_Equivalence for \"";
    text += cls->mpTypeName ? cls->mpTypeName : "";
    text += "\"";
    // The whole message is the key, so classes without a name share a single report.
    if (reported.insert(text).second)
        MetaReport(0, nullptr, text.c_str());
    return eMetaOpFail;
}

MetaOpResult MetaOp_FromStringDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOpFail;
}

// A type without a length of its own counts as zero long; `userData` must point to a float.
MetaOpResult MetaOp_GetLengthDefault(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    *static_cast<float*>(userData) = 0.0f;
    return eMetaOpSuccess;
}

MetaOpResult MetaOp_InterpolateDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    MetaReport(0, nullptr, "");
    return eMetaOpFail;
}

MetaOpResult MetaOp_LoadDependantResourcesDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOpSuccess;
}

MetaOpResult MetaOp_ObjectStateDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                       void* userData)
{
    // `member` is null for container elements, so then only the class flag can exclude the object.
    if ((cls->mFlags & ClassFlag_NoObjectState) || (member && (member->mFlags & MemberFlag_NoObjectState)))
        return eMetaOpSuccess;
    // Depth-first in member order; only leaf types change the checksum.
    for (MetaMemberDescription* m = cls->mpFirstMember; m; m = m->mpNextMember) {
        MetaClassDescription* type = m->GetTypeDescription();
        // Tested before the dispatch as well, because a member type with its own ObjectState
        // operation would never reach the test at the top of this function.
        if (!type || (type->mFlags & ClassFlag_NoObjectState) || (m->mFlags & MemberFlag_NoObjectState))
            continue;
        PerformMetaOperation(static_cast<char*>(object) + m->mOffset, type, m, eMetaOpObjectState,
                             MetaOp_ObjectStateDefault, userData);
    }
    return eMetaOpSuccess;
}

MetaOpResult MetaOp_ScriptLockDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOpSuccess;
}

MetaOpResult MetaOp_ScriptUnlockDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOpSuccess;
}

MetaOpResult MetaOp_SetObjectNameDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOpSuccess;
}

// There is no general text form, so a type must bring its own operation; `userData` is left
// untouched.
MetaOpResult MetaOp_ToStringDefault(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOpFail;
}
