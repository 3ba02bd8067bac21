#pragma once
// The trees rules are made of. A group combines its items (or, while it has
// none, its nested groups) by an operator; an item is a property set of key
// values aimed at one target set: the logic set a group is handed when the
// item is named "Game Logic", otherwise the runtime set of the agent of that
// name. Testing compares the item's own keys with the target's values;
// performing writes them into the target.
//
// Values are compared and written only between keys of one value type: a key
// of another type counts as not equal, and its write goes through the
// target's conversion rules.
#include <cstdint>

#include "core/DCArray.h"
#include "core/Map.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"
#include "resource/PropertySet.h"

class LogicGroup {
public:
    // mOperator and mGroupOperator.
    enum : int32_t {
        eAll = 1, // every result must hold; stops at the first false
        eAny = 2, // one result suffices; stops at the first true
    };
    // mType.
    enum : int32_t { eConditions = 1, eActions = 2 };

    class LogicItem : public PropertySet {
    public:
        LogicItem();
        LogicItem(const LogicItem& other);
        LogicItem& operator=(const LogicItem& other);

        // The verdict over the item's own keys, combined by `op`.
        bool Test(const Handle<PropertySet>& logic, int32_t op);
        // Writes the item's own keys into the target; true when a value changed.
        bool PerformActions(const Handle<PropertySet>& logic);
        // The logic set becomes the item's only parent.
        void BindProperties(const Handle<PropertySet>& logic);

        // The set `key` is tested against and written to; null when none.
        PropertySet* ResolveTarget(const Handle<PropertySet>& logic) const;
        bool IsNegated(const String& key) const;

        static MetaClassDescription* RegisterMetaMembers();

        String mName;
        Map<String, bool> mKeyNegateList;
    };

    LogicGroup();
    LogicGroup(int32_t op, int32_t type);
    LogicGroup(const LogicGroup&) = default;
    LogicGroup& operator=(const LogicGroup&) = default;

    bool Test(const Handle<PropertySet>& logic);
    bool Evaluate(const Handle<PropertySet>& logic);
    bool PerformActions(const Handle<PropertySet>& logic);
    bool IsEmpty() const;
    void Clear();
    // The item under `key` (the empty key means "Game Logic"); with `create`, a
    // new empty item when there is none.
    LogicItem* GetItem(const String& key, bool create);
    void BindProperties(const Handle<PropertySet>& logic);
    void UnbindProperties();

    static MetaClassDescription* RegisterMetaMembers();
    // The member-wise form, refusing groups nested deeper than kMaxNesting.
    static MetaOperationFn SerializeOp;
    static constexpr int kMaxNesting = 64;

    int32_t mOperator = eAll;
    Map<String, LogicItem> mItems;
    DCArray<LogicGroup> mLogicGroups;
    int32_t mGroupOperator = eAll;
    int32_t mType = eConditions;
    String mName;
};

// The name of items whose target is the logic set itself.
extern const char* const kGameLogicItemName;

template <> struct MetaTypeName<LogicGroup> : MetaNamed<"class LogicGroup"> {};
template <> struct MetaTypeName<LogicGroup::LogicItem> : MetaNamed<"class LogicGroup::LogicItem"> {};
