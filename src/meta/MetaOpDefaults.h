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

MetaOpResult MetaOp_AddToCacheDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                      void* userData);
MetaOpResult MetaOp_AddToChoreDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                      void* userData);
MetaOpResult MetaOp_AddToChoreAgentInstDefault(void* object, MetaClassDescription* cls,
                                               MetaMemberDescription* member, void* userData);
MetaOpResult MetaOp_CollectTypedDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                        void* userData);
MetaOpResult MetaOp_ConvertFromDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                       void* userData);
MetaOpResult MetaOp_CreateAnimMixerDefault(void* object, MetaClassDescription* cls,
                                           MetaMemberDescription* member, void* userData);
MetaOpResult MetaOp_CreateKeyFramedValueDefault(void* object, MetaClassDescription* cls,
                                                MetaMemberDescription* member, void* userData);
MetaOpResult MetaOp_EquivalenceDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                       void* userData);
MetaOpResult MetaOp_FromStringDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                      void* userData);
MetaOpResult MetaOp_GetLengthDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                     void* userData);
MetaOpResult MetaOp_InterpolateDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                       void* userData);
MetaOpResult MetaOp_LoadDependantResourcesDefault(void* object, MetaClassDescription* cls,
                                                  MetaMemberDescription* member, void* userData);
MetaOpResult MetaOp_ObjectStateDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                       void* userData);
MetaOpResult MetaOp_ScriptLockDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                      void* userData);
MetaOpResult MetaOp_ScriptUnlockDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                        void* userData);
MetaOpResult MetaOp_SetObjectNameDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                         void* userData);
MetaOpResult MetaOp_ToStringDefault(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                    void* userData);
