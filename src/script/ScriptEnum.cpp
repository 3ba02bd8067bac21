/*
 * Builds a reflected type at run time for a named set of strings. Define looks up the prefixed
 * name first; for a new one it allocates a description and a single String member, links the
 * values onto that member, then attaches it and installs the set's operations.
 */
#include "script/ScriptEnum.h"

#include "core/EngineHeap.h"
#include "meta/MetaOpIntrinsics.h"

#include <cstring>
#include <new>

namespace {

// Set beside run-time creation on a set's value member; nothing reads it.
constexpr uint32_t kValueMemberMark = 0x80;
constexpr uint32_t kSetClassFlags = ClassFlag_RuntimeCreated | ClassFlag_StringValue | ClassFlag_EnumKind |
                                    ClassFlag_Intrinsic;

// A heap copy of `text` that ShutdownAll (or the member's destructor) frees;
// null when the heap is exhausted.
char* HeapCopy(const String& text) {
    char* copy = static_cast<char*>(EngineAlloc(text.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text.c_str(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

}  // namespace

MetaClassDescription* ScriptEnum::RegisterMetaMembers() {
    MetaRegistrar<ScriptEnum> r;
    r.Member<&ScriptEnum::mCurValue>("mCurValue");
    return r.Done();
}

MetaClassDescription* ScriptEnum::Define(const String& name, const String* values, int count) {
    String className = String("ScriptEnum:") + name;
    if (MetaClassDescription* existing = MetaClassDescription::FindByName(className.c_str())) return existing;

    auto* description = new MetaClassDescription_Typed<ScriptEnum>();
    auto* member = new MetaMemberDescription_Typed<String>();
    char* typeName = HeapCopy(className);
    // Nothing is linked together yet, so when one allocation fails each piece is released on its
    // own and the caller gets null.
    if (!description || !member || !typeName) {
        delete description;
        delete member;
        EngineFree(typeName);
        return nullptr;
    }
    description->Initialize(TypeInfoOf<ScriptEnum>(), kSetClassFlags, int32_t(sizeof(String)));
    description->mpDescription = "ScriptEnum";
    description->mpExtension = "";
    // The description keeps a bare pointer, so it needs the heap copy: className is destroyed on
    // return.
    description->mpTypeName = typeName;
    description->mpVersionInfo = nullptr;

    member->mpName = "mCurValue";
    member->mpDeclaredType = TypeInfoOf<String>();
    // The String is the struct's only field, hence offset 0 and the size of one String given
    // above.
    member->mOffset = 0;
    member->mFlags = MemberFlag_RuntimeCreated | kValueMemberMark;
    member->mpOwner = description;
    // From the last to the first, each at the front: the list is in the given order.
    for (int i = count - 1; i >= 0; --i) {
        void* block = EngineAlloc(sizeof(MetaEnumValue));
        char* valueName = HeapCopy(values[i]);
        if (!block || !valueName) {
            EngineFree(block);
            EngineFree(valueName);
            // A value that cannot be allocated is left out; the others keep their numbers, so
            // {"a","b","c"} without "b" gives a=0, c=2.
            continue;
        }
        auto* value = ::new (block) MetaEnumValue(valueName, i);
        value->mFlags = kMetaEnumValueRuntimeCreated;
        value->mText = values[i];
        value->mpNext = member->mpEnumValues;
        member->mpEnumValues = value;
    }
    description->AppendMember(member);
    InstallScriptEnumOperations(description);
    return description;
}
