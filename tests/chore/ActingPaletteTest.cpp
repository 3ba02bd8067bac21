// Acting palettes: their defaults, the editing of their gestures and the
// random cycle of gesture picks.
#include "ActingFixture.h"
#include "chore/ActingPalette.h"
#include "core/Random.h"

#include <set>

namespace {

// Fills palettes with gesture names and checks which entry is picked, what an edit does to the
// list, and what a new palette starts with. Picking takes two calls: PickAnimationIndex chooses
// among the entries not yet played and MarkPlayed records the choice, until all have had their
// turn and a new cycle begins. The random generator is shared by the whole process, so tests that
// depend on its draws seed it first. The helpers copy names and flags into standard containers,
// which lets a test compare them whole.
class ActingPaletteTest : public ActingFixture {
protected:
    // Entries keep the order of the list, so an index in a test is the position in its braces. A
    // repeated name gives a second entry, and callers reset the flags themselves.
    static ActingPalette WithEntries(std::initializer_list<const char*> names) {
        ActingPalette palette;
        for (const char* name : names) palette.AddAnimation(String(name));
        return palette;
    }
    static std::vector<std::string> Names(const ActingPalette& palette) {
        std::vector<std::string> names;
        for (const AnimOrChore& entry : palette.mAnimsOrChores) names.push_back(entry.GetName().c_str());
        return names;
    }
    static std::vector<bool> Played(const ActingPalette& palette) {
        return std::vector<bool>(palette.mPlayed.begin(), palette.mPlayed.end());
    }
    // Picks and marks `n` gestures.
    static std::vector<int> Picks(ActingPalette& palette, int n) {
        // Each pick is marked before the next one; without the mark an entry would remain a
        // candidate and the cycle would not advance.
        std::vector<int> picks;
        for (int i = 0; i < n; ++i) {
            picks.push_back(palette.PickAnimationIndex());
            palette.MarkPlayed(picks.back());
        }
        return picks;
    }
};

TEST_F(ActingPaletteTest, ANewPaletteActsWhileTalkingWithTheDefaultTiming) {
    PrefsSet().SetKeyValue(String("Default min delay for first talking gesture"), 0.5f, true);
    PrefsSet().SetKeyValue(String("Default max delay for first talking gesture"), 1.5f, true);
    // This key is a decoy: had the constructor read the "always" pair, the maximum below would be
    // 9 and not 1.5. All three keys are set before the palette is made, because the constructor
    // reads them.
    PrefsSet().SetKeyValue(String("Default max delay for first always gesture"), 9.0f, true);
    const ActingPalette palette;
    EXPECT_STREQ(palette.mName.c_str(), "please enter palette name");
    EXPECT_EQ(palette.mPriority, 30);
    EXPECT_TRUE(palette.mbActiveByDefault);
    EXPECT_EQ(palette.mActiveDuring.mVal, ActingPalette::eTalking);
    EXPECT_EQ(palette.mTimeBetweenActions.min, 2.0f);
    EXPECT_EQ(palette.mTimeBetweenActions.max, 10.0f);
    EXPECT_EQ(palette.mScaleRange.min, 1.0f);
    EXPECT_EQ(palette.mScaleRange.max, 1.0f);
    EXPECT_EQ(palette.mAnimFadeInOut, -1.0f);
    EXPECT_EQ(palette.mAnimPreDelay, -1.0f);
    EXPECT_EQ(palette.mAnimPostDelay, -1.0f);
    EXPECT_EQ(palette.mFirstActionDelayRange.min, 0.5f) << "the talking pair";
    EXPECT_EQ(palette.mFirstActionDelayRange.max, 1.5f);
    // Index 0 is a real entry, so -1 stands for no pick yet.
    EXPECT_EQ(palette.mLastPicked, -1);
    EXPECT_STREQ(ActingPaletteClass().mName.c_str(), "please enter class name");
}

TEST_F(ActingPaletteTest, OneEntryIsPickedEveryTime) {
    ActingPalette palette = WithEntries({"wave.anm"});
    palette.ResetPlayed();
    EngineSeedRand(5);
    // Each of the six picks completes a cycle of one. The rule against repeating the last entry
    // has to give way here, or nothing would be left to pick.
    EXPECT_EQ(Picks(palette, 6), std::vector<int>(6, 0));
}

// Over many sequences: each entry once per cycle, and a cycle never opens with
// the entry that closed the one before.
TEST_F(ActingPaletteTest, ThreeEntriesCycleWithoutRepeatingAcrossTheRefill) {
    // Many seeds are needed because a single one could miss a repeat by luck: with three equal
    // candidates, an unguarded refill would repeat the last entry about one time in three.
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        EngineSeedRand(seed);
        ActingPalette palette = WithEntries({"a.anm", "b.anm", "c.anm"});
        palette.ResetPlayed();
        // Seven picks cover two full cycles, positions 0 to 2 and 3 to 5, and the opening of a
        // third, so two refills are checked: between 2 and 3, and between 5 and 6.
        const std::vector<int> picks = Picks(palette, 7);
        EXPECT_EQ(std::set<int>(picks.begin(), picks.begin() + 3), (std::set<int>{0, 1, 2}));
        EXPECT_NE(picks[3], picks[2]);
        EXPECT_EQ(std::set<int>(picks.begin() + 3, picks.begin() + 6), (std::set<int>{0, 1, 2}));
        EXPECT_NE(picks[6], picks[5]);
    }
}

TEST_F(ActingPaletteTest, ThePickScalesTheDrawOverTheCandidates) {
    // The generator's first draws from seed 1 are 41 and 18467: with three
    // candidates they fall to the first and the second.
    EngineSeedRand(1);
    ActingPalette palette = WithEntries({"a.anm", "b.anm", "c.anm"});
    palette.ResetPlayed();
    // If the draws span 0 to 32767, 41 * 3 / 32768 falls to 0 and 18467 * 3 / 32768, about 1.69,
    // to 1. A remainder by 3 would give 2 both times. Nothing is marked between the picks, so the
    // second still sees three candidates.
    EXPECT_EQ(palette.PickAnimationIndex(), 0);
    EXPECT_EQ(palette.PickAnimationIndex(), 1);
}

TEST_F(ActingPaletteTest, APaletteWithoutEntriesPicksNothing) {
    ActingPalette palette;
    // Callers must check for -1 before using the result as an index. It comes back before a reset,
    // after one, and when the last entry has been removed.
    EXPECT_EQ(palette.PickAnimationIndex(), -1);
    palette.ResetPlayed();
    EXPECT_EQ(palette.PickAnimationIndex(), -1);
    palette = WithEntries({"a.anm"});
    palette.RemoveAnimation(String("a.anm"));
    EXPECT_EQ(palette.PickAnimationIndex(), -1);
}

TEST_F(ActingPaletteTest, APaletteReadWithoutFlagsPicksEveryEntry) {
    ActingPalette palette = WithEntries({"a.anm", "b.anm"});
    palette.mPlayed = DArray<bool>();  // as read from a file, before any reset
    EngineSeedRand(3);
    // Two entries now stand against no flags at all. Both must still come up once, so the first
    // mark has to count although the list of flags began empty.
    const std::vector<int> picks = Picks(palette, 2);
    EXPECT_EQ(std::set<int>(picks.begin(), picks.end()), (std::set<int>{0, 1}));
}

TEST_F(ActingPaletteTest, EditsFindTheFirstEntryOfTheName) {
    ActingPalette palette = WithEntries({"a.anm", "b.chore", "a.anm"});
    palette.ResetPlayed();
    // Marking the last entry makes its flag traceable: the flags are false, false, true, and
    // removing entry 0 must leave false, true.
    palette.MarkPlayed(2);
    EXPECT_EQ(palette.mLastPicked, 2);

    palette.RemoveAnimation(String("a.anm"));
    EXPECT_EQ(Names(palette), (std::vector<std::string>{"b.chore", "a.anm"}));
    EXPECT_EQ(Played(palette), (std::vector<bool>{false, true})) << "the flags move with their entries";

    // A name that is not in the list changes nothing; in particular, replacing it does not append
    // the new name.
    palette.RemoveAnimation(String("missing.anm"));
    palette.ReplaceAnimation(String("missing.anm"), String("c.anm"));
    EXPECT_EQ(Names(palette), (std::vector<std::string>{"b.chore", "a.anm"}));

    // The new entry takes the old one's position and flag, and here it also changes kind, from a
    // chore to an animation.
    palette.ReplaceAnimation(String("b.chore"), String("c.anm"));
    EXPECT_EQ(Names(palette), (std::vector<std::string>{"c.anm", "a.anm"}));
    EXPECT_TRUE(palette.mAnimsOrChores[0].mhChore.GetObjectName().empty()) << "rebound, the chore let go";
    EXPECT_EQ(Played(palette), (std::vector<bool>{false, true}));

    AnimOrChore probe;
    probe.SetName(String("a.anm"));
    EXPECT_EQ(palette.FindAnimation(probe), 1);
    // The extension is part of the name: "a.chore" does not find "a.anm".
    probe.SetName(String("a.chore"));
    EXPECT_EQ(palette.FindAnimation(probe), -1);
}

TEST_F(ActingPaletteTest, ACopyContinuesTheSameCycle) {
    ActingPalette palette = WithEntries({"a.anm", "b.anm", "c.anm", "d.anm"});
    palette.ResetPlayed();
    EngineSeedRand(11);
    // Two of four entries are played, so the copy is taken in the middle of a cycle, where flags
    // and last pick both matter.
    Picks(palette, 2);
    const ActingPalette copy = palette;
    EXPECT_EQ(Played(copy), Played(palette));
    EXPECT_EQ(copy.mLastPicked, palette.mLastPicked);

    ActingPalette fromCopy = copy;
    // Seeding alike before each run gives both palettes the same draws, so a difference could only
    // come from their own state. Five picks finish the two entries left and go three into the next
    // cycle, which includes a refill.
    EngineSeedRand(42);
    const std::vector<int> original = Picks(palette, 5);
    EngineSeedRand(42);
    EXPECT_EQ(Picks(fromCopy, 5), original);
}

TEST_F(ActingPaletteTest, AnimationsCountOnlyWhenTheyExist) {
    // Neither name counts: the animation does not exist, and the other has the extension of
    // neither an animation nor a chore.
    ActingPalette palette = WithEntries({"missing.anm", "notes.txt"});
    EXPECT_FALSE(palette.HasAnimations());
    ActingPaletteClass paletteClass;
    paletteClass.mPalettes.Push(palette);
    EXPECT_FALSE(paletteClass.HasAnimations());

    auto* wave = new Animation;
    // The animation is registered in the cache under its name, so it can be found although no such
    // file was written. The handle stays in scope until the checks are done.
    Handle<Animation> held(mCache->Create(String("wave.anm"), wave, GetMetaClassDescription<Animation>()));
    paletteClass.mPalettes.Push(WithEntries({"wave.anm"}));
    EXPECT_TRUE(paletteClass.mPalettes[1].HasAnimations());
    // One palette with an existing animation is enough for the class, even though the first
    // palette still has none.
    EXPECT_TRUE(paletteClass.HasAnimations());
}

// The enumeration takes an int directly, as a key or an animated value would set it.
TEST_F(ActingPaletteTest, ActiveDuringConvertsFromAnInt) {
    PropertySet set;
    // The key first gets the enumeration's type, so the plain 3 that follows meets a value of
    // another type and has to be readable as the enumeration.
    set.SetKeyValue(String("During"), ActingPalette::EnumActiveDuring{{}, ActingPalette::eTalking}, true);
    set.SetKeyValue(String("During"), 3, true);
    // Starting from another value keeps a read that stores nothing from passing as eListening.
    ActingPalette::EnumActiveDuring during{{}, ActingPalette::eAlways};
    ASSERT_TRUE(set.GetKeyValue(String("During"), during, false));
    EXPECT_EQ(during.mVal, ActingPalette::eListening);

    MetaClassDescription* description = GetMetaClassDescription<ActingPalette::EnumActiveDuring>();
    MetaMemberDescription* value = description->mpFirstMember;
    ASSERT_NE(value, nullptr);
    // The names hang in a linked list on the description's first member; collecting them in a set
    // makes the check independent of their order.
    std::set<std::pair<std::string, int>> names;
    for (MetaEnumValue* e = value->mpEnumValues; e; e = e->mpNext) names.insert({e->mpName, e->mValue});
    EXPECT_EQ(names, (std::set<std::pair<std::string, int>>{{"always", 1}, {"talking", 2}, {"listening", 3}}));
}

} // namespace
