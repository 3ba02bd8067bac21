#pragma once
// The defaults that call sites name for the meta operations a class does not
// install, and the user-data records those operations exchange.
#include <cstdint>

#include "core/Set.h"
#include "meta/MetaClassDescription.h"

// Interpolate: the operation's object moves toward the target.
struct MetaInterpolateInfo {
    float mFraction;
    void* mpTarget;
};

// ObjectState: the running checksum; the trace flag only enables diagnostics.
struct MetaObjectStateInfo {
    uint32_t mChecksum;
    bool mbTrace;
};

// CollectTyped: the addresses of the objects of the wanted class.
struct MetaCollectTypedInfo {
    Set<void*> mFound;
    MetaClassDescription* mpWanted;
};

MetaOperationFn MetaOp_AddToCacheDefault;
MetaOperationFn MetaOp_AddToChoreAgentInstDefault;
MetaOperationFn MetaOp_CollectTypedDefault;
MetaOperationFn MetaOp_ConvertFromDefault;
MetaOperationFn MetaOp_CreateAnimMixerDefault;
MetaOperationFn MetaOp_CreateKeyFramedValueDefault;
MetaOperationFn MetaOp_EquivalenceDefault;
MetaOperationFn MetaOp_FromStringDefault;
// User data a float: the fade, in seconds, of a new chore block of the class's resources.
MetaOperationFn MetaOp_GetDefaultFadeTimeDefault;
MetaOperationFn MetaOp_GetLengthDefault;
MetaOperationFn MetaOp_InterpolateDefault;
MetaOperationFn MetaOp_LoadDependantResourcesDefault;
MetaOperationFn MetaOp_ObjectStateDefault;
MetaOperationFn MetaOp_ScriptLockDefault;
MetaOperationFn MetaOp_ScriptUnlockDefault;
MetaOperationFn MetaOp_SetObjectNameDefault;
MetaOperationFn MetaOp_ToStringDefault;
