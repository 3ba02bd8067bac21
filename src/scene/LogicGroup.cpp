/*
 * Evaluates and applies rules stored as a tree of groups, where an item is a property set whose
 * keys are compared with, or written to, a target set. LogicGroup::Test and PerformActions pass
 * one logic handle down the tree and leave the work on keys to LogicItem; in both, a group with
 * items ignores its nested groups. BindProperties makes the logic set the parent of the game-logic
 * item, and UnbindProperties takes it away. Reading and writing go through SerializeOp, which
 * bounds the depth of the tree.
 */
#include "scene/LogicGroup.h"

#include "core/Console.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "scene/Agent.h"

const char* const kGameLogicItemName = "Game Logic";

namespace {

bool SameType(MetaClassDescription* a, MetaClassDescription* b) {
    // Compares the type info rather than the description pointers; a missing description matches
    // nothing, not even another missing one.
    return a && b && a->mpTypeInfo == b->mpTypeInfo;
}

// Whether two values of one type are equal by that type's Equivalence; values
// of different types are never equal.
bool ValuesEqual(const KeyValueHolder& object, const KeyValueHolder& other) {
    if (!object.mpValue || !other.mpValue || !SameType(object.mpType, other.mpType)) return false;
    // Starts as unequal, so an operation that writes no answer counts as a difference.
    MetaEquivalenceInfo info{false, other.mpValue};
    PerformMetaOperation(object.mpValue, object.mpType, nullptr, eMetaOpEquivalence, MetaOp_EquivalenceDefault,
                         &info);
    return info.mbEqual;
}

// Whether a walk combining results by `op` stops after `result`.
bool StopsAfter(int32_t op, bool result) {
    return (op == LogicGroup::eAny && result) || (op == LogicGroup::eAll && !result);
}

const Handle<PropertySet>& EmptySet() {
    static const Handle<PropertySet> empty;
    return empty;
}

// Binding runs for every rule made or read; the key is built once.
const String& GameLogicKey() {
    static const String key(kGameLogicItemName);
    return key;
}

// What a group is named until a file names it; every rule makes two groups,
// so the text is built once and copied.
const String& InitialName() {
    static const String name("0");
    return name;
}

} // namespace

// ---- LogicItem ----

LogicGroup::LogicItem::LogicItem() {
    mPropertyFlags.mFlags = int(uint32_t(mPropertyFlags.mFlags) | eLogicItem);
}

// Delegating sets the eLogicItem flag before the contents are copied in.
LogicGroup::LogicItem::LogicItem(const LogicItem& other) : LogicItem() { *this = other; }

LogicGroup::LogicItem& LogicGroup::LogicItem::operator=(const LogicItem& other) {
    if (this == &other) return *this;
    ImportKeyValues(const_cast<LogicItem&>(other), false, true, EmptySet());
    mName = other.mName;
    mKeyNegateList = other.mKeyNegateList;
    return *this;
}

PropertySet* LogicGroup::LogicItem::ResolveTarget(const Handle<PropertySet>& logic) const {
    if (mName == kGameLogicItemName) return PropertySet::Resolve(logic);
    Ptr<Agent> agent = FindAgent(mName);
    return agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
}

bool LogicGroup::LogicItem::IsNegated(const String& key) const {
    // A key missing from the list counts as not negated.
    const bool* negated = mKeyNegateList.Find(key);
    return negated && *negated;
}

// The last comparison is the answer: under eAll the loop goes on only while results are true,
// under eAny only while they are false. Results of true, false, true therefore give false under
// eAll at the second key, and true under eAny at the first. An item without keys, or whose target
// does not resolve, gives false.
bool LogicGroup::LogicItem::Test(const Handle<PropertySet>& logic, int32_t op) {
    bool result = false;
    Set<String> keys;
    GetKeyNames(keys, false);
    for (const String& key : keys) {
        PropertySet* target = ResolveTarget(logic);
        if (!target) continue;
        KeyInfo* theirs = target->GetKeyInfo(key, false, true);
        // A key the target lacks fails the whole item at once, even when that key is negated.
        if (!theirs) return false;
        KeyInfo* mine = GetKeyInfo(key, false, true);
        const bool equal = mine && ValuesEqual(mine->mValue, theirs->mValue);
        result = IsNegated(key) ? !equal : equal;
        if (StopsAfter(op, result)) break;
    }
    return result;
}

// Unlike Test, this goes on through all the keys. The result is true once at least one SetValue
// has succeeded.
bool LogicGroup::LogicItem::PerformActions(const Handle<PropertySet>& logic) {
    bool changed = false;
    Set<String> keys;
    GetKeyNames(keys, false);
    for (const String& key : keys) {
        PropertySet* target = ResolveTarget(logic);
        if (!target) continue;
        KeyInfo* theirs = target->GetKeyInfo(key, false, true);
        if (!theirs) {
            ConsoleReportf(0, nullptr, "Logic item: \"%s\" has no key \"%s\"", target->GetDiagnosticName().c_str(),
                           key.c_str());
            continue;
        }
        KeyInfo* mine = GetKeyInfo(key, false, false);
        // A value that is equal already is not written and does not count as a change.
        if (!mine || !mine->mValue.mpValue || ValuesEqual(theirs->mValue, mine->mValue)) continue;
        // An inherited key is written locally, starting from the inherited value
        // and type, so a value of another type is converted as any write is.
        if (!target->ExistKey(key, false)) target->MakeKeyLocal(key);
        // Looked up again because theirs may be the entry of a parent set, and writing there would
        // change the value for other sets that inherit it.
        KeyInfo* local = target->GetKeyInfo(key, false, false);
        if (local && local->SetValue(mine->mValue.mpValue, mine->mValue.mpType)) changed = true;
    }
    return changed;
}

void LogicGroup::LogicItem::BindProperties(const Handle<PropertySet>& logic) {
    // Dropping the old parents first keeps repeated binding from stacking up sets.
    ClearParents();
    AddParent(logic);
}

MetaClassDescription* LogicGroup::LogicItem::RegisterMetaMembers() {
    MetaRegistrar<LogicItem> r;
    r.Base<PropertySet>("Baseclass_PropertySet");
    r.Member<&LogicItem::mName>("mName");
    r.Member<&LogicItem::mKeyNegateList>("mKeyNegateList");
    return r.Done();
}

// ---- LogicGroup ----

// The members start as Clear leaves them.
LogicGroup::LogicGroup() : mName(InitialName()) {}

LogicGroup::LogicGroup(int32_t op, int32_t type)
    : mOperator(op), mGroupOperator(op), mType(type), mName(InitialName()) {}

// Only the group tested directly passes for being empty: an empty group nested beside a filled one
// goes through Evaluate and yields false. Without a logic set even an empty group fails.
bool LogicGroup::Test(const Handle<PropertySet>& logic) {
    if (!PropertySet::Resolve(logic)) return false;
    if (IsEmpty()) return true;
    return Evaluate(logic);
}

bool LogicGroup::Evaluate(const Handle<PropertySet>& logic) {
    bool result = false;
    if (!mItems.empty()) {
        for (auto& [key, item] : mItems) {
            // mOperator joins the keys inside an item as well as the items themselves;
            // mGroupOperator joins only nested groups.
            result = item.Test(logic, mOperator);
            if (StopsAfter(mOperator, result)) break;
        }
        return result;
    }
    for (int i = 0; i < mLogicGroups.GetSize(); ++i) {
        result = mLogicGroups[i].Evaluate(logic);
        if (StopsAfter(mGroupOperator, result)) break;
    }
    return result;
}

bool LogicGroup::PerformActions(const Handle<PropertySet>& logic) {
    bool changed = false;
    if (!mItems.empty()) {
        // There is no early stop: the remaining items must act even after one has reported a
        // change.
        for (auto& [key, item] : mItems)
            if (item.PerformActions(logic)) changed = true;
        return changed;
    }
    for (int i = 0; i < mLogicGroups.GetSize(); ++i)
        if (mLogicGroups[i].PerformActions(logic)) changed = true;
    return changed;
}

// An item counts even when it holds no keys, so GetItem with create set makes a group non-empty.
bool LogicGroup::IsEmpty() const {
    if (!mItems.empty()) return false;
    for (int i = 0; i < mLogicGroups.GetSize(); ++i)
        if (!mLogicGroups[i].IsEmpty()) return false;
    return true;
}

void LogicGroup::Clear() {
    mOperator = eAll;
    mGroupOperator = eAll;
    mType = eConditions;
    mItems.clear();
    mLogicGroups.Clear();
}

LogicGroup::LogicItem* LogicGroup::GetItem(const String& key, bool create) {
    const String name = key.empty() ? String(kGameLogicItemName) : key;
    if (LogicItem* item = mItems.Find(name)) return item;
    if (!create) return nullptr;
    // The item lives inside mItems, so the pointer must not be used after Clear.
    return &mItems.try_emplace(name).first->second;
}

void LogicGroup::BindProperties(const Handle<PropertySet>& logic) {
    // Once the item is found the walk ends, and groups nested below this one are left unbound.
    if (LogicItem* item = mItems.empty() ? nullptr : mItems.Find(GameLogicKey())) {
        item->BindProperties(logic);
        return;
    }
    for (int i = 0; i < mLogicGroups.GetSize(); ++i) mLogicGroups[i].BindProperties(logic);
}

// Takes the same path as BindProperties, so it reaches the items bound there as long as the tree
// has not changed in between.
void LogicGroup::UnbindProperties() {
    if (LogicItem* item = mItems.empty() ? nullptr : mItems.Find(GameLogicKey())) {
        item->ClearParents();
        return;
    }
    for (int i = 0; i < mLogicGroups.GetSize(); ++i) mLogicGroups[i].UnbindProperties();
}

MetaOpResult LogicGroup::SerializeOp(void* object, MetaClassDescription* classDescription,
                                     MetaMemberDescription* memberDescription, void* userData) {
    // Every walk over a group recurses into its nested groups: a file nesting
    // them without end would exhaust the stack.
    static int nesting = 0;
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    // The outermost group arrives with a count of 0 and the groups directly inside it with 1.
    // Siblings do not add up, since the count drops again after each, and refusing before the
    // increment keeps it balanced.
    if (nesting >= kMaxNesting) {
        stream.SetFailed("logic groups nested too deep");
        return eMetaOpFail;
    }
    ++nesting;
    MetaOpResult result = MetaOp_SerializeDefault(object, classDescription, memberDescription, userData);
    --nesting;
    return result;
}

MetaClassDescription* LogicGroup::RegisterMetaMembers() {
    MetaRegistrar<LogicGroup> r;
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &LogicGroup::SerializeOp);
    r.Member<&LogicGroup::mOperator>("mOperator");
    r.Member<&LogicGroup::mItems>("mItems");
    r.Member<&LogicGroup::mLogicGroups>("mLogicGroups");
    r.Member<&LogicGroup::mGroupOperator>("mGroupOperator");
    r.Member<&LogicGroup::mType>("mType");
    r.Member<&LogicGroup::mName>("mName");
    return r.Done();
}
