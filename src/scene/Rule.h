#pragma once
// Rules: declarative game logic. A rule holds a condition group and an action
// group (LogicGroup.h) bound to one logic set, the game-logic set current when
// the rule was made or read. A rule with bit 0x20 switches itself off after
// acting once; that state lives in a runtime set of the rule's own
// ("<file>:  <name>"), so save games carry it.
//
// A Rules resource ("rules" files) owns named rules, executed in name order.
#include <cstdint>

#include "core/Flags.h"
#include "core/Map.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"
#include "resource/PropertySet.h"
#include "scene/LogicGroup.h"

class MetaStream;

class Rule {
public:
    enum : uint32_t { eDeactivateAfterPerform = 0x20 };

    Rule();
    Rule(const Rule&) = delete;
    // Copies the logic handle, flags, name and both groups.
    Rule& operator=(const Rule& other);

    void SetLogicProperties(const Handle<PropertySet>& logic);
    bool IsActive();
    void Deactivate();
    bool TestConditions();
    void PerformActions();
    void Execute();
    void ResetLogicGroups();
    bool IsEmpty() const;
    void ToggleDeactivateAfterPerform();

    // What a read does once the members are in: the rule's runtime state set for
    // the file `streamFileName` (with its inactive key), then the binding to the
    // game-logic properties. Readers that decode the members themselves call it too.
    // With `memo`, a rule whose state set has the name last looked up takes that
    // set again without a look-up: one file's unnamed rules all share one.
    struct ReadMemo {
        String mName;
        Handle<PropertySet> mhState;
    };
    void FinishRead(const String& streamFileName, ReadMemo* memo = nullptr);

    // "<file name without folder and extension>:  <rule name without '.', '\\', '/'>".
    static String StateSetName(const String& streamFileName, const String& ruleName);

    const Handle<PropertySet>& GetLogicProperties() const { return mhLogicProperties; }
    const Handle<PropertySet>& GetStateProperties() const { return mhStateProperties; }

    static void* operator new(size_t size);
    static void operator delete(void* p);

    static MetaClassDescription* RegisterMetaMembers();
    static MetaOperationFn SerializeOp;
    static MetaOperationFn ScriptLockOp;
    static MetaOperationFn ScriptUnlockOp;

    String mName;
    Flags mFlags;
    int32_t mScriptLockCount = 0;
    LogicGroup mConditions;
    LogicGroup mActions;
    PropertySet mConditionalProperties;
    PropertySet mActionProperties;
    bool mbVersionHasAgents = false;

private:
    Handle<PropertySet> mhLogicProperties;
    Handle<PropertySet> mhStateProperties;
};

class Rules {
public:
    enum : uint32_t { eInactive = 0x1 };

    Rules();
    ~Rules();
    Rules(const Rules&) = delete;
    Rules& operator=(const Rules&) = delete;

    Rule* AddRule(const String& name);
    void RemoveRule(const String& name);
    // A rule moved onto a name another rule holds takes the name; the other rule
    // is destroyed, with a report.
    void RenameRule(const String& oldName, const String& newName);
    void ToggleRuleDeactivateAfterPerform(const String& name);
    void SetLogicProperties(const Handle<PropertySet>& logic);
    void SetActive(bool on);
    bool IsActive() const { return (uint32_t(mFlags.mFlags) & eInactive) == 0; }
    void Execute();
    void DeleteAllRules();
    Rule* FindRule(const String& name);

    static MetaClassDescription* RegisterMetaMembers();
    static MetaOperationFn SerializeOp;

    Flags mFlags;
    Handle<PropertySet> mhLogicProps;
    Map<String, Rule*> mRuleMap;
};

template <> struct MetaTypeName<Rule> : MetaNamed<"class Rule"> {};
template <> struct MetaTypeName<Rules> : MetaNamed<"class Rules"> {};
template <> struct MetaLifecycleOf<Rule> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
template <> struct MetaLifecycleOf<Rules> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
