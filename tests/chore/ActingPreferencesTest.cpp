// The acting preferences: the defaults file the tools get, where it goes, and
// the readers' own fallbacks when the preferences lack the keys.
#include <filesystem>

#include "ActingFixture.h"
#include "chore/ActingPalette.h"
#include "chore/ActingPreferences.h"
#include "core/Vector3.h"

namespace {

class ActingPreferencesTest : public ActingFixture {
protected:
    void TearDown() override {
        // The tool home was set as a bare pointer to the object held by mLocation, so it is
        // cleared before the base fixture is torn down.
        mFiles.SetSpecialDirectory(FileSysBase::kToolDataHome, nullptr);
        ActingFixture::TearDown();
    }

    // The file "Preferences/tool_auto_acting.prop" below `folder`, read as a set.
    static void ReadDefaults(const std::filesystem::path& folder, PropertySet& set) {
        const std::filesystem::path file = folder / "Preferences" / "tool_auto_acting.prop";
        // A failed ASSERT leaves only this helper, not the test that called it; the caller then
        // goes on with a set that was not filled.
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        MetaStream in;
        ASSERT_TRUE(in.OpenPath(String(file.string().c_str())));
        PerformSerialize(&set, GetMetaClassDescription<PropertySet>(), in);
        ASSERT_FALSE(in.HasFailed());
    }
    // Names of the files directly in `folder`.
    static std::vector<std::string> Listing(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no fixed order, so they are sorted before
        // lists are compared. Subfolders are listed too.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ActingPreferencesTest, TheDefaultsFileHoldsExactlyTheEighteenKeys) {
    // The folder must exist before the defaults are written, since the writer does not create it.
    mTemp.MakeFolder("Preferences");
    mFiles.SetSpecialDirectory(FileSysBase::kToolDataHome, mLocation.get());
    WriteAutoActingToolDefaults();

    PropertySet set;
    ReadDefaults(mTemp.Path(), set);
    // The rows are split by type because a key counts as right only if its stored type fits as
    // well: a whole number kept as a float would fail the type check.
    struct Int { const char* key; int value; };
    struct Float { const char* key; float value; };
    struct Bool { const char* key; bool value; };
    const Int ints[] = {{"Procedural Look At Base Priority", 50}, {"Procedural Look Priority Increment", 10}};
    const Float floats[] = {{"Procedural Look At Fade Time", 0.3f},
                            {"Auto-acted Animation Fade Time Default", 0.25f},
                            {"Procedural Look At Strength", 1.0f},
                            {"Auto-acted Animation Pre-delay Default", 0.0f},
                            {"Auto-acted Animation Post-delay Default", 0.0f},
                            {"Default min delay for first talking gesture", 0.0f},
                            {"Default max delay for first talking gesture", 1.0f},
                            {"Default min delay for first listening gesture", 0.0f},
                            {"Default max delay for first listening gesture", 1.0f},
                            {"Default min delay for first always gesture", 0.0f},
                            {"Default max delay for first always gesture", 1.0f},
                            {"Style Idle Transition Time", 0.5f}};
    const Bool bools[] = {{"Validate embedded commands on entry", true}, {"Validate Voice before Auto-acting", true}};
    const char* const texts[] = {"Style Guide Preview Agent", "Style Guide Preview Lip Sync"};

    Set<String> names;
    set.GetKeyNames(names, false);
    // Two ints, twelve floats, two bools and two texts make 18. With the count equal and each row
    // found below, there is no room for another key.
    EXPECT_EQ(names.size(), 18u);
    for (const Int& row : ints) {
        EXPECT_EQ(set.GetKeyType(String(row.key)), GetMetaClassDescription<int>()) << row.key;
        // No row expects -1, so a read that leaves the variable alone cannot pass by chance. The
        // bools start at false for the same reason, as both rows expect true.
        int value = -1;
        EXPECT_TRUE(set.GetKeyValue<int>(String(row.key), value, false)) << row.key;
        EXPECT_EQ(value, row.value) << row.key;
    }
    for (const Float& row : floats) {
        EXPECT_EQ(set.GetKeyType(String(row.key)), GetMetaClassDescription<float>()) << row.key;
        float value = -1;
        EXPECT_TRUE(set.GetKeyValue<float>(String(row.key), value, false)) << row.key;
        // Exact comparison is right here: a float stored in binary comes back with the same bits,
        // so 0.3f equals 0.3f.
        EXPECT_EQ(value, row.value) << row.key;
    }
    for (const Bool& row : bools) {
        EXPECT_EQ(set.GetKeyType(String(row.key)), GetMetaClassDescription<bool>()) << row.key;
        bool value = false;
        EXPECT_TRUE(set.GetKeyValue<bool>(String(row.key), value, false)) << row.key;
        EXPECT_EQ(value, row.value) << row.key;
    }
    for (const char* key : texts) {
        EXPECT_EQ(set.GetKeyType(String(key)), GetMetaClassDescription<String>()) << key;
        // The variable starts with a text, so it can only be empty afterwards if the read really
        // stored the key's value.
        String value("unread");
        EXPECT_TRUE(set.GetKeyValue<String>(String(key), value, false)) << key;
        EXPECT_TRUE(value.empty()) << key;
    }
}

// The tool home is not set at run time: the file then goes to the current
// folder's "Preferences" folder, as a file of that folder (never a file whose
// name holds the separator), and without that folder nowhere.
TEST_F(ActingPreferencesTest, WithoutAToolHomeTheFileGoesBelowTheCurrentFolder) {
    // The current folder belongs to the whole process and would carry over into later tests. An
    // early return before it is restored would leave it changed, so no ASSERT may stand in
    // between.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(mTemp.Path());
    WriteAutoActingToolDefaults();
    EXPECT_EQ(Listing(mTemp.Path()), std::vector<std::string>{}) << "no folder to take it: nothing written";

    mTemp.MakeFolder("Preferences");
    WriteAutoActingToolDefaults();
    std::filesystem::current_path(old);
    EXPECT_EQ(Listing(mTemp.Path()), std::vector<std::string>{"Preferences"});
    EXPECT_EQ(Listing(mTemp.Path() / "Preferences"), std::vector<std::string>{"tool_auto_acting.prop"});
    PropertySet set;
    ReadDefaults(mTemp.Path(), set);
    EXPECT_TRUE(set.ExistKey(String("Style Idle Transition Time"), false));
}

// Without the acting keys every reader keeps its own fallback; the keys reach
// the readers through the preferences' parents.
TEST_F(ActingPreferencesTest, ReadersFallBackWithoutTheKeysAndFindThemInParents) {
    {
        ActingPalette palette;
        EXPECT_EQ(palette.mFirstActionDelayRange.min, 0.0f);
        EXPECT_EQ(palette.mFirstActionDelayRange.max, 0.0f);
        // The bounds 3 and 4 differ from the constructor's 0, which tells a bound left alone from
        // one overwritten with zero.
        palette.mFirstActionDelayRange = TRange<float>(3.0f, 4.0f);
        palette.ApplyDefaultInitialDelay(ActingPalette::eListening);
        EXPECT_EQ(palette.mFirstActionDelayRange.min, 3.0f) << "a missing key leaves the bound";
        EXPECT_EQ(palette.mFirstActionDelayRange.max, 4.0f);
    }
    EXPECT_EQ(StyleIdleTransitionTime(), 0.5f);
    EXPECT_EQ(ProceduralLookAtFadeTime(), 0.6f);
    EXPECT_EQ(AutoLookAtBasePriority(), 0);
    // Compare this pair with the one after the parent is added: a base priority of 50 moves the
    // automatic look from 0 to 50, but the commanded look from 100 to 350, not to 150.
    EXPECT_EQ(CommandLookAtBasePriority(), 100);
    EXPECT_EQ(LookPriorityIncrement(), 10);

    // A key of another type is not the reader's.
    PrefsSet().SetKeyValue(String("Style Idle Transition Time"), String("slow"), true);
    EXPECT_EQ(StyleIdleTransitionTime(), 0.5f);

    // The parent holds just one bound of each pair, the talking minimum and the listening maximum,
    // so each bound has to be looked up on its own.
    Handle<PropertySet> acting = MakeSet("acting_parent.prop");
    Of(acting).SetKeyValue(String("Default min delay for first talking gesture"), 0.25f, true);
    Of(acting).SetKeyValue(String("Default max delay for first listening gesture"), 2.0f, true);
    Of(acting).SetKeyValue(String("Procedural Look At Fade Time"), 0.3f, true);
    Of(acting).SetKeyValue(String("Procedural Look At Base Priority"), 50, true);
    PrefsSet().AddParent(acting);
    {
        ActingPalette palette;
        EXPECT_EQ(palette.mFirstActionDelayRange.min, 0.25f);
        EXPECT_EQ(palette.mFirstActionDelayRange.max, 0.0f) << "the missing bound stays 0";
        // Only the listening maximum is found, so the range becomes 0.25 to 2: its lower bound is
        // still the one the constructor took for talking.
        palette.ApplyDefaultInitialDelay(ActingPalette::eListening);
        EXPECT_EQ(palette.mFirstActionDelayRange.min, 0.25f);
        EXPECT_EQ(palette.mFirstActionDelayRange.max, 2.0f);
        // The kinds run from 1 to 3. For 7 there is no key to read, so the range stays as it was.
        palette.ApplyDefaultInitialDelay(7);
        EXPECT_EQ(palette.mFirstActionDelayRange.max, 2.0f) << "no such kind";
    }
    EXPECT_EQ(ProceduralLookAtFadeTime(), 0.3f);
    EXPECT_EQ(AutoLookAtBasePriority(), 50);
    EXPECT_EQ(CommandLookAtBasePriority(), 350);
    // The parent is local to this test and is detached before its handle goes away.
    PrefsSet().ClearParents();
}

TEST_F(ActingPreferencesTest, WithoutPreferencesTheFallbacksApply) {
    // Here the preferences handle itself is empty, not just short of keys. The replacement has to
    // be in place before the palette is made, because its constructor already asks for
    // preferences.
    ScopedSeamFill<decltype(Seams::GetPrefs)> none{Seams::GetPrefs, [] { return Handle<PropertySet>(); }};
    ActingPalette palette;
    EXPECT_EQ(palette.mFirstActionDelayRange.min, 0.0f);
    EXPECT_EQ(palette.mFirstActionDelayRange.max, 0.0f);
    EXPECT_EQ(StyleIdleTransitionTime(), 0.5f);
    EXPECT_EQ(ProceduralLookAtFadeTime(), 0.6f);
    // The results equal those for missing keys, so callers need not tell the two cases apart.
    EXPECT_EQ(CommandLookAtBasePriority(), 100);
}

} // namespace
