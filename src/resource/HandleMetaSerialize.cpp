// Handles in streams: a handle is stored as the name of its resource only.
#include "meta/MetaStream.h"
#include "resource/HandleMeta.h"
#include "resource/ObjCache.h"

MetaOpResult HandleMetaOps::SerializeAs(HandleBase& handle, MetaClassDescription* bindClass, void* userData) {
    auto& stream = *static_cast<MetaStream*>(userData);
    if (stream.IsWriting()) {
        String name = handle.GetObjectName();
        stream.SerializeString(name);
        return eMetaOpSuccess;
    }
    String name;
    stream.SerializeString(name);
    if (stream.HasFailed()) return eMetaOpFail;
    // The class is the declared one, whatever the name's extension says.
    if (!name.empty()) handle.SetFromName(name, bindClass);
    return eMetaOpSuccess;
}

MetaOpResult HandleMetaOps::BaseSerializeOp(void* object, MetaClassDescription*, MetaMemberDescription*,
                                            void* userData) {
    HandleBase& handle = *static_cast<HandleBase*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    if (stream.IsWriting()) {
        // Reading binds through the cache, which would not find an unregistered record.
        String name = handle.IsCached() ? handle.GetObjectName() : String();
        stream.SerializeString(name);
        return eMetaOpSuccess;
    }
    String name;
    stream.SerializeString(name);
    if (stream.HasFailed()) return eMetaOpFail;
    if (!name.empty() && gpObjCache)
        handle = gpObjCache->GetOrCreate(name, MetaClassDescription::FindByExtension(name.GetExtension().c_str()));
    return eMetaOpSuccess;
}

MetaOpResult HandleMetaOps::LockSerializeAs(HandleBase& lock, MetaClassDescription* bindClass, void* userData) {
    auto& stream = *static_cast<MetaStream*>(userData);
    if (stream.IsWriting()) {
        // Reading binds through the cache, which would not find an unregistered record.
        String name = lock.IsCached() ? lock.GetObjectName() : String();
        stream.SerializeString(name);
        return eMetaOpSuccess;
    }
    HandleBase old(lock);
    MetaOpResult result = SerializeAs(lock, bindClass, userData);
    if (lock.mpHandleObjectInfo != old.mpHandleObjectInfo) {
        // The lock moves with the binding; the same name read again keeps the one lock.
        if (old.mpHandleObjectInfo) old.mpHandleObjectInfo->ModifyLockCount(-1);
        if (lock.mpHandleObjectInfo) lock.mpHandleObjectInfo->ModifyLockCount(+1);
    }
    return result;
}
