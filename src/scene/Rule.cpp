/*
 * Decides whether a rule may act, runs its actions, and reads and writes rules singly or as a
 * named set. A set runs its rules by name; a rule checks its active state and conditions, performs
 * its actions, and may then switch itself off. That state lives in a runtime property set found by
 * file and rule name, so it outlives the rule object. A read must end in FinishRead, which finds
 * that set and binds both groups to the game-logic set. The rule set owns its rules through raw
 * pointers in a name map.
 */
#include "scene/Rule.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/Console.h"
#include "core/EngineHeap.h"
#include "core/Set.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "scene/GameLogic.h"
#include "scene/RuntimeProperties.h"

namespace {

constexpr const char* kInactiveKey = "Inactive";

PropertySet* StateSet(const Handle<PropertySet>& handle) { return PropertySet::Resolve(handle); }

} // namespace

// ---- Rule ----

Rule::Rule() : mActions(LogicGroup::eAll, LogicGroup::eActions) {
    mFlags.mFlags = 0x3;
    SetLogicProperties(GetGameLogicPropertiesHandle());
}

// The state set and the script lock count stay the target's own: copying a rule's name here does
// not move the target to the other rule's active state.
Rule& Rule::operator=(const Rule& other) {
    if (this == &other) return *this;
    mhLogicProperties = other.mhLogicProperties;
    mFlags = other.mFlags;
    mName = other.mName;
    mConditions = other.mConditions;
    mActions = other.mActions;
    return *this;
}

void* Rule::operator new(size_t size) {
    void* block = EngineAlloc(size);
    if (!block) throw std::bad_alloc();
    return block;
}

void Rule::operator delete(void* p) { EngineFree(p); }

void Rule::SetLogicProperties(const Handle<PropertySet>& logic) {
    mhLogicProperties = logic;
    mConditions.BindProperties(logic);
    mActions.BindProperties(logic);
}

// A rule without a state set, such as one just constructed, counts as active, and so does one
// whose set lacks the key. Only a stored true switches it off.
bool Rule::IsActive() {
    PropertySet* state = StateSet(mhStateProperties);
    if (!state) return true;
    bool inactive = false;
    return !(state->GetKeyValue<bool>(String(kInactiveKey), inactive, true) && inactive);
}

void Rule::Deactivate() {
    if (PropertySet* state = StateSet(mhStateProperties)) state->SetKeyValue<bool>(String(kInactiveKey), true, true);
}

bool Rule::TestConditions() { return IsActive() && mConditions.Test(mhLogicProperties); }

void Rule::PerformActions() {
    if (!IsActive()) return;
    // When the group reports false the rule is left active, even with bit 0x20, so it can act at a
    // later call.
    if (!mActions.PerformActions(mhLogicProperties)) return;
    ConsoleReportf(0, nullptr, "Rule \"%s\" performed its actions", mName.c_str());
    if (uint32_t(mFlags.mFlags) & eDeactivateAfterPerform) {
        Deactivate();
        ConsoleReportf(0, nullptr, "Rule \"%s\" deactivated after performing", mName.c_str());
    }
}

void Rule::Execute() {
    if (TestConditions()) PerformActions();
}

void Rule::ResetLogicGroups() {
    mConditions.Clear();
    mActions.Clear();
}

bool Rule::IsEmpty() const { return mConditions.IsEmpty() && mActions.IsEmpty(); }

void Rule::ToggleDeactivateAfterPerform() { mFlags.mFlags = int(uint32_t(mFlags.mFlags) ^ eDeactivateAfterPerform); }

// For example, "Logic/Barn.rules" with the rule "Open.Door/2" gives "Barn:  OpenDoor2". Rules of
// one file whose names differ only in the dropped characters therefore share one state set.
String Rule::StateSetName(const String& streamFileName, const String& ruleName) {
    // A file holds many rules: its part of the name is made once per file.
    static std::string sFileName, sPrefix;
    if (std::string_view(streamFileName) != sFileName) {
        String file = streamFileName.GetFileName();
        file.RemoveExtension();
        sPrefix.assign(file.c_str(), file.size());
        sPrefix += ":  ";
        sFileName.assign(streamFileName.c_str(), streamFileName.size());
    }
    std::string name = sPrefix;
    // A dot kept here could end the set's name in another class's extension, and RuntimeTargetFor
    // in SaveGame.cpp would then refuse to load the set from a save.
    for (char c : std::string_view(ruleName))
        if (c != '.' && c != '\\' && c != '/') name += c;
    return String(name.c_str(), name.size());
}

MetaOpResult Rule::SerializeOp(void* object, MetaClassDescription* classDescription,
                               MetaMemberDescription* memberDescription, void* userData) {
    Rule& rule = *static_cast<Rule*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    // No parent link of a "Game Logic" item goes into the file.
    rule.mConditions.UnbindProperties();
    rule.mActions.UnbindProperties();
    MetaOpResult result = MetaOp_SerializeDefault(object, classDescription, memberDescription, userData);
    // The unbinding above must be undone in either direction; both branches end in
    // SetLogicProperties with the game-logic set current now, which need not be the one bound
    // before.
    if (stream.IsReading())
        rule.FinishRead(stream.GetFileName());
    else
        rule.SetLogicProperties(GetGameLogicPropertiesHandle());
    return stream.HasFailed() ? eMetaOpFail : result;
}

void Rule::FinishRead(const String& streamFileName, ReadMemo* memo) {
    String name = StateSetName(streamFileName, mName);
    if (memo && memo->mName == name && StateSet(memo->mhState)) {
        // Its inactive key was made sure of when it was looked up.
        mhStateProperties = memo->mhState;
    } else {
        mhStateProperties = GetRuntimeProperties(name);
        PropertySet* state = StateSet(mhStateProperties);
        // The key is added only when missing: a save game loaded earlier may have put the set back
        // with the key true, and writing false would make the rule active again.
        if (state && !state->ExistKey(String(kInactiveKey), true))
            state->SetKeyValue<bool>(String(kInactiveKey), false, true);
        if (memo) {
            memo->mName = std::move(name);
            memo->mhState = mhStateProperties;
        }
    }
    SetLogicProperties(GetGameLogicPropertiesHandle());
}

MetaOpResult Rule::ScriptLockOp(void* object, MetaClassDescription*, MetaMemberDescription*, void*) {
    ++static_cast<Rule*>(object)->mScriptLockCount;
    return eMetaOpSuccess;
}

MetaOpResult Rule::ScriptUnlockOp(void* object, MetaClassDescription*, MetaMemberDescription*, void*) {
    --static_cast<Rule*>(object)->mScriptLockCount;
    return eMetaOpSuccess;
}

// The logic and state handles and the lock count are not registered, so the default serialization
// does not see them; FinishRead supplies both handles after a read.
MetaClassDescription* Rule::RegisterMetaMembers() {
    MetaRegistrar<Rule> r;
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Rule::SerializeOp);
    r.Operation<eMetaOpScriptLock>("\"MetaOp_ScriptLockID\"", &Rule::ScriptLockOp);
    r.Operation<eMetaOpScriptUnlock>("\"MetaOp_ScriptUnlockID\"", &Rule::ScriptUnlockOp);
    r.Member<&Rule::mName>("mName");
    r.Member<&Rule::mFlags>("mFlags");
    r.Member<&Rule::mConditions>("mConditions");
    r.Member<&Rule::mActions>("mActions");
    r.Member<&Rule::mConditionalProperties>("mConditionalProperties", MemberFlag_Hidden);
    r.Member<&Rule::mActionProperties>("mActionProperties", MemberFlag_Hidden);
    r.Member<&Rule::mbVersionHasAgents>("mbVersionHasAgents", MemberFlag_Hidden);
    return r.Done();
}

// ---- Rules ----

Rules::Rules() { mFlags.mFlags = int(eInactive); }

Rules::~Rules() { DeleteAllRules(); }

Rule* Rules::FindRule(const String& name) {
    Rule** rule = mRuleMap.Find(name);
    return rule ? *rule : nullptr;
}

// A taken name gives the existing rule unchanged, so a caller must not count on a fresh one. A new
// rule is bound to this set's logic properties in place of the game-logic set its constructor
// chose.
Rule* Rules::AddRule(const String& name) {
    if (Rule* existing = FindRule(name)) {
        ConsoleReportf(0, nullptr, "Rules: a rule \"%s\" exists already", name.c_str());
        return existing;
    }
    Rule* rule = new Rule;
    rule->mName = name;
    rule->SetLogicProperties(mhLogicProps);
    mRuleMap.Insert(name, rule);
    return rule;
}

void Rules::RemoveRule(const String& name) {
    Rule* rule = FindRule(name);
    if (!rule) {
        ConsoleReportf(0, nullptr, "Rules: no rule \"%s\" to remove", name.c_str());
        return;
    }
    mRuleMap.Remove(name);
    delete rule;
}

void Rules::RenameRule(const String& oldName, const String& newName) {
    Rule* rule = FindRule(oldName);
    // Equal names must stop here: the holder found below would be the rule itself, and it would be
    // deleted.
    if (!rule || oldName == newName) return;
    if (Rule* holder = FindRule(newName)) {
        ConsoleReportf(0, nullptr, "Rules: renaming \"%s\" replaces the rule \"%s\"", oldName.c_str(),
                       newName.c_str());
        delete holder;
    }
    // oldName may refer to the rule's own mName, so the old key goes before that is overwritten.
    // The rule keeps the state set of its old name until a FinishRead.
    mRuleMap.Remove(oldName);
    rule->mName = newName;
    mRuleMap.Insert(newName, rule);
}

void Rules::ToggleRuleDeactivateAfterPerform(const String& name) {
    if (Rule* rule = FindRule(name)) rule->ToggleDeactivateAfterPerform();
}

void Rules::SetLogicProperties(const Handle<PropertySet>& logic) {
    mhLogicProps = logic;
    for (auto& [name, rule] : mRuleMap) rule->SetLogicProperties(logic);
}

void Rules::SetActive(bool on) {
    mFlags.mFlags = int(on ? uint32_t(mFlags.mFlags) & ~uint32_t(eInactive) : uint32_t(mFlags.mFlags) | eInactive);
}

void Rules::Execute() {
    // A rule's actions may run script callbacks; walk a copy of the names.
    std::vector<String> names;
    for (auto& entry : mRuleMap) names.push_back(entry.first);
    // Each name is looked up again, so a rule that an earlier rule's actions removed is skipped,
    // and one added under a new name waits for the next call.
    for (const String& name : names)
        if (Rule* rule = FindRule(name)) rule->Execute();
}

void Rules::DeleteAllRules() {
    for (auto& [name, rule] : mRuleMap) delete rule;
    mRuleMap.clear();
}

// The stream holds the registered members, then a block with the set of rule names and one rule
// per name. A read relies on that order to pair each rule with its name.
MetaOpResult Rules::SerializeOp(void* object, MetaClassDescription* classDescription,
                                MetaMemberDescription* memberDescription, void* userData) {
    Rules& rules = *static_cast<Rules*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    MetaOp_SerializeDefault(object, classDescription, memberDescription, userData);
    Set<String> names;
    if (stream.IsWriting())
        for (auto& entry : rules.mRuleMap) names.insert(entry.first);
    stream.BeginBlock();
    PerformSerialize(&names, GetMetaClassDescription<Set<String>>(), stream);
    for (const String& name : names) {
        if (stream.HasFailed()) break;
        Rule* rule = nullptr;
        if (stream.IsReading()) {
            rule = new Rule;
            if (Rule* old = rules.FindRule(name)) delete old;
            // The map takes the new rule before its members are read, so it is owned even when the
            // stream fails midway; this also replaces the pointer to the old rule just deleted.
            rules.mRuleMap.Insert(name, rule);
        } else {
            rule = rules.FindRule(name);
        }
        PerformSerialize(rule, GetMetaClassDescription<Rule>(), stream);
    }
    stream.EndBlock();
    rules.mFlags.mFlags = int(uint32_t(rules.mFlags.mFlags) | eInactive);
    return stream.HasFailed() ? eMetaOpFail : eMetaOpSuccess;
}

MetaClassDescription* Rules::RegisterMetaMembers() {
    MetaRegistrar<Rules> r;
    r.Resource("rules", "Rules File");
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Rules::SerializeOp);
    r.Member<&Rules::mFlags>("mFlags");
    r.Member<&Rules::mhLogicProps>("mhLogicProps");
    r.Member<&Rules::mRuleMap>("mRuleMap", MemberFlag_NotSerialized);
    return r.Done();
}
