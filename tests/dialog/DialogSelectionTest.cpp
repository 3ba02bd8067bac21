// Which exchange a solo item plays, run after run, by its playback mode; the
// item's run-time record across runs, save games and resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "dialog/DialogRunFixture.h"
#include "meta/MetaStream.h"
#include "scene/SaveGame.h"

namespace {

class DialogSelectionTest : public DialogRunFixture {
protected:
    // The exchange letters `runs` runs of the item played, one entry per run
    // ("" when the run played none).
    std::vector<std::string> Plays(const char* name, int runs) {
        std::vector<std::string> played;
        for (int i = 0; i < runs; ++i) {
            const int id = Run(name);
            std::string logged = RunOut(id);
            // Only the exchange letters: the begin and end callbacks go.
            std::string letters;
            for (const char* part = logged.c_str(); *part;) {
                const char* comma = std::strchr(part, ',');
                const std::string piece(part, comma ? size_t(comma - part) : std::strlen(part));
                if (piece.size() == 1) letters += piece;
                part = comma ? comma + 1 : part + piece.size();
            }
            played.push_back(letters);
        }
        return played;
    }
    // The item's record key `key` as an int (-1 without record or key).
    int RecordInt(DialogItem* item, const char* key) {
        auto* record = Runtime().GetKeyValuePtr<PropertySet>(String(std::to_string(uint32_t(item->mUID)).c_str()), false);
        int value = -1;
        if (record) record->GetKeyValue<int>(String(key), value, false);
        return value;
    }
    bool HasRecord(DialogItem* item) {
        return Runtime().ExistKey(String(std::to_string(uint32_t(item->mUID)).c_str()), false);
    }
    static std::string Joined(const std::vector<std::string>& plays) {
        std::string out;
        for (const std::string& p : plays) out += (out.empty() ? "" : ",") + p;
        return out;
    }
};

TEST_F(DialogSelectionTest, EachPlaybackModePicksItsExchangesRunAfterRun) {
    using Plays_ = std::vector<std::string>;
    struct Case {
        const char* name;
        int mode;
        int runs;
        std::function<void(DialogResource&, DialogItem*, const Plays_&)> check;
    };
    const Case cases[] = {
        {"sequential_looping, B hidden", 0, 4,
         [](DialogResource&, DialogItem*, const Plays_& p) { EXPECT_EQ(Joined(p), "A,C,A,C"); }},
        {"sequential_repeat_final", 1, 4,
         [](DialogResource&, DialogItem*, const Plays_& p) { EXPECT_EQ(Joined(p), "A,B,C,C"); }},
        {"sequential_die_off", 2, 4,
         [](DialogResource& r, DialogItem* item, const Plays_& p) {
             EXPECT_EQ(Joined(p), "A,B,C,");
             EXPECT_EQ(r.FindSoloItem(item->mName, true), nullptr);
             EXPECT_EQ(r.FindSoloItem(item->mName, false), item);
         }},
        {"shuffle_repeat_all", 3, 12,
         [](DialogResource&, DialogItem*, const Plays_& p) {
             for (int cycle = 0; cycle < 4; ++cycle) {
                 EXPECT_EQ(std::set<std::string>(p.begin() + 3 * cycle, p.begin() + 3 * cycle + 3),
                           (std::set<std::string>{"A", "B", "C"}))
                     << Joined(p);
                 if (cycle > 0) {
                     EXPECT_NE(p[3 * cycle], p[3 * cycle - 1]) << Joined(p);
                 }
             }
         }},
        {"shuffle_repeat_final", 4, 5,
         [](DialogResource&, DialogItem*, const Plays_& p) {
             EXPECT_EQ(std::set<std::string>(p.begin(), p.begin() + 2), (std::set<std::string>{"A", "B"}));
             EXPECT_EQ(Joined(Plays_(p.begin() + 2, p.end())), "C,C,C");
         }},
        {"shuffle_die_off", 5, 4,
         [](DialogResource& r, DialogItem* item, const Plays_& p) {
             EXPECT_EQ(std::set<std::string>(p.begin(), p.begin() + 3), (std::set<std::string>{"A", "B", "C"}));
             EXPECT_EQ(p[3], "");
             EXPECT_EQ(r.FindSoloItem(item->mName, true), nullptr);
         }},
        {"first_then_shuffle_repeat_remaining", 6, 3,
         [](DialogResource&, DialogItem*, const Plays_& p) { EXPECT_EQ(Joined(p), "A,A,A"); }},
    };
    Logic().SetKeyValue(String("show B"), false, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogItem* item = Solo(c.name, c.mode, "ABC");
        if (c.mode == 0)
            Want(item->GetExchange(1)->mRule.mConditions, "show B", true);
        c.check(*mDialogs, item, Plays(c.name, c.runs));
    }
}

TEST_F(DialogSelectionTest, ShufflesRepeatFromTheEngineSeed) {
    std::vector<std::string> first;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EngineSeedRand(99);
        Manager().ClearRuntimeState();
        const std::string name = "shuffle " + std::to_string(attempt);
        Solo(name.c_str(), DialogItem::eShuffleRepeatAll, "ABCD");
        const std::vector<std::string> plays = Plays(name.c_str(), 8);
        if (attempt == 0)
            first = plays;
        else
            EXPECT_EQ(plays, first);
    }
}

TEST_F(DialogSelectionTest, TheRecordCarriesTheNextExchangeAcrossRunsAndASaveGameUntilCleared) {
    ScriptManager::SetCurrentScriptName(String("chapter1.lua"));
    DialogItem* item = Solo("story", DialogItem::eSequentialRepeatFinal, "ABC");
    EXPECT_EQ(Joined(Plays("story", 2)), "A,B");
    EXPECT_EQ(RecordInt(item, "dlg current exchange index"), 2);

    SaveGameWrite(String("slot"), false);
    EXPECT_EQ(Joined(Plays("story", 1)), "C");
    Manager().ClearRuntimeState();
    EXPECT_FALSE(HasRecord(item));

    // The load reads the saved record back into the runtime set.
    const std::string file = TempFolder::Read(mTemp.Path() / "slot.save");
    MetaStream in;
    SaveGame save;
    ASSERT_TRUE(OpenSaveGame(in, std::vector<uint8_t>(file.begin(), file.end()), String("slot")));
    ASSERT_TRUE(ReadSaveGame(in, save)) << [] {
        std::string all;
        for (const Report& r : Reports()) all += r.channel + ": " + r.text + "\n";
        return all;
    }();
    EXPECT_EQ(RecordInt(item, "dlg current exchange index"), 2);
    EXPECT_EQ(Joined(Plays("story", 2)), "C,C");

    Manager().ClearRuntimeState();
    EXPECT_EQ(Joined(Plays("story", 1)), "A");
    ScriptManager::SetCurrentScriptName(String());
}

TEST_F(DialogSelectionTest, ARecordOfDefaultsIsGoneOneUpdateAfterItsInstance) {
    // The end of the run writes the current exchange back: 0, the default.
    DialogItem* item = Solo("same", DialogItem::eSequentialLooping, "A");
    const int id = Run("same");
    while (Manager().FindInstance(id)) DialogFrame();
    EXPECT_TRUE(HasRecord(item));
    DialogFrame();
    EXPECT_FALSE(HasRecord(item));

    // A record that keeps a value stays.
    DialogItem* moving = Solo("moving", DialogItem::eSequentialLooping, "AB");
    Plays("moving", 1);
    DialogFrame();
    EXPECT_EQ(RecordInt(moving, "dlg current exchange index"), 1);
}

TEST_F(DialogSelectionTest, AnItemWithoutExchangesRunsItsScriptsAndEndsAtTheNextUpdate) {
    DialogItem* item = Solo("empty");
    item->mEnterScript = "Log('in')";
    item->mExitScript = "Log('out')";
    const int id = Run("empty");
    EXPECT_EQ(Frames(2), (std::vector<std::string>{"begin 1,in", "out,end 1"}));
    EXPECT_EQ(Manager().FindInstance(id), nullptr);
}

TEST_F(DialogSelectionTest, AnUnavailableItemRunsNothingUnlessItemExecuteBehaviourIsSet) {
    Logic().SetKeyValue(String("open"), false, true);
    DialogItem* item = Solo("locked", DialogItem::eSequentialLooping, "AB");
    item->mExitScript = "Log('out')";
    Want(item->mRule.mConditions, "open", true);
    // Found without visibility by the run, refused by the start: the run ends at once.
    EXPECT_EQ(RunOut(Run("locked")), "begin 1,end 1");

    struct Case {
        bool behaviour;
        const char* calls;
        int next;
    };
    for (const Case c : {Case{false, "", 0}, Case{true, "out", 1}}) {
        SCOPED_TRACE(c.behaviour);
        if (c.behaviour) Manager().SetBehaviorFlags(DialogManager::eBCItemExecuteBehavior);
        DialogItemInstance instance(item, String(), -1, 0);
        instance.PlayExchange();
        EXPECT_TRUE(instance.IsExchangeDone());
        EXPECT_FALSE(instance.HasExchange());
        instance.Update();
        String link;
        EXPECT_TRUE(instance.HasEnded(link));
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(instance.GetCurrentExchangeIndex(), c.next);
    }
}

TEST_F(DialogSelectionTest, AChoiceTextMovesPastAHiddenCurrentExchangeAndKeepsTheMove) {
    Logic().SetKeyValue(String("show A"), false, true);
    DialogItem* item = Solo("choice");
    mDatabase->mLanguageResources[50] = Line(50, "Ann", "Pick me");
    item->mDispTextProxy.mLangID = 50;
    Want(AddExchange(item, {NewLine("First of A")})->mRule.mConditions, "show A", true);
    DialogExchange* b = AddExchange(item, {NewLine("First of B")});
    {
        DialogItemInstance probe(item, String(), -1, 0);
        EXPECT_EQ(probe.GetFirstLineText(), String("First of B"));
        EXPECT_EQ(probe.GetDisplayText(), String("Pick me")) << "B has no display text of its own";
        mDatabase->mLanguageResources[51] = Line(51, "Ann", "Say B");
        b->mDispTextProxy.mLangID = 51;
        EXPECT_EQ(probe.GetDisplayText(), String("Say B"));
    }
    EXPECT_EQ(RecordInt(item, "dlg current exchange index"), 1);
}

TEST_F(DialogSelectionTest, ADependentVisibilityCycleAnswersNotVisible) {
    DialogDialog* dialog = Dialog("loop talk");
    DialogBranch* branch = dialog->GetBranch(0);
    branch->mName = "loop";
    DialogItem* item = branch->AddItem();
    item->mUID = NextUID();
    item->mDependentVisBranch = "loop";
    EXPECT_FALSE(item->IsVisible());
    item->mDependentVisBranch = String();
    EXPECT_TRUE(item->IsVisible());
}

// Solo items q (on branch Z), r (on B) and s; Z: z1 (a fallback, on A) and z2
// (on B); A: a1 (on B) and a2; B: b1 (on A). Testing q meets B inside A's
// test, where A counts as not visible and so B too; B is met again for z2,
// outside A, where A is visible through a2 and so is B. Each solo item is
// as visible as it is when tested first.
TEST_F(DialogSelectionTest, AnAnswerReachedThroughALoopHoldsOnlyInsideIt) {
    DialogDialog* dialog = Dialog("looped");
    auto branch = [&](const char* name) {
        DialogBranch* b = dialog->AddBranch();
        b->mName = name;
        b->mUID = NextUID();
        return b;
    };
    auto item = [&](DialogItem* i, const char* on, bool fallback = false) {
        if (!i->mUID) i->mUID = NextUID();
        i->mDependentVisBranch = on;
        i->mbFallbackModeOn = fallback;
        return i;
    };
    DialogBranch* z = branch("Z");
    DialogBranch* a = branch("A");
    DialogBranch* b = branch("B");
    item(Solo("q"), "Z");
    item(Solo("r"), "B");
    Solo("s");
    item(z->AddItem(), "A", true);
    item(z->AddItem(), "B");
    item(a->AddItem(), "B");
    Want(item(a->AddItem(), "")->mRule.mConditions, "a2 shown", true);
    item(b->AddItem(), "A");
    struct Case {
        const char* order;
        bool a2Shown;
        const char* answers;
    } const cases[] = {
        {"qrs", true, "true,true,true"},
        {"rqs", true, "true,true,true"},
        {"qrs", false, "false,false,true"},
        {"srq", false, "true,false,false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + (c.a2Shown ? " with a2" : " without a2"));
        Logic().SetKeyValue(String("a2 shown"), c.a2Shown, true);
        std::string answers;
        for (const char* name = c.order; *name; ++name) {
            const std::string call = std::string("return DialogExists('talk.dlg', '") + *name + "', true)";
            const DCArray<String> results = ScriptManager::DoString(String(call.c_str()));
            answers += (answers.empty() ? "" : ",") + std::string(results.GetSize() ? results[0].c_str() : "-");
        }
        EXPECT_EQ(answers, c.answers);
    }
}

// Random resources of a few branches whose items depend on one another, loops
// and all: every item, asked on its own and in a random order, is as visible as
// a test from scratch that counts an item or branch met again while it is being
// tested as not visible (the model below). Each resource holds the shape where a
// kept answer can go wrong: branch Z's first item (a fallback or not) depends on
// A, A and B depend on each other, Z's next item depends on B, and a solo item
// depends on Z. Extra items, each condition and the place of the extras in the
// branches' lists decide whether B is met inside A's test before it is met
// outside it.
TEST_F(DialogSelectionTest, KeptAnswersAgreeWithATestFromScratch) {
    struct Model {
        DialogItem* item;
        int branch; // -1 for a solo item
        int dependsOn; // -1 for none
        bool fallback;
        bool shown; // its own condition
    };
    std::mt19937 random(5);
    auto below = [&](int n) { return int(random() % unsigned(n)); };
    auto chance = [&](int n) { return below(n) == 0; }; // 1 in n
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        const std::string prefix = "round " + std::to_string(round) + " ";
        const int branchCount = 3 + below(3);
        const int a = below(branchCount);
        const int b = (a + 1 + below(branchCount - 1)) % branchCount;
        int z = below(branchCount);
        while (z == a || z == b) z = (z + 1) % branchCount;
        // Each branch's items, in list order: the shape, then extras put anywhere.
        std::vector<std::vector<Model>> lists(static_cast<size_t>(branchCount));
        lists[size_t(z)] = {{nullptr, z, a, chance(2), !chance(4)}, {nullptr, z, b, false, !chance(4)}};
        lists[size_t(a)] = {{nullptr, a, b, false, !chance(4)}, {nullptr, a, -1, false, !chance(4)}};
        lists[size_t(b)] = {{nullptr, b, a, false, !chance(4)}};
        for (int on = 0; on < branchCount; ++on)
            for (int extra = below(3); extra > 0; --extra) {
                std::vector<Model>& list = lists[size_t(on)];
                const Model m{nullptr, on, chance(4) ? -1 : below(branchCount), chance(5), !chance(4)};
                list.insert(list.begin() + below(int(list.size()) + 1), m);
            }
        std::vector<Model> items;
        for (const std::vector<Model>& list : lists) items.insert(items.end(), list.begin(), list.end());
        items.push_back({nullptr, -1, z, false, !chance(4)});
        for (int solo = 0; solo < 2; ++solo)
            items.push_back({nullptr, -1, chance(4) ? -1 : below(branchCount), false, !chance(4)});

        DialogDialog* dialog = Dialog(prefix.c_str());
        std::vector<DialogBranch*> branches;
        for (int on = 0; on < branchCount; ++on) {
            branches.push_back(dialog->AddBranch());
            branches.back()->mName = (prefix + "branch " + std::to_string(on)).c_str();
            branches.back()->mUID = NextUID();
        }
        for (size_t i = 0; i < items.size(); ++i) {
            Model& m = items[i];
            const std::string name = prefix + "item " + std::to_string(i);
            m.item = m.branch >= 0 ? branches[size_t(m.branch)]->AddItem() : Solo(name.c_str());
            if (!m.item->mUID) m.item->mUID = NextUID();
            m.item->mDependentVisBranch = m.dependsOn < 0 ? String() : branches[size_t(m.dependsOn)]->mName;
            m.item->mbFallbackModeOn = m.fallback;
            Want(m.item->mRule.mConditions, name.c_str(), true);
            Logic().SetKeyValue(String(name.c_str()), m.shown, true);
        }
        std::vector<char> itemTested(items.size(), 0), branchTested(size_t(branchCount), 0);
        std::function<bool(int)> branchVisible;
        std::function<bool(size_t)> itemVisible = [&](size_t i) {
            if (itemTested[i]) return false;
            itemTested[i] = 1;
            const bool visible = (items[i].dependsOn < 0 || branchVisible(items[i].dependsOn)) && items[i].shown;
            itemTested[i] = 0;
            return visible;
        };
        branchVisible = [&](int on) {
            if (branchTested[size_t(on)]) return false;
            branchTested[size_t(on)] = 1;
            bool visible = false;
            for (size_t i = 0; i < items.size() && !visible; ++i)
                visible = items[i].branch == on && itemVisible(i) && !items[i].fallback;
            branchTested[size_t(on)] = 0;
            return visible;
        };
        std::vector<size_t> order(items.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[size_t(below(int(i)))]);
        for (size_t i : order) EXPECT_EQ(items[i].item->IsVisible(), itemVisible(i)) << i;
    }
}

// A chain of branches, each holding two items that depend on the next one:
// asked afresh at every step the visibility of its first item would take 2^depth
// tests. Each branch is worked out once per test, with the answers as before:
// fallback items never make a branch visible, ordinary ones do when the last
// branch offers an item. No clock is read: at this depth a search that asks again
// would not finish, and the test's timeout reports it.
TEST_F(DialogSelectionTest, ADeepChainOfDependentBranchesIsTestedInLinearTime) {
    constexpr int kDepth = 40;
    struct Case {
        const char* what;
        bool fallback;
        bool endOffers;
        bool visible;
    } const cases[] = {
        {"fallback items all the way", true, true, false},
        {"ordinary items to an offering end", false, true, true},
        {"ordinary items to an empty end", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogDialog* dialog = Dialog(c.what);
        std::vector<DialogBranch*> chain{dialog->GetBranch(0)};
        for (int i = 1; i <= kDepth; ++i) chain.push_back(dialog->AddBranch());
        for (int i = 0; i <= kDepth; ++i) {
            chain[size_t(i)]->mName = (std::string(c.what) + " " + std::to_string(i)).c_str();
            chain[size_t(i)]->mUID = NextUID();
        }
        for (int i = 0; i < kDepth; ++i)
            for (int k = 0; k < 2; ++k) {
                DialogItem* item = chain[size_t(i)]->AddItem();
                item->mUID = NextUID();
                item->mbFallbackModeOn = c.fallback;
                item->mDependentVisBranch = chain[size_t(i) + 1]->mName;
            }
        if (c.endOffers) chain.back()->AddItem()->mUID = NextUID();
        DialogItem* first = chain.front()->GetItemAt(chain.front()->mItems, 0);
        EXPECT_EQ(first->IsVisible(), c.visible);
    }
}

}  // namespace
