#pragma once
// Meta operations: everything generic done to a described object is a plain
// function looked up by id in the object's class description, with a default
// named by the call site when the class installs none.
#include <cstdint>

class MetaClassDescription;
class MetaMemberDescription;

// Indexes of MetaClassDescription::mOperations.
enum MetaOpId : int32_t {
    eMetaOpAddToCache = 0,
    eMetaOpAddToChore = 2,
    eMetaOpAddToChoreAgentInst = 3,
    eMetaOpAddToPanel = 4,
    eMetaOpConvertFrom = 6,
    eMetaOpCreateAnimMixer = 7,
    eMetaOpCreateKeyFramedValue = 8,
    eMetaOpEquivalence = 9,
    eMetaOpFromString = 10,
    eMetaOpGetLength = 11,
    eMetaOpInterpolate = 12,
    eMetaOpLoadDependantResources = 13,
    eMetaOpMouseWheel = 14,
    eMetaOpObjectState = 15,
    eMetaOpOpenEditor = 16,
    eMetaOpPrepareToArchive = 17,
    eMetaOpScriptLock = 18,
    eMetaOpScriptUnlock = 19,
    eMetaOpSerialize = 20,
    eMetaOpSerializedVersionInfo = 21,
    eMetaOpSetObjectName = 22,
    eMetaOpToString = 23,
    eMetaOpGetObjectName = 24,
    eMetaOpLoad = 25,
    eMetaOpResourceUnlock = 26,
    eMetaOpResourceLock = 27,
    eMetaOpCollectTyped = 28,
    eMetaOpWriteback = 29,
    eMetaOpGetDefaultFadeTime = 30,
};

constexpr int kMetaOpCount = 32;

// No caller reads the result; operations answer through their user data.
enum MetaOpResult : int32_t {
    eMetaOpFail = 0,
    eMetaOpSuccess = 1,
};

// (object, its class description, the member it was reached through or null, user data).
// An integer passed in place of the user-data pointer travels as intptr_t.
using MetaOperationFn = MetaOpResult(void* object, MetaClassDescription* classDescription,
                                      MetaMemberDescription* memberDescription, void* userData);
using MetaOperation = MetaOperationFn*;
// Operations are declared through the function type: `MetaOperationFn MetaOp_ToStringDefault;`.

// User data of ConvertFrom; the operation's object is the destination.
struct MetaConvertFromInfo {
    void* mpFromObject;
    MetaClassDescription* mpFromObjDescription;
};

// User data of Equivalence: the operation writes the result; mpOther is the object
// compared with.
struct MetaEquivalenceInfo {
    bool mbEqual;
    void* mpOther;
};

// A static record owned by whoever installs it. The name is for people only.
struct MetaOperationEntry {
    int32_t mId;
    const char* mpName;
    MetaOperation mpOpFn;
};
