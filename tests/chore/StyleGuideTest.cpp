// Style guides and mappers in their files, class lookups, the editing walks
// over palettes, references and their redirection by the project's mapper.
#include "ActingFixture.h"
#include "app/StartupTypes.h"
#include "core/Random.h"
#include "support/TempFolder.h"

namespace {

// Writes style guides and mappers to a temporary folder, reads them back through the resource
// system, and checks class lookup, palette editing and the references that select a guide, a class
// and its palette flags. A reference starts on the guide's default class, and
// ApplyStyleGuideMapper may then move it to the replacement guide named by the mapper in the
// preferences. WriteClerkMapping sets up that whole chain, so the mapping tests call it before
// they build a reference. What Load returns stays valid because mHeld keeps a handle to it until
// TearDown.
class StyleGuideTest : public ActingFixture {
protected:
    // The handles go first, while the base fixture is still up. As a member, mHeld would otherwise
    // outlive the base TearDown and be emptied only with the fixture itself.
    void TearDown() override {
        mHeld.clear();
        ActingFixture::TearDown();
    }

    // Writes `object` as `name` with the generator at a fixed point, so two
    // writes of equal objects give equal files (the scrambling varies by draw).
    template <class T>
    std::string WriteBytes(const std::string& name, T& object) {
        EngineSeedRand(9);
        Write(name, object);
        return TempFolder::Read(mTemp.Path() / name);
    }
    // Gives null when the file does not load. The cast is unchecked, so T has to be the type that
    // the file's extension stands for.
    template <class T>
    T* Load(const char* name) {
        mHeld.push_back(Handle<T>(String(name)));
        return static_cast<T*>(mHeld.back().GetHandleObjectPointer());
    }
    // Turns each flag into 0 or 1, so that a whole selection, its size included, compares with a
    // braced list in one expectation.
    static std::vector<float> Flags(const StyleGuideRef& ref) {
        return std::vector<float>(ref.mPalettesUsed.begin(), ref.mPalettesUsed.end());
    }
    // The index -2 means that none was asked for and leaves the class SetStyleGuide selected. It
    // cannot be -1, since that is a real value: no class selected.
    static StyleGuideRef RefTo(const char* guide, int index = -2) {
        StyleGuideRef ref;
        ref.SetStyleGuide(Handle<StyleGuide>(String(guide)));
        if (index != -2) ref.SetPaletteClassIndex(index);
        return ref;
    }

    // "clerk.style" (default "neutral"), its replacement "clerk_alt.style"
    // (default "Calm"; "ANGRY" before "angry") and "override.sgm", the
    // preferences' mapper, from the first to the second.
    void WriteClerkMapping() {
        StyleGuide clerk;
        clerk.mDefPaletteClassIndex = 0;
        clerk.mPaletteClasses.Push(Class("neutral", {true, true}));
        clerk.mPaletteClasses.Push(Class("angry", {true, false}));
        clerk.mPaletteClasses.Push(Class("sad", {true}));
        Write("clerk.style", clerk);
        StyleGuide alternative;
        alternative.mDefPaletteClassIndex = 1;
        // Has two palettes like the clerk's own "angry", so flags can be carried over, and both
        // are off by default, so carried flags can be told from fresh ones. The later "angry"
        // would be the match if case counted.
        alternative.mPaletteClasses.Push(Class("ANGRY", {false, false}));
        alternative.mPaletteClasses.Push(Class("Calm", {false, true, true}));
        alternative.mPaletteClasses.Push(Class("angry", {true}));
        Write("clerk_alt.style", alternative);
        WriteMapper("override.sgm", {{"clerk.style", "clerk_alt.style"}});
        // The mapper takes effect through this preference alone; tests switch to another one by
        // setting the key again.
        PrefsSet().SetKeyValue(String("Style Guide Override Map"), String("override.sgm"), true);
    }
    // Both sides are handles made from names, and a target need not exist: one test maps to a
    // guide that was never written.
    void WriteMapper(const char* name, std::initializer_list<std::pair<const char*, const char*>> entries) {
        StyleGuideMapper mapper;
        for (const auto& [from, to] : entries)
            mapper.mStyleGuideMap.Insert(Handle<StyleGuide>(String(from)), Handle<StyleGuide>(String(to)));
        Write(name, mapper);
    }

    std::vector<HandleBase> mHeld;
};

TEST_F(StyleGuideTest, GuidesAndMappersReadBackAndWriteTheSameBytes) {
    StyleGuide hero;
    hero.mDefPaletteClassIndex = 1;
    hero.mbGeneratesLookAts = false;
    ActingPaletteClass angry = Class("angry", {}, {"cross", "mad"});
    angry.mKeywords.Push(String("temper"));
    angry.mIdle.SetName(String("angry_idle.anm"));
    ActingPalette hands = Palette("hands", false);
    hands.mPriority = 40;
    hands.mActiveDuring.mVal = ActingPalette::eListening;
    hands.mTimeBetweenActions = TRange<float>(1.0f, 3.0f);
    hands.AddAnimation(String("fist.anm"));
    // The same call takes animations and chores; the entry read back below must have its chore
    // handle filled.
    hands.AddAnimation(String("stomp.chore"));
    hands.mPaletteResourceGroups.Insert(String("arms"), 0.5f);
    hands.mPaletteResourceGroups.Insert(String("face"), 1.0f);
    angry.mPalettes.Push(hands);
    angry.mPalettes.Push(Palette("idle"));
    hero.mPaletteClasses.Push(angry);
    hero.mPaletteClasses.Push(Class("calm", {true}));
    const std::string written = WriteBytes("hero.style", hero);

    StyleGuide* read = Load<StyleGuide>("hero.style");
    ASSERT_NE(read, nullptr) << "a resource by its extension";
    EXPECT_EQ(read->mDefPaletteClassIndex, 1);
    EXPECT_FALSE(read->mbGeneratesLookAts);
    ASSERT_EQ(read->mPaletteClasses.GetSize(), 2);
    const ActingPaletteClass& first = read->mPaletteClasses[0];
    EXPECT_STREQ(first.mName.c_str(), "angry");
    EXPECT_STREQ(first.mAlternateNames[1].c_str(), "mad");
    EXPECT_STREQ(first.mKeywords[0].c_str(), "temper");
    EXPECT_STREQ(first.mIdle.GetName().c_str(), "angry_idle.anm");
    ASSERT_EQ(first.mPalettes.GetSize(), 2);
    const ActingPalette& palette = first.mPalettes[0];
    EXPECT_STREQ(palette.mName.c_str(), "hands");
    EXPECT_EQ(palette.mPriority, 40);
    EXPECT_FALSE(palette.mbActiveByDefault);
    EXPECT_EQ(palette.mActiveDuring.mVal, ActingPalette::eListening);
    EXPECT_EQ(palette.mTimeBetweenActions.max, 3.0f);
    ASSERT_EQ(palette.mAnimsOrChores.GetSize(), 2);
    EXPECT_STREQ(palette.mAnimsOrChores[1].mhChore.GetObjectName().c_str(), "stomp.chore");
    ASSERT_NE(palette.mPaletteResourceGroups.Find(String("arms")), nullptr);
    EXPECT_EQ(*palette.mPaletteResourceGroups.Find(String("arms")), 0.5f);
    EXPECT_EQ(read->mPaletteClasses[1].mPalettes.GetSize(), 1);
    // Comparing the whole file also covers fields that the expectations above do not look at. It
    // works only because WriteBytes seeds the generator alike for both writes.
    EXPECT_EQ(WriteBytes("hero_again.style", *read), written);

    StyleGuideMapper mapper;
    mapper.mStyleGuideMap.Insert(Handle<StyleGuide>(String("hero.style")), Handle<StyleGuide>(String("b.style")));
    // The first guide is a key in one pair and a value in this one, so a lookup has to go by the
    // key side.
    mapper.mStyleGuideMap.Insert(Handle<StyleGuide>(String("a.style")), Handle<StyleGuide>(String("hero.style")));
    const std::string mapperBytes = WriteBytes("cast.sgm", mapper);
    StyleGuideMapper* readMapper = Load<StyleGuideMapper>("cast.sgm");
    ASSERT_NE(readMapper, nullptr);
    ASSERT_EQ(readMapper->mStyleGuideMap.GetSize(), 2);
    // The key is a new handle made from the name, so entries are matched by the object they name,
    // not by the handle that was inserted.
    const Handle<StyleGuide>* replacement = readMapper->mStyleGuideMap.Find(Handle<StyleGuide>(String("hero.style")));
    ASSERT_NE(replacement, nullptr);
    EXPECT_STREQ(replacement->GetObjectName().c_str(), "b.style");
    EXPECT_EQ(WriteBytes("cast_again.sgm", *readMapper), mapperBytes);
}

TEST_F(StyleGuideTest, ClassNamesWinOverEarlierAlternateNames) {
    StyleGuide guide;
    guide.mPaletteClasses.Push(Class("calm", {}, {"Angry"}));
    guide.mPaletteClasses.Push(Class("angry", {}, {"cross"}));
    guide.mPaletteClasses.Push(Class("sad", {}, {"CROSS"}));
    guide.mPaletteClasses[0].mKeywords.Push(String("mad"));
    struct Case {
        const char* name;
        int index;
    } const cases[] = {{"ANGRY", 1}, {"Cross", 1}, {"calm", 0}, {"mad", -1}, {"", -1}, {"angr", -1}};
    for (const Case& c : cases) {
        ActingPaletteClass* found = guide.FindPaletteClass(String(c.name));
        EXPECT_EQ(found ? int(found - &guide.mPaletteClasses[0]) : -1, c.index) << c.name;
    }
    EXPECT_EQ(guide.GetDefaultPaletteClass(), nullptr);
    guide.SetDefaultPaletteClassIndex(2);
    EXPECT_EQ(guide.GetDefaultPaletteClass(), &guide.mPaletteClasses[2]);
    // There are three classes, so 3 is one past the end. The default becomes none instead of
    // staying at 2.
    guide.SetDefaultPaletteClassIndex(3);
    EXPECT_EQ(guide.GetDefaultPaletteClass(), nullptr);
}

TEST_F(StyleGuideTest, PaletteWalksSkipOnlyPalettesOfExactlyTheExcludedName) {
    StyleGuide guide;
    ActingPaletteClass first = Class("first");
    for (const char* name : {"idle", "Idle", "idle ", "gestures"}) first.mPalettes.Push(Palette(name));
    ActingPaletteClass second = Class("second");
    for (const char* name : {"idle", "other"}) second.mPalettes.Push(Palette(name));
    guide.mPaletteClasses.Push(first);
    guide.mPaletteClasses.Push(second);
    // Lists the sizes in walking order: four palettes of the first class, then two of the second.
    // The two named exactly "idle" are at positions 0 and 4.
    auto counts = [&] {
        std::vector<int> n;
        for (const ActingPaletteClass& c : guide.mPaletteClasses)
            for (const ActingPalette& p : c.mPalettes) n.push_back(p.mAnimsOrChores.GetSize());
        return n;
    };
    guide.AddAnimationToPalettes(String("wave.anm"), String("idle"));
    EXPECT_EQ(counts(), (std::vector<int>{0, 1, 1, 1, 0, 1}));
    // An empty name excludes no palette here, so all six counts go up by one.
    guide.AddAnimationToPalettes(String("nod.anm"), String());
    EXPECT_EQ(counts(), (std::vector<int>{1, 2, 2, 2, 1, 2}));
    // Only position 1 is excluded and keeps both animations. Positions 0 and 4 never had the wave
    // and stay at 1; the other three drop from 2 to 1.
    guide.RemoveAnimationFromPalettes(String("wave.anm"), String("Idle"));
    EXPECT_EQ(counts(), (std::vector<int>{1, 2, 1, 1, 1, 1}));
    // After the removal the nod is the first entry of both palettes checked below. The excluded
    // "gestures" keeps it while "idle" gets the chore in its place.
    guide.ReplaceAnimationInPalettes(String("nod.anm"), String("bow.chore"), String("gestures"));
    EXPECT_STREQ(guide.mPaletteClasses[0].mPalettes[0].mAnimsOrChores[0].GetName().c_str(), "bow.chore");
    EXPECT_STREQ(guide.mPaletteClasses[0].mPalettes[3].mAnimsOrChores[0].GetName().c_str(), "nod.anm");
}

TEST_F(StyleGuideTest, AReferenceSelectsAClassAndItsPaletteFlags) {
    StyleGuide hero;
    hero.mDefPaletteClassIndex = 1;
    hero.mPaletteClasses.Push(Class("angry", {true}));
    hero.mPaletteClasses.Push(Class("calm", {false, true, false}));
    Write("hero.style", hero);

    StyleGuideRef ref = RefTo("hero.style");
    EXPECT_EQ(ref.mPaletteClassIndex, 1) << "the guide's default";
    EXPECT_EQ(Flags(ref), (std::vector<float>{0, 1, 0}));
    ASSERT_TRUE(ref.HasPaletteClass());
    EXPECT_STREQ(ref.GetPaletteClass()->mName.c_str(), "calm");

    ref.SetPaletteClassIndex(0);
    EXPECT_EQ(Flags(ref), (std::vector<float>{1}));
    // The guide has classes 0 and 1 only. An index past them clears the selection and its flags
    // instead of leaving the previous class in force.
    ref.SetPaletteClassIndex(2);
    EXPECT_EQ(ref.mPaletteClassIndex, -1);
    EXPECT_EQ(Flags(ref), std::vector<float>{});
    EXPECT_FALSE(ref.HasPaletteClass());
    EXPECT_EQ(ref.GetPaletteClass(), nullptr);

    // Without a guide that loads, the selection stays as it was.
    ref.SetPaletteClassIndex(1);
    ref.SetStyleGuide(Handle<StyleGuide>(String("ghost.style")));
    EXPECT_EQ(ref.mPaletteClassIndex, 1);
    Reports().clear();
    // The flags are sized by the class, which cannot be looked up without the guide. The call is
    // therefore refused with a report, and index and flags stay a matching pair.
    ref.SetPaletteClassIndex(0);
    EXPECT_EQ(ref.mPaletteClassIndex, 1);
    EXPECT_EQ(Flags(ref), (std::vector<float>{0, 1, 0}));
    EXPECT_FALSE(Reports().empty());
    // The index is still 1, but whether there is a class is decided through the guide, which does
    // not load.
    EXPECT_FALSE(ref.HasPaletteClass());
    StyleGuideRef empty;
    empty.SetPaletteClassIndex(0);
    EXPECT_EQ(empty.mPaletteClassIndex, -1);
}

TEST_F(StyleGuideTest, TheMapperMovesClassesByDefaultAndByName) {
    WriteClerkMapping();
    struct Case {
        const char* what;
        int index;
        std::vector<float> userFlags;  // set before mapping when not empty
        const char* guide;
        int mappedIndex;
        std::vector<float> flags;
        bool overridden;
    } const cases[] = {
        {"the default goes to the default, whatever its name", 0, {}, "clerk_alt.style", 1, {0, 1, 1}, true},
        {"by name in any case; as many palettes keep the flags", 1, {0, 1}, "clerk_alt.style", 0, {0, 1}, true},
        {"a name the replacement lacks: unchanged", 2, {}, "clerk.style", 2, {1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StyleGuideRef ref = RefTo("clerk.style", c.index);
        // Written straight into the flags, after RefTo has sized them for the class. The values
        // differ from the class's own defaults of {1, 0}, so keeping them is visible.
        for (size_t i = 0; i < c.userFlags.size(); ++i) ref.mPalettesUsed[int(i)] = c.userFlags[i] != 0;
        ref.ApplyStyleGuideMapper();
        EXPECT_STREQ(ref.mhStyleGuide.GetObjectName().c_str(), c.guide);
        EXPECT_EQ(ref.mPaletteClassIndex, c.mappedIndex);
        EXPECT_EQ(Flags(ref), c.flags);
        EXPECT_EQ(ref.mOverridden, c.overridden);
    }
}

TEST_F(StyleGuideTest, AMappedReferenceIsNeverMappedAgain) {
    WriteClerkMapping();
    StyleGuideRef ref = RefTo("clerk.style", 1);
    // Set by hand on a reference that still names the old guide. The map would move it, so only
    // the mark read back from the file can hold it in place.
    ref.mOverridden = true;
    Write("ref.bin", ref);
    StyleGuideRef read;
    Read("ref.bin", read);
    EXPECT_TRUE(read.mOverridden);
    read.ApplyStyleGuideMapper();
    EXPECT_STREQ(read.mhStyleGuide.GetObjectName().c_str(), "clerk.style");
    EXPECT_EQ(read.mPaletteClassIndex, 1);

    // Mapped once, a reference keeps its new guide even when the map would move it on.
    WriteMapper("onward.sgm", {{"clerk_alt.style", "clerk.style"}});
    StyleGuideRef once = RefTo("clerk.style", 1);
    once.ApplyStyleGuideMapper();
    // The new map leads back to the clerk guide, which has an "angry" class as well. A second
    // mapping would therefore succeed if the mark did not stop it.
    PrefsSet().SetKeyValue(String("Style Guide Override Map"), String("onward.sgm"), true);
    once.ApplyStyleGuideMapper();
    EXPECT_STREQ(once.mhStyleGuide.GetObjectName().c_str(), "clerk_alt.style");
}

// A guide the mapper does not map stays as it is and unmarked, so a later
// mapper (the preference is read at every lookup) still applies.
TEST_F(StyleGuideTest, AnUnmappedReferenceStaysUnmarked) {
    WriteClerkMapping();
    StyleGuide other;
    other.mDefPaletteClassIndex = 0;
    other.mPaletteClasses.Push(Class("calm", {true}));
    Write("other.style", other);

    StyleGuideRef ref = RefTo("other.style");
    ref.ApplyStyleGuideMapper();
    EXPECT_STREQ(ref.mhStyleGuide.GetObjectName().c_str(), "other.style");
    EXPECT_FALSE(ref.mOverridden);
    // For a guide without an entry the lookup gives an empty handle, not the guide itself.
    EXPECT_FALSE(MapStyleGuide(ref).mpHandleObjectInfo);

    WriteMapper("missing_target.sgm", {{"other.style", "missing.style"}});
    PrefsSet().SetKeyValue(String("Style Guide Override Map"), String("missing_target.sgm"), true);
    // The map has an entry this time, but its target cannot be loaded. The reference must stay
    // unmarked, or the later mapper below would be ignored.
    ref.ApplyStyleGuideMapper();
    EXPECT_FALSE(ref.mOverridden) << "a replacement that does not load";

    WriteMapper("later.sgm", {{"other.style", "clerk_alt.style"}});
    PrefsSet().SetKeyValue(String("Style Guide Override Map"), String("later.sgm"), true);
    ref.ApplyStyleGuideMapper();
    EXPECT_STREQ(ref.mhStyleGuide.GetObjectName().c_str(), "clerk_alt.style");
    // The reference is on its guide's default class, 0, and so lands on the replacement's default,
    // 1.
    EXPECT_EQ(ref.mPaletteClassIndex, 1);
    EXPECT_TRUE(ref.mOverridden);

    // Without the preference nothing is mapped, and it is reported.
    PrefsSet().RemoveKey(String("Style Guide Override Map"));
    PropertySet::UpdateAll();
    // Makes sure the key is really gone, so the unchanged reference below cannot be the work of a
    // map still in force.
    ASSERT_FALSE(PrefsSet().ExistKey(String("Style Guide Override Map"), true));
    StyleGuideRef clerk = RefTo("clerk.style");
    Reports().clear();
    clerk.ApplyStyleGuideMapper();
    EXPECT_STREQ(clerk.mhStyleGuide.GetObjectName().c_str(), "clerk.style");
    EXPECT_FALSE(clerk.mOverridden);
    EXPECT_FALSE(Reports().empty());
}

// The property reader refuses a whole file for one key type it does not know:
// every acting type a file or key holds is known by name from start-up on.
TEST_F(StyleGuideTest, StartUpKnowsEveryActingTypeAndEditorKeysReadBack) {
    // Has to come before the lookups: the list below only supplies names, and FindByName must
    // already know the types behind them.
    DescribeStartupTypes();
    for (const char* name : {MetaTypeName<ActingPalette>::value.c_str(),
                             MetaTypeName<ActingPalette::EnumActiveDuring>::value.c_str(),
                             MetaTypeName<ActingPaletteClass>::value.c_str(), MetaTypeName<StyleGuide>::value.c_str(),
                             MetaTypeName<Handle<StyleGuide>>::value.c_str(),
                             MetaTypeName<StyleGuideRef>::value.c_str(),
                             MetaTypeName<Map<String, StyleGuideRef>>::value.c_str(),
                             MetaTypeName<StyleGuideMapper>::value.c_str(),
                             MetaTypeName<Map<Handle<StyleGuide>, Handle<StyleGuide>>>::value.c_str(),
                             MetaTypeName<DArray<bool>>::value.c_str()})
        EXPECT_NE(MetaClassDescription::FindByName(name), nullptr) << name;

    WriteClerkMapping();
    {
        Map<String, StyleGuideRef> refs;
        refs.Insert(String("Clerk"), RefTo("clerk.style", 1));
        PropertySet editor;
        editor.SetKeyValue(String("Chore Styleguide Refs"), refs, true);
        editor.SetKeyValue(String("During"), ActingPalette::EnumActiveDuring{{}, ActingPalette::eAlways}, true);
        Write("editor.prop", editor);
    }
    PropertySet read;
    Read("editor.prop", read);
    Map<String, StyleGuideRef> refs;
    ASSERT_TRUE(read.GetKeyValue(String("Chore Styleguide Refs"), refs, false));
    const StyleGuideRef* clerk = refs.Find(String("Clerk"));
    ASSERT_NE(clerk, nullptr);
    EXPECT_STREQ(clerk->mhStyleGuide.GetObjectName().c_str(), "clerk.style");
    EXPECT_EQ(clerk->mPaletteClassIndex, 1);
    // These are the defaults of the clerk's "angry" class, stored with the reference when RefTo
    // selected it.
    EXPECT_EQ(Flags(*clerk), (std::vector<float>{1, 0}));
    // Starts from a different value than the one written, so the last check passes only if the key
    // was really read.
    ActingPalette::EnumActiveDuring during{{}, ActingPalette::eTalking};
    ASSERT_TRUE(read.GetKeyValue(String("During"), during, false));
    EXPECT_EQ(during.mVal, ActingPalette::eAlways);
}

} // namespace
