/*
 * Keeps the global registry of class descriptions and walks the member lists that hang from them.
 * A description links itself in when it is initialised, and a successful lookup moves its hit to
 * the front, so even a search changes shared state and the order must not be relied on. The member
 * lists keep registration order and serve name lookup, per-member operations and casts to a base.
 * Shutdown frees what was allocated at run time, leaves static records in place and empties the
 * registry.
 */
#include "meta/MetaClassDescription.h"
#include "core/Ascii.h"

#include <cstring>

#include "core/EngineHeap.h"

namespace {

// Zero-initialised, so getters may link descriptions during static initialisation.
MetaClassDescription* sRegistryHead;

// The terminators are compared as well, so "foo" and "foobar" differ at the fourth character.
bool EqualsIgnoreCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (AsciiToLower(*a) != AsciiToLower(*b)) return false;
        if (!*a) return true;
    }
}

// Walks the registry for the first description whose key text matches; a hit moves
// to the head, a miss leaves the order alone.
template <class KeyOf>
MetaClassDescription* FindMovingToFront(const char* text, KeyOf keyOf) {
    MetaClassDescription* previous = nullptr;
    for (MetaClassDescription* d = sRegistryHead; d; previous = d, d = d->mpNextRegistered) {
        const char* key = keyOf(d);
        if (!key || !EqualsIgnoreCase(key, text)) continue;
        // No previous entry means the hit is already the head. Otherwise it is cut out and
        // relinked in front: A, B, C with a hit on C becomes C, A, B.
        if (previous) {
            previous->mpNextRegistered = d->mpNextRegistered;
            d->mpNextRegistered = sRegistryHead;
            sRegistryHead = d;
        }
        return d;
    }
    return nullptr;
}

}  // namespace

void (*MetaClassDescription::sVersionInfoDeleter)(SerializedVersionInfo*) = nullptr;

MetaMemberDescription::~MetaMemberDescription() {
    for (MetaEnumValue* value = mpEnumValues; value;) {
        MetaEnumValue* next = value->mpNext;
        // Values from a registration are static records and must not reach EngineFree. For
        // run-time ones the destructor is called by hand, because EngineFree alone would not
        // release mText.
        if (value->mFlags & kMetaEnumValueRuntimeCreated) {
            EngineFree(const_cast<char*>(value->mpName));
            value->~MetaEnumValue();
            EngineFree(value);
        }
        value = next;
    }
}

// As these are noexcept, a null from EngineAlloc makes the new expression yield null instead of
// constructing at address zero.
void* MetaMemberDescription::operator new(size_t size) noexcept { return EngineAlloc(size); }
void MetaMemberDescription::operator delete(void* p) noexcept { EngineFree(p); }
void* MetaClassDescription::operator new(size_t size) noexcept { return EngineAlloc(size); }
void MetaClassDescription::operator delete(void* p) noexcept { EngineFree(p); }

// Must not run on a description that is still linked: as the head it would become its own
// successor and registry walks would not end. The getter's mbInitialized check prevents that.
void MetaClassDescription::Initialize(const TypeInfo* type, uint32_t flags, int32_t size) {
    mbInitialized = 0;
    mpNextRegistered = sRegistryHead;
    mpVersionInfo = nullptr;
    for (MetaOperationEntry*& entry : mOperations) entry = nullptr;
    mpTypeName = type->name();
    mpTypeInfo = type;
    mpExtension = nullptr;
    mpDescription = nullptr;
    // After ShutdownAll a getter can run this again on the same static description. Its
    // registration appends the same static member records, which would link to themselves if the
    // old list were still here.
    mpFirstMember = nullptr;
    mFlags = flags;
    mClassSize = size;
    mbInitialized = 1;
    sRegistryHead = this;
}

MetaClassDescription* MetaClassDescription::FindByName(const char* name) {
    if (!name) return nullptr;
    return FindMovingToFront(name, [](MetaClassDescription* d) { return d->mpTypeName; });
}

MetaClassDescription* MetaClassDescription::FindByExtension(const char* extension) {
    // An empty text is refused because it would match a description whose extension is "".
    if (!extension || !*extension) return nullptr;
    return FindMovingToFront(extension, [](MetaClassDescription* d) { return d->mpExtension; });
}

// Searches this class's own list; a base appears there as one entry, and its members are not
// looked into.
MetaMemberDescription* MetaClassDescription::FindMember(const String& name) {
    for (MetaMemberDescription* m = mpFirstMember; m; m = m->mpNextMember) {
        const char* memberName = m->mpName ? m->mpName : "";
        size_t length = std::strlen(memberName);
        if (length == name.size() && std::memcmp(memberName, name.c_str(), length) == 0) return m;
    }
    return nullptr;
}

void MetaClassDescription::AppendMember(MetaMemberDescription* member) {
    if (!mpFirstMember) {
        mpFirstMember = member;
        return;
    }
    MetaMemberDescription* last = mpFirstMember;
    while (last->mpNextMember) last = last->mpNextMember;
    // The member is linked as it is, so its mpNextMember must already be null.
    last->mpNextMember = member;
}

void MetaClassDescription::ForEachMember(void* object, MetaClassDescription* classDescription,
                                         MetaMemberDescription*, int32_t id, MetaOperation fallback,
                                         void* userData) {
    // Results are ignored, so a failing member does not stop the rest. Bases are entries too and
    // get the operation at their own offset; the fallback may receive a null type.
    for (MetaMemberDescription* m = classDescription->mpFirstMember; m; m = m->mpNextMember) {
        void* address = static_cast<char*>(object) + m->mOffset;
        MetaClassDescription* type = m->GetTypeDescription();
        MetaOperationEntry* entry = type ? type->mOperations[id] : nullptr;
        if (entry && entry->mpOpFn)
            entry->mpOpFn(address, type, m, userData);
        else if (fallback)
            fallback(address, type, m, userData);
    }
}

void MetaClassDescription::ReleaseVersionInfo() {
    if (mpVersionInfo) {
        if (sVersionInfoDeleter) sVersionInfoDeleter(mpVersionInfo);
        mpVersionInfo = nullptr;
    }
    // Despite the name, run-time members go here as well. They are not unlinked, so the member
    // list must not be walked afterwards.
    for (MetaMemberDescription* m = mpFirstMember; m;) {
        MetaMemberDescription* next = m->mpNextMember;
        if (m->mFlags & MemberFlag_RuntimeCreated) delete m;
        m = next;
    }
}

void MetaClassDescription::ShutdownAll() {
    for (MetaClassDescription* d = sRegistryHead; d;) {
        d->mbInitialized = 0;
        // Read before the description can be deleted below.
        MetaClassDescription* next = d->mpNextRegistered;
        d->ReleaseVersionInfo();
        if (d->mFlags & ClassFlag_RuntimeCreated) {
            // A run-time description owns its name text, which must therefore come from the engine
            // heap; a static one borrows the name from its TypeInfo.
            EngineFree(const_cast<char*>(d->mpTypeName));
            delete d;
        }
        d = next;
    }
    sRegistryHead = nullptr;
}

MetaClassDescription* MetaClassDescription::GetFirstRegistered() { return sRegistryHead; }

void* MetaClassDescription::CastToBaseByMembers(MetaClassDescription* self, void* object,
                                                MetaClassDescription* wanted) {
    if (wanted == self) return object;
    for (MetaMemberDescription* m = self->mpFirstMember; m; m = m->mpNextMember) {
        if (!(m->mFlags & MemberFlag_BaseClass)) continue;
        MetaClassDescription* base = m->GetTypeDescription();
        if (!base) continue;
        // Depth first, adding offsets on the way: with B at 16 inside the object and A at 8 inside
        // B, a cast to A gives object + 24. The first path that reaches the wanted class wins.
        if (void* found = base->CastToBase(static_cast<char*>(object) + m->mOffset, wanted)) return found;
    }
    return nullptr;
}
