// "rules" files read from arbitrary bytes, then executed against a game-logic
// set and written back: rule names become state-set names, groups nest, items
// name targets and negate keys, values may be of any type.
//
// The seeds in corpus/rules are files the writer made; run with
// RULES_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scene/GameLogic.h"
#include "scene/Rule.h"
#include "scene/RuntimeProperties.h"
#include "support/FuzzDataFolder.h"

namespace {

// Fills one item of a group: the item for the target is fetched with the flag that lets the result
// be used unchecked, then named and given an int key. Values of other types have to be set on the
// item directly.
void Want(LogicGroup& group, const char* target, const char* key, int value)
{
    LogicGroup::LogicItem* item = group.GetItem(String(target), true);
    item->mName = target;
    item->SetKeyValue(String(key), value, true);
}

// The plain copy is made second because it gets only the name and folder, not the rules, so it
// depends on the file the first call wrote.
void WriteSeed(const std::string& name, Rules& rules, const std::string& folder)
{
    FuzzDataFolder::WriteSeed(name, rules, folder);
    FuzzDataFolder::WritePlainSeed(name, folder);
}

void WriteSeeds(const std::string& folder)
{
    Rules empty;
    WriteSeed("empty.rules", empty, folder);

    Rules rules;
    Rule* open = rules.AddRule(String("door.open/now"));
    Want(open->mConditions, "Game Logic", "Chapter", 1);
    Want(open->mConditions, "Door", "Open", 0);
    // Relies on the Want call above having made the Door item, since this lookup passes false and
    // its result is used unchecked.
    open->mConditions.GetItem(String("Door"), false)->mKeyNegateList.Insert(String("Open"), true);
    Want(open->mActions, "Game Logic", "Chapter", 2);
    open->ToggleDeactivateAfterPerform();
    Rule* nested = rules.AddRule(String("nested"));
    nested->mConditions.mGroupOperator = LogicGroup::eAny;
    Want(*nested->mConditions.mLogicGroups.AddElement(), "Game Logic", "Chapter", 2);
    // Taken after the last element is added to this list, so growing the list cannot leave the
    // reference stale.
    LogicGroup& inner = *nested->mConditions.mLogicGroups.AddElement();
    Want(*inner.mLogicGroups.AddElement(), "Game Logic", "Count", 3);
    // An item with an empty target, holding a float under a key that is an int in the game-logic
    // set.
    nested->mActions.GetItem(String(), true)->SetKeyValue(String("Count"), 4.0f, true);
    WriteSeed("two.rules", rules, folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::MountWithEngine();
    GetGameLogicPropertiesHandle() = GetRuntimeProperties(String("runtime_game_logic.prop"));
    if (const char* seeds = std::getenv("RULES_WRITE_SEEDS")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Set again for each input because executing rules can change the set. Chapter 1 and Count 3
    // are values that conditions in two.rules ask for.
    if (PropertySet* logic = PropertySet::Resolve(GetGameLogicPropertiesHandle())) {
        logic->SetKeyValue(String("Chapter"), 1, true);
        logic->SetKeyValue(String("Count"), 3, true);
    }
    String input = FuzzDataFolder::WriteInput(data, size);
    {
        Rules rules;
        MetaStream s;
        if (s.Open(input, MetaStream::eMode_Read)) {
            PerformSerialize(&rules, GetMetaClassDescription<Rules>(), s);
            // Runs even if the read failed partway, so partly filled rules are exercised too; only
            // the write back needs a clean stream.
            rules.Execute();
            for (auto& [name, rule] : rules.mRuleMap) {
                rule->TestConditions();
                rule->IsEmpty();
            }
            if (!s.HasFailed()) {
                MetaStream out;
                if (out.Open(FuzzDataFolder::Path("output.rules"), MetaStream::eMode_Write)) {
                    PerformSerialize(&rules, GetMetaClassDescription<Rules>(), out);
                    out.Close();
                }
            }
        }
    }
    // Comes after the block so that the rules and streams are already destroyed.
    PropertySet::UpdateAll();
    ClearRuntimeProperties();
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
