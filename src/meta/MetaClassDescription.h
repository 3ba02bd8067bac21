#pragma once
// Run-time descriptions of reflected classes and their members, and the global
// registry of class descriptions. A description's address is the identity of its
// type; every description of a type built at compile time is reached through
// MetaClassDescription_Typed<T>::GetMetaClassDescription (MetaClassDescription_Typed.h).
#include <cstddef>
#include <cstdint>

#include "core/String.h"
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

class SerializedVersionInfo;

enum MetaClassFlags : uint32_t {
    ClassFlag_NotSerialized = 0x1,
    ClassFlag_NotBlocked = 0x2,
    ClassFlag_Intrinsic = 0x4,  // kind marker; nothing consults it
    ClassFlag_EnumKind = 0x8,   // kind marker; nothing consults it
    ClassFlag_Hidden = 0x20,
    ClassFlag_Container = 0x100,
    ClassFlag_StringValue = 0x200,
    ClassFlag_RuntimeCreated = 0x400,
    ClassFlag_ScriptCollected = 0x800,
    ClassFlag_NoObjectState = 0x2000,
    ClassFlag_EnumWrapper = 0x8000,  // an EnumBase wrapper: int animation values drive it
    ClassFlag_Handle = 0x20000,
};

enum MetaMemberFlags : uint32_t {
    MemberFlag_NotSerialized = 0x1,
    MemberFlag_NotBlocked = 0x2,
    MemberFlag_BaseClass = 0x10,
    MemberFlag_Hidden = 0x20,
    MemberFlag_EnumValues = 0x40,
    MemberFlag_RuntimeCreated = 0x400,
    MemberFlag_NoObjectState = 0x2000,
    MemberFlag_FlagValues = 0x40000,
};

// Flag of a MetaEnumValue allocated at run time (its name text included).
constexpr uint32_t kMetaEnumValueRuntimeCreated = 0x400;

// One named value of an enumeration member.
struct MetaEnumValue {
    const char* mpName = nullptr;
    uint32_t mFlags = 0;
    int32_t mValue = 0;
    String mText;
    MetaEnumValue* mpNext = nullptr;

    constexpr MetaEnumValue() = default;
    constexpr MetaEnumValue(const char* name, int32_t value) : mpName(name), mValue(value) {}
};

// One named bit of a bit-set member.
struct MetaFlagValue {
    const char* mpName = nullptr;
    uint32_t mMask = 0;
    MetaFlagValue* mpNext = nullptr;

    constexpr MetaFlagValue() = default;
    constexpr MetaFlagValue(const char* name, uint32_t mask) : mpName(name), mMask(mask) {}
};

class MetaMemberDescription {
public:
    const char* mpName = nullptr;
    const TypeInfo* mpDeclaredType = TypeInfoOf<TypeInfo::Nil>();
    int32_t mOffset = 0;
    uint32_t mFlags = 0;
    MetaClassDescription* mpOwner = nullptr;
    MetaMemberDescription* mpNextMember = nullptr;
    MetaEnumValue* mpEnumValues = nullptr;
    MetaFlagValue* mpFlagValues = nullptr;
    const char* mpLabel = nullptr;
    const char* mpMinText = nullptr;
    const char* mpMaxText = nullptr;
    MetaClassDescription* mpMemberTypeDescription = nullptr;

    constexpr MetaMemberDescription() = default;
    // Frees the enumeration values that were allocated at run time.
    virtual ~MetaMemberDescription();
    virtual MetaClassDescription* GetMemberTypeDescription() { return nullptr; }

    // The member's type description through the cache every reader uses.
    MetaClassDescription* GetTypeDescription() {
        if (!mpMemberTypeDescription) mpMemberTypeDescription = GetMemberTypeDescription();
        return mpMemberTypeDescription;
    }

    // Run-time members live on the engine heap; `delete` is the deleting destructor.
    static void* operator new(size_t size) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept;
    static void operator delete(void*, void*) noexcept {}
};

class MetaClassDescription {
public:
    uint8_t mbInitialized = 0;
    const char* mpExtension = nullptr;
    const char* mpDescription = nullptr;
    const char* mpTypeName = nullptr;
    const TypeInfo* mpTypeInfo = TypeInfoOf<TypeInfo::Nil>();
    uint32_t mFlags = 0;
    int32_t mClassSize = 0;
    MetaOperationEntry* mOperations[kMetaOpCount] = {};
    MetaMemberDescription* mpFirstMember = nullptr;
    SerializedVersionInfo* mpVersionInfo = nullptr;
    MetaClassDescription* mpNextRegistered = nullptr;
    // The class's file form holds nothing (its Serialize writes and reads no
    // byte), so a file that lists no class is still one of its objects.
    bool mbEmptyFileForm = false;

    constexpr MetaClassDescription() = default;
    MetaClassDescription(const MetaClassDescription&) = delete;
    MetaClassDescription& operator=(const MetaClassDescription&) = delete;

    // Releases nothing and leaves the registry alone.
    virtual ~MetaClassDescription() = default;
    // The typed object operations, given per type by MetaClassDescription_Typed<T>.
    virtual void Destroy(void* object) = 0;
    virtual void* CastToBase(void* object, MetaClassDescription* wanted) = 0;
    virtual void GetDynamicType(void** object, MetaClassDescription** classDescription) = 0;
    virtual void* New() = 0;
    virtual void Construct(void* memory) = 0;
    virtual void CopyConstruct(void* memory, void* source) = 0;
    virtual void Delete(void* object) = 0;

    // Run-time descriptions live on the engine heap; `delete` is the deleting destructor.
    static void* operator new(size_t size) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept;
    static void operator delete(void*, void*) noexcept {}

    // Fills the description and links it at the head of the registry.
    void Initialize(const TypeInfo* type, uint32_t flags, int32_t size);

    // Case-insensitive lookups in the registry; a hit moves to the head.
    static MetaClassDescription* FindByName(const char* name);
    static MetaClassDescription* FindByExtension(const char* extension);
    // Exact (same length, same bytes); a member without a name counts as "".
    MetaMemberDescription* FindMember(const String& name);

    void InstallOperation(MetaOperationEntry* entry) {
        mOperations[entry->mId] = entry;
        ++sOperationGeneration;
    }
    // Moves with every installation: what is derived from installed operations is
    // still good while it stands where it stood.
    static inline uint32_t sOperationGeneration = 0;

    // Appends at the tail: member order is registration order.
    void AppendMember(MetaMemberDescription* member);

    // Applies operation `id` to every member of `object` (flat; the member argument is unused).
    static void ForEachMember(void* object, MetaClassDescription* classDescription,
                              MetaMemberDescription* member, int32_t id, MetaOperation fallback,
                              void* userData);

    // The class's version information, built on first use and kept (operation 21).
    SerializedVersionInfo* GetSerializedVersionInfo();
    void ReleaseVersionInfo();
    // Empties the registry and frees the run-time descriptions.
    static void ShutdownAll();

    // The most recently linked description.
    static MetaClassDescription* GetFirstRegistered();

    // Destroys a SerializedVersionInfo; set by the code that builds them.
    static void (*sVersionInfoDeleter)(SerializedVersionInfo*);

protected:
    // The CastToBase walk shared by every typed description.
    static void* CastToBaseByMembers(MetaClassDescription* self, void* object, MetaClassDescription* wanted);
};

// The dispatch rule of every call site: the class's own entry when it has one with a
// function, else the call site's default (none: nothing happens).
inline MetaOpResult PerformMetaOperation(void* object, MetaClassDescription* classDescription,
                                         MetaMemberDescription* memberDescription, int32_t id,
                                         MetaOperation defaultOperation, void* userData) {
    MetaOperationEntry* entry = classDescription->mOperations[id];
    if (entry && entry->mpOpFn) return entry->mpOpFn(object, classDescription, memberDescription, userData);
    if (defaultOperation) return defaultOperation(object, classDescription, memberDescription, userData);
    return eMetaOpFail;
}
