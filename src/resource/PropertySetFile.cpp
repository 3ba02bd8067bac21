// The ".prop" file form of a property set and the operations on whole sets.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/EngineHeap.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/PropertySet.h"

namespace {

// Sets nested in a file (runtime sets, values that are sets) each go one
// level deeper; a hostile file could nest them until the stack runs out.
constexpr int kMaxNesting = 32;
int gNesting = 0;
// The stream of the set being read or written, innermost.
const MetaStream* gStream = nullptr;

MetaClassDescription* SetClass() { return GetMetaClassDescription<PropertySet>(); }

bool SameType(MetaClassDescription* a, MetaClassDescription* b) {
    return a && b && a->mpTypeInfo == b->mpTypeInfo;
}

const char* TypeName(MetaClassDescription* type) { return type->mpTypeName ? type->mpTypeName : ""; }

// One value of `type` read from the stream into a fresh object; null when the
// stream failed (or the type has no size). The caller frees it with FreeValue.
void* ReadValue(MetaClassDescription* type, MetaStream& stream) {
    if (type->mClassSize <= 0) return nullptr;
    void* value = EngineAlloc(size_t(type->mClassSize));
    if (!value) return nullptr;
    std::memset(value, 0, size_t(type->mClassSize));
    type->Construct(value);
    PerformSerialize(value, type, stream);
    return value;
}

// The record a load is reading `stream` into: the innermost load, when it opened
// this file.
HandleObjectInfo* LoadingRecordOf(const MetaStream& stream) {
    String file;
    HandleObjectInfo* record = HandleObjectInfo::GetLoading(&file);
    if (!record || record->mpObject) return nullptr;
    String ours = stream.GetFileName(), theirs = file.GetFileName();
    return ours.ToLower() == theirs.ToLower() ? record : nullptr;
}

void FreeValue(void* value, MetaClassDescription* type) {
    if (!value) return;
    type->Destroy(value);
    EngineFree(value);
}

} // namespace

String PropertySet::GetDiagnosticName() const {
    if (OwnInfo() && OwnInfo()->GetName().size()) return OwnInfo()->GetName();
    return String("[no property set name]");
}

MetaOpResult PropertySet::SerializeOp(void* object, MetaClassDescription* classDescription,
                                      MetaMemberDescription* memberDescription, void* userData) {
    auto* set = static_cast<PropertySet*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    if (set->PropertyFlags() & eNotSerialized) {
        ConsoleReportf(0, nullptr, "Property set \"%s\" is not serialised", set->GetDiagnosticName().c_str());
        return eMetaOpSuccess;
    }
    if (gNesting >= kMaxNesting) {
        stream.SetFailed("property sets nested too deep");
        return eMetaOpFail;
    }
    ++gNesting;
    // The first set read from a stream that a load opened is the loaded object.
    const MetaStream* outerStream = gStream;
    gStream = &stream;
    HandleObjectInfo* ownRecord = nullptr;
    if (outerStream != &stream && !stream.IsWriting()) ownRecord = LoadingRecordOf(stream);
    const int parentsBefore = int(set->mParentList.size());
    MetaOp_SerializeDefault(set, classDescription, memberDescription, &stream);
    if (!stream.IsWriting()) set->mPropertyFlags.mFlags = FlagsReadFromFile(set->PropertyFlags());
    stream.BeginBlock();
    if (stream.IsWriting())
        set->WriteKeys(stream);
    else if (!stream.HasFailed())
        set->ReadKeys(stream, parentsBefore, ownRecord);
    stream.EndBlock();
    gStream = outerStream;
    --gNesting;
    return stream.HasFailed() ? eMetaOpFail : eMetaOpSuccess;
}

bool PropertySet::WriteFile(const String& path, bool playersFile) {
    MetaStream stream;
    if (!(playersFile ? stream.OpenPlayersFile(path) : stream.Open(path, MetaStream::eMode_Write))) return false;
    PerformSerialize(this, GetMetaClassDescription<PropertySet>(), stream);
    const bool failed = stream.HasFailed();
    return stream.Close() && !failed;
}

void PropertySet::WriteKeys(MetaStream& stream) {
    // Groups follow their type names, and keys their names inside a group, so
    // the same set always writes the same bytes. Keys without a value have
    // nothing to write.
    std::vector<KeyInfo*> records;
    for (const auto& entry : mKeyMap)
        if (entry.second->mValue.mpType && entry.second->mValue.mpValue) records.push_back(entry.second);
    std::stable_sort(records.begin(), records.end(), [](const KeyInfo* a, const KeyInfo* b) {
        int order = std::strcmp(TypeName(a->mValue.mpType), TypeName(b->mValue.mpType));
        if (order) return order < 0;
        // Distinct types of one name stay apart, each its own group.
        return std::less<const void*>()(a->mValue.mpType, b->mValue.mpType);
    });
    uint32_t groups = 0;
    for (size_t i = 0; i < records.size(); ++i)
        if (i == 0 || records[i]->mValue.mpType != records[i - 1]->mValue.mpType) ++groups;
    stream.WriteU32(groups);
    for (size_t i = 0; i < records.size();) {
        MetaClassDescription* type = records[i]->mValue.mpType;
        size_t end = i;
        while (end < records.size() && records[end]->mValue.mpType == type) ++end;
        String typeName(TypeName(type));
        stream.SerializeString(typeName);
        stream.WriteU32(uint32_t(end - i));
        for (; i < end; ++i) {
            String name = records[i]->mKeyName;
            stream.SerializeString(name);
            PerformSerialize(records[i]->mValue.mpValue, type, stream);
        }
    }
    if (PropertyFlags() & eHasRuntimeSet) {
        CreateRuntimeSet();
        PerformSerialize(RuntimeSet(), SetClass(), stream);
    }
}

void PropertySet::ReadKeys(MetaStream& stream, int firstNewParent, HandleObjectInfo* ownRecord) {
    // A parent that is this set, or inherits from it, would make each set of the
    // cycle hold the next for ever: it is dropped, as AddParent refuses it.
    if (!ownRecord) ownRecord = OwnInfo();
    int index = 0;
    for (auto it = mParentList.begin(); it != mParentList.end();) {
        if (index++ < firstNewParent) {
            ++it;
            continue;
        }
        PropertySet* parent = LeadsTo(*it, this, ownRecord) ? this : Resolve(*it);
        if (parent == this || (parent && parent->HasAncestor(this, ownRecord))) {
            ConsoleReportf(0, nullptr, "Property set \"%s\": parent \"%s\" leads back to it; dropped",
                           stream.GetFileName().c_str(), it->GetObjectName().c_str());
            it = mParentList.erase(it);
            continue;
        }
        if (parent) parent->AddChild(this);
        ++it;
    }
    int32_t groups = int32_t(stream.ReadU32());
    while (groups > 0 && !stream.HasFailed()) {
        --groups;
        String typeName;
        stream.SerializeString(typeName);
        uint32_t count = stream.ReadU32();
        // Each key holds at least its name's length.
        if (!stream.CheckCount(count, 4)) return;
        MetaClassDescription* type = MetaClassDescription::FindByName(typeName.c_str());
        if (!type || type->mClassSize <= 0) {
            // Values carry no length: nothing after this group can be found, so
            // the rest of this set's keys are passed over.
            ConsoleReportf(0, nullptr, "Property set \"%s\": unknown key type \"%s\"", GetDiagnosticName().c_str(),
                           typeName.c_str());
            stream.SkipBlock();
            return;
        }
        for (uint32_t k = 0; k < count && !stream.HasFailed(); ++k) {
            String name;
            stream.SerializeString(name);
            // A copy of a set is empty, so a set held under a key is read into
            // the key's own set (made when the key has none).
            if (SameType(type, SetClass())) {
                KeyInfo* record = GetKeyInfo(name, true, false);
                if (!record->mValue.mpValue) record->SetValue(nullptr, type);
                if (SameType(record->mValue.mpType, type) && record->mValue.mpValue) {
                    PerformSerialize(record->mValue.mpValue, record->mValue.mpType, stream);
                    continue;
                }
            }
            void* value = ReadValue(type, stream);
            // A key that already holds another type takes the value converted
            // into its own type, or keeps its value when that cannot be done.
            if (value && !stream.HasFailed()) GetKeyInfo(name, true, false)->SetValue(value, type);
            FreeValue(value, type);
        }
    }
    if (!stream.HasFailed() && (PropertyFlags() & eHasRuntimeSet)) {
        CreateRuntimeSet();
        PerformSerialize(RuntimeSet(), SetClass(), stream);
    }
}

void PropertySet::ImportKeyValues(PropertySet& source, bool searchParents, bool importParents,
                                  const Handle<PropertySet>& keysFrom) {
    PropertySet* filter = Resolve(keysFrom);
    Set<String> names;
    source.GetKeyNames(names, searchParents);
    for (const String& name : names) {
        KeyInfo* from = source.GetKeyInfo(name, false, true);
        if (!from || !from->mValue.mpType || !from->mValue.mpValue) continue;
        if (filter && !filter->ExistKey(name, true)) continue;
        GetKeyInfo(name, true, false)->SetValue(from->mValue.mpValue, from->mValue.mpType);
    }
    if (!importParents) return;
    Set<Handle<PropertySet>> parents;
    source.GetParents(parents, searchParents);
    for (const Handle<PropertySet>& parent : parents) {
        if (filter && !(parent == keysFrom)) continue;
        if (!HasParent(parent, true)) AddParent(parent);
    }
}

void PropertySet::MakeKeyLocal(const String& key) {
    if (FindLocal(key)) return;
    KeyInfo* inherited = GetKeyInfo(key, false, true);
    if (!inherited) return;
    KeyInfo* local = GetKeyInfo(key, true, false);
    if (inherited->mValue.mpType && inherited->mValue.mpValue) {
        local->SetValue(inherited->mValue.mpValue, inherited->mValue.mpType);
        local->mKeyFlags &= ~uint32_t(KeyInfo::eModified);
    }
    SetModified(eValuesChanged | eKeysChanged);
}

void PropertySet::RemoveKeysEqualToParents() {
    std::vector<String> names;
    for (const auto& entry : mKeyMap) names.push_back(entry.first);
    for (const String& name : names) {
        KeyInfo* local = FindLocal(name);
        if (!local || (local->mKeyFlags & KeyInfo::eKept) || !local->mValue.mpValue) continue;
        bool equal = false;
        WalkParents([&](const Handle<PropertySet>&, PropertySet* parent) {
            KeyInfo* theirs = parent->GetKeyInfo(name, false, true);
            // Only values of one type can be compared.
            if (!theirs || !theirs->mValue.mpValue || !SameType(theirs->mValue.mpType, local->mValue.mpType))
                return false;
            MetaEquivalenceInfo info{false, theirs->mValue.mpValue};
            PerformMetaOperation(local->mValue.mpValue, local->mValue.mpType, nullptr, eMetaOpEquivalence,
                                 MetaOp_EquivalenceDefault, &info);
            return equal = info.mbEqual;
        });
        if (equal) RemoveKey(name);
    }
}

bool PropertySet::Validate(PropertySet& reference) {
    bool complete = true;
    for (const auto& entry : reference.mKeyMap) {
        if (ExistKey(entry.first, true)) continue;
        ConsoleReportf(0, nullptr, "Property set \"%s\" is missing the key \"%s\"", GetDiagnosticName().c_str(),
                       entry.first.c_str());
        complete = false;
    }
    return complete;
}
