#pragma once
// Handles as reflected classes: every Handle<T>, HandleLock<T> and HandleBase has
// a class description whose operations store a handle as the name of the
// resource it refers to, print and parse it as that name, compare, checksum and
// convert it, and load the resource's dependants.
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpDefaults.h"
#include "resource/HandleBase.h"
#include "resource/PtrMeta.h"

template <> struct MetaTypeName<HandleBase> : MetaNamed<"class HandleBase"> {};
template <class T> struct MetaTypeName<Handle<T>> : MetaTemplateName<"class Handle", T> {};
template <class T> struct MetaTypeName<HandleLock<T>> : MetaTemplateName<"class HandleLock", T> {};
template <> struct MetaTypeName<Ptr<HandleObjectInfo>> : MetaTemplateName<"class Ptr", HandleObjectInfo> {};

// Operations shared by every handle type, and the untyped ones of HandleBase.
struct HandleMetaOps {
    static MetaOperationFn EmptyOp;
    static MetaOperationFn ObjectStateOp;
    static MetaOperationFn ToStringOp;
    static MetaOperationFn EquivalenceOp;
    static MetaOperationFn LoadDependantResourcesOp;
    // Runs the LoadDependantResources operation of HandleBase's description on a handle.
    static void LoadDependantResources(HandleBase& handle);
    // Untyped: the class comes from the name's extension; only registered records are written.
    static MetaOperationFn BaseSerializeOp;
    static MetaOperationFn BaseConvertFromOp;

    // The bodies of the per-type operations, given the class the handle binds with.
    static MetaOpResult SerializeAs(HandleBase& handle, MetaClassDescription* bindClass, void* userData);
    static void BindByName(HandleBase& handle, const String& name, MetaClassDescription* bindClass);
    static MetaOpResult ConvertFromAs(HandleBase& handle, MetaClassDescription* cls, MetaMemberDescription* member,
                                      void* userData, MetaClassDescription* bindClass);
    // A lock's operations: the lock moves with the binding. `lockedSource` is the
    // Handle<T> class a lock also converts from. A lock read from a stream binds with
    // its own class, as a handle does: a name of another class binds nothing.
    static MetaOpResult LockSerializeAs(HandleBase& lock, MetaClassDescription* bindClass, void* userData);
    static void LockBindByName(HandleBase& lock, const String& name, MetaClassDescription* bindClass);
    static MetaOpResult LockConvertFromAs(HandleBase& lock, MetaClassDescription* cls, MetaMemberDescription* member,
                                          void* userData, MetaClassDescription* bindClass,
                                          MetaClassDescription* lockedSource);
    // Moves `lock` to `record`: the old record gives back its lock, the new one takes one.
    static void LockRebind(HandleBase& lock, HandleObjectInfo* record);

    // Installs the shared operations on a handle or lock description.
    static void InstallShared(MetaClassDescription* description, bool isLock);
    // The member every Handle<T> lists: its record pointer.
    static void AppendRecordMember(MetaClassDescription* description, MetaMemberDescription* member);
};

// The typed operations of one T: they differ only in the class they bind with.
template <class T>
struct HandleTypedOps {
    static MetaOpResult SerializeOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        return HandleMetaOps::SerializeAs(*static_cast<HandleBase*>(object), GetMetaClassDescription<T>(), userData);
    }
    static MetaOpResult FromStringOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        HandleMetaOps::BindByName(*static_cast<HandleBase*>(object), *static_cast<String*>(userData),
                                  GetMetaClassDescription<T>());
        return eMetaOpSuccess;
    }
    static MetaOpResult ConvertFromOp(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                      void* userData) {
        return HandleMetaOps::ConvertFromAs(*static_cast<HandleBase*>(object), cls, member, userData,
                                            GetMetaClassDescription<T>());
    }
    static MetaOpResult LockSerializeOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        return HandleMetaOps::LockSerializeAs(*static_cast<HandleBase*>(object), GetMetaClassDescription<T>(),
                                              userData);
    }
    static MetaOpResult LockFromStringOp(void* object, MetaClassDescription*, MetaMemberDescription*,
                                         void* userData) {
        HandleMetaOps::LockBindByName(*static_cast<HandleBase*>(object), *static_cast<String*>(userData),
                                      GetMetaClassDescription<T>());
        return eMetaOpSuccess;
    }
    static MetaOpResult LockConvertFromOp(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                          void* userData) {
        return HandleMetaOps::LockConvertFromAs(*static_cast<HandleBase*>(object), cls, member, userData,
                                                GetMetaClassDescription<T>(), GetMetaClassDescription<Handle<T>>());
    }
};

template <class T> struct MetaRegister<Handle<T>> {
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<Handle<T>> r;
        r.Flags(ClassFlag_Handle | ClassFlag_Intrinsic);
        r.template Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &HandleTypedOps<T>::SerializeOp);
        r.template Operation<eMetaOpFromString>("\"MetaOp_FromStringID\"", &HandleTypedOps<T>::FromStringOp);
        r.template Operation<eMetaOpConvertFrom>("\"MetaOp_ConvertFrom\"", &HandleTypedOps<T>::ConvertFromOp);
        HandleMetaOps::InstallShared(r.Done(), false);
        static constinit MetaMemberDescription_Typed<Ptr<HandleObjectInfo>> sRecord;
        HandleMetaOps::AppendRecordMember(r.Done(), &sRecord);
        return r.Done();
    }
};

template <class T> struct MetaRegister<HandleLock<T>> {
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<HandleLock<T>> r;
        r.Flags(ClassFlag_Intrinsic);
        r.template Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &HandleTypedOps<T>::LockSerializeOp);
        r.template Operation<eMetaOpFromString>("\"MetaOp_FromStringID\"", &HandleTypedOps<T>::LockFromStringOp);
        r.template Operation<eMetaOpConvertFrom>("\"MetaOp_ConvertFrom\"", &HandleTypedOps<T>::LockConvertFromOp);
        HandleMetaOps::InstallShared(r.Done(), true);
        return r.Done();
    }
};

template <> struct MetaRegister<HandleBase> {
    static MetaClassDescription* RegisterMetaMembers();
};
