// Exchange chores (created as files, rebuilt from the lines) and the line
// checks and export rows.
#include <filesystem>
#include <string>

#include "DialogFixture.h"
#include "core/Console.h"
#include "anim/KeyframedValue.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "resource/ObjCache.h"
#include "scene/ActorAgentMapper.h"

namespace {

// Sets up a cast, a chore folder and a language database for the exchanges under test. Exchange
// makes the exchanges, and Reread loads a chore from its file, so a test can tell what is in
// memory from what was saved.
class DialogChores : public DialogFixture {
protected:
    // The base goes first, since the temporary folder and the preferences used here belong to it.
    // The cast is then written as a file and named in the preferences.
    void SetUp() override {
        DialogFixture::SetUp();
        // Bob plays B, Ann plays A; the narrator speaks action lines.
        ActorAgentMapper cast;
        cast.mActorAgentMap.SetKeyValue(String("Bob"), String("B"), true);
        cast.mActorAgentMap.SetKeyValue(String("Ann"), String("A"), true);
        cast.mActionActors.insert(String("Narrator"));
        mTemp.Write("cast.aam", Written(cast, "cast.aam"));
        Of(Prefs()).SetKeyValue(String("Actor to Agent Map"), String("cast.aam"), true);
        // The chore folder must be there when the game folder is mounted.
        mTemp.Write("Chores/Dialog/readme.txt", "");
        mLocation->SetPath(String(mFolder.c_str()), true);

        LanguageDatabase database;
        // The ids pick the cases: 1 and 2 are plain lines by a cast actor, 3 belongs to the action
        // actor, 4 carries notes and commands, and 6 is spoken by someone outside the cast. Ids
        // without an entry, such as 9, stand for missing lines.
        database.mLanguageResources[1] = Line(1, "BOB", "First.");
        database.mLanguageResources[2] = Line(2, "BOB", "Second.");
        database.mLanguageResources[3] = Line(3, "NARRATOR", "Meanwhile.");
        database.mLanguageResources[4] = Line(4, "BOB", "Hi [calm down] there {very angry} and {look at Ann} then {stop}.");
        database.mLanguageResources[6] = Line(6, "STRANGER", "Who?");
        WriteDatabase("english.langdb", database);
        SetLanguageDatabase(String("english.langdb"));
    }
    void TearDown() override {
        // The handle lets go of the cached resource before the base takes its own setup down.
        mHandle.Clear();
        DialogFixture::TearDown();
    }
    // "<name>.style" with one palette class, "angry".
    void WriteGuide(const char* name) {
        StyleGuide guide;
        guide.mPaletteClasses.AddElement()->mName = "angry";
        mTemp.Write(name, Written(guide, name));
    }
    // An exchange of a cached resource "talk.dlg" speaking `ids`.
    DialogExchange* Exchange(std::initializer_list<int> ids) {
        // Only the first call makes the resource; later exchanges of the same test go into it,
        // each under a new solo item.
        if (!mResource) {
            mResource = new DialogResource;
            mResource->SetObjectName(String("talk.dlg"));
            mHandle = gpObjCache->Create(String("talk.dlg"), mResource, GetMetaClassDescription<DialogResource>());
        }
        DialogItem* item = nullptr;
        mResource->mSoloItems.Push(mResource->AddResItem(String("solo"), &item));
        DialogExchange* exchange = item->AddExchange();
        // The order of the ids is the order in which the lines are spoken.
        for (int id : ids) exchange->AddLine()->mLangResProxy.mLangID = id;
        return exchange;
    }
    // Null when the exchange has no chore, which tests rely on. This function hides the base's
    // functions of the same name, so the using line below is needed for Of(Prefs()).
    static Chore* Of(DialogExchange* exchange) { return static_cast<Chore*>(exchange->mhChore.GetHandleObjectPointer()); }
    using DialogFixture::Of;
    // The chore as its file holds it.
    std::unique_ptr<Chore> Reread(const char* name) {
        // Reads the file into a new object and does not ask the cache, which would hand back the
        // chore already in memory. A file that is absent or does not parse gives null.
        auto chore = std::make_unique<Chore>();
        MetaStream stream;
        if (!stream.OpenPath(String(PathOf(std::string("Chores/Dialog/") + name).c_str()))) return nullptr;
        PerformSerialize(chore.get(), GetMetaClassDescription<Chore>(), stream);
        return stream.HasFailed() ? nullptr : std::move(chore);
    }
    bool InFolder(const std::string& name) const { return std::filesystem::exists(mTemp.Path() / "Chores/Dialog" / name); }

    // Borrowed pointer: the object is handed to the cache in Exchange and mHandle refers to it
    // there.
    DialogResource* mResource = nullptr;
    HandleBase mHandle;
};

TEST_F(DialogChores, CreateChoreNamesAFreshFileInsideTheChoreFolder) {
    // This file takes the name "Scene_A.chore", which "Scene A" turns into once its space is
    // replaced. The new chore therefore gets another "_" in front, although the first file lies
    // outside the chore folder.
    Chore other;
    mTemp.Write("Scene_A.chore", Written(other, "Scene_A.chore"));
    DialogExchange* exchange = Exchange({1});
    // The cache keeps names in lower case; the file keeps the name's case.
    EXPECT_EQ(Str(exchange->CreateChore(String("Scene A")).GetObjectName()), "_scene_a.chore");
    EXPECT_TRUE(InFolder("_Scene_A.chore"));
    ASSERT_NE(Of(exchange), nullptr);
    EXPECT_EQ(Str(Of(exchange)->mName), "_Scene_A.chore");

    struct Case {
        const char* name;
        const char* file;
    };
    // Folder separators are turned into "_" like the other characters a file
    // name cannot hold, so no name leads out of the folder.
    const Case cases[] = {
        {"Talk.CHORE", "Talk.CHORE"},
        {"..\\x", ".._x.chore"},
        {"../y", ".._y.chore"},
        {"a:b?", "a_b_.chore"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(exchange->CreateChore(String(c.name)).GetObjectName().IsEqualNoCase(String(c.file)));
        EXPECT_TRUE(InFolder(c.file));
    }
    // These are the places the two names with ".." would have reached had their separators been
    // kept.
    EXPECT_FALSE(std::filesystem::exists(mTemp.Path() / "Chores/x.chore"));
    EXPECT_FALSE(std::filesystem::exists(mTemp.Path() / "Chores/y.chore"));

    // An empty name makes no file; it takes the chore off the exchange.
    exchange->CreateChore(String());
    EXPECT_TRUE(exchange->mhChore.GetObjectName().empty());
    EXPECT_EQ(Of(exchange), nullptr);
}

// Without the chore folder in the game data nothing can be written: a maker
// following the page hears why, on a channel shown by default, and the folder
// is named. With the folder there the chore is made without a word on it.
TEST_F(DialogChores, AChoreThatCannotBeWrittenIsReportedWithItsFolder) {
    // Static, because the watcher is a lambda without captures and can reach only static storage.
    // It outlives a pass, hence the clear at the top of the loop.
    static std::vector<std::string> errors;
    const ConsoleReportWatcher old = SetConsoleReportWatcher([](int, const char* channel, const String& text) {
        if (channel && std::string(channel) == "ScriptError") errors.emplace_back(text.c_str(), text.size());
    });
    // The pass with the folder has to come first, as the other one deletes it for good.
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "with the folder" : "without it");
        errors.clear();
        if (!folder) std::filesystem::remove_all(mTemp.Path() / "Chores");
        DialogExchange* exchange = Exchange({1});
        exchange->CreateChore(String(folder ? "made" : "lines"));
        EXPECT_EQ(Of(exchange) != nullptr, folder);
        if (folder) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Could not write the chore \"lines.chore\": the game data has no folder \"" +
                                 (mTemp.Path() / "Chores/Dialog/").string() + "\"");
    }
    // The watcher is global, so the old one is put back for the tests that follow.
    SetConsoleReportWatcher(old);
}

TEST_F(DialogChores, BuildChoreLaysTheLinesOutOneAfterAnother) {
    WriteVoice("1.vox", 2.0f);
    WriteVoice("2.vox", 3.0f);
    DialogExchange* exchange = Exchange({1, 3, 2});
    exchange->CreateChore(String("lines"));
    // The second pass builds over the result of the first: agents, resources and blocks must have
    // the same counts, so a build replaces the old content and does not add to it.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Reports().clear();
        exchange->BuildChore(nullptr, nullptr);
        // Bob has no style guide, as a speaker may: no file is missing for that.
        EXPECT_FALSE(Reported("bob.style")) << Reports().front();
        Chore* chore = Of(exchange);
        ASSERT_NE(chore, nullptr);
        // The narrator's action line is left out; Bob speaks as B.
        ASSERT_EQ(chore->GetNumAgents(), 1);
        ChoreAgent* bob = chore->GetAgent(0);
        EXPECT_EQ(Str(bob->GetName()), "B");
        ChoreResource* first = chore->GetResource(chore->FindResourceIndex(String("1.langres")));
        ChoreResource* second = chore->GetResource(chore->FindResourceIndex(String("2.langres")));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(chore->FindResourceIndex(String("3.langres")), -1);
        ASSERT_EQ(first->mBlocks.GetSize(), 1);
        ASSERT_EQ(second->mBlocks.GetSize(), 1);
        EXPECT_FLOAT_EQ(first->mBlocks[0].mStartTime, 0.0f);
        // The first voice ends at 2.0 and the pause after it lasts 0.25 to 0.35 seconds. The range
        // allows for a pause that is not fixed, and 1e-4 for float rounding.
        EXPECT_GE(second->mBlocks[0].mStartTime, 2.25f - 1e-4f);
        EXPECT_LE(second->mBlocks[0].mStartTime, 2.35f + 1e-4f);
        // The chore ends with its last block, with no pause after it.
        EXPECT_FLOAT_EQ(chore->mLength, second->mBlocks[0].mEndTime);
        EXPECT_EQ(bob->mResources.GetSize(), 2);

        // The test never calls Save: BuildChore writes the file itself, and on each pass the file
        // must agree with the chore in memory.
        std::unique_ptr<Chore> saved = Reread("lines.chore");
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->GetNumResources(), chore->GetNumResources());
        EXPECT_FLOAT_EQ(saved->mLength, chore->mLength);
    }

    // A copy plays the same chore.
    DialogExchange* copy = Exchange({});
    // The copy has no lines or chore of its own before this. Afterwards both exchanges point at
    // the same chore object, so a rebuild through one changes what the other plays.
    copy->CopyFrom(*exchange);
    EXPECT_EQ(Of(copy), Of(exchange));
}

TEST_F(DialogChores, ActionLinesOnlyClearTheChoreWithoutSavingIt) {
    DialogExchange* exchange = Exchange({3});
    exchange->CreateChore(String("narration"));
    // Agent X is saved to the file as a marker. The build then empties the chore in memory but
    // does not save it, so the file still holds one agent.
    Of(exchange)->AddAgent(String("X"));
    ASSERT_TRUE(exchange->mhChore.Save());
    exchange->BuildChore(nullptr, nullptr);
    EXPECT_EQ(Of(exchange)->GetNumAgents(), 0);
    std::unique_ptr<Chore> saved = Reread("narration.chore");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetNumAgents(), 1);

    // Without a chore nothing is built.
    DialogExchange* bare = Exchange({1});
    Reports().clear();
    bare->BuildChore(nullptr, nullptr);
    // The build must not fail silently here: it leaves a report behind.
    EXPECT_FALSE(Reports().empty());
}

TEST_F(DialogChores, AResolvedStyleGuideBeatsTheOneNamedAfterTheActor) {
    WriteGuide("bob.style");
    WriteGuide("other.style");
    WriteVoice("1.vox", 2.0f);
    DialogExchange* exchange = Exchange({1});
    exchange->CreateChore(String("styled"));
    // Resolved guides are keyed by the actor's name in lower case, while the chore's references
    // below are keyed by the agent, "B". Both guide files exist, so only the order of preference
    // decides.
    exchange->ResolvedStyleGuides()[String("bob")].SetStyleGuide(Handle<StyleGuide>(String("other.style")));
    exchange->BuildChore(nullptr, nullptr);
    Map<String, StyleGuideRef>& refs = Of(exchange)->GetStyleGuideRefs();
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(Str(refs.begin()->first), "B");
    EXPECT_EQ(Str(refs.begin()->second.GetStyleGuideHandle().GetObjectName()), "other.style");

    // Without a resolved guide, "<actor>.style" serves; without either, none.
    exchange->ResolvedStyleGuides() = Map<String, StyleGuideRef>();
    // The same chore is built again: there is still one reference, now to the other guide, so the
    // earlier one was replaced.
    exchange->BuildChore(nullptr, nullptr);
    ASSERT_EQ(Of(exchange)->GetStyleGuideRefs().size(), 1u);
    EXPECT_EQ(Str(Of(exchange)->GetStyleGuideRefs().begin()->second.GetStyleGuideHandle().GetObjectName()),
              "bob.style");
    DialogExchange* ann = Exchange({6});
    ann->CreateChore(String("stranger"));
    Reports().clear();
    ann->BuildChore(nullptr, nullptr);
    EXPECT_TRUE(Of(ann)->GetStyleGuideRefs().empty());
    EXPECT_TRUE(Reported("stranger"));
}

// The editor keys given to the build survive its clearing: its auto-acting cuts
// the scene's camera to the speaker's, and the file it saves holds the cuts.
TEST_F(DialogChores, ImportedCameraKeysCutTheCameraInTheSavedChore) {
    WriteVoice("1.vox", 2.0f);
    DialogExchange* exchange = Exchange({1});
    exchange->CreateChore(String("cuts"));
    PropertySet keys;
    // The scene's name tells the build which agent owns the camera track. The other key starts
    // with the agent's name, "B", not with the actor's.
    keys.SetKeyValue<String>(String("AD Scene Name"), String("stage.scene"), true);
    keys.SetKeyValue<String>(String("B:AD Cam 1"), String("close"), true);
    // The keys go in as an argument because the build empties the chore first; what was stored in
    // the chore before would be gone.
    exchange->BuildChore(&keys, nullptr);
    std::unique_ptr<Chore> saved = Reread("cuts.chore");
    ASSERT_NE(saved, nullptr);
    // The saved chore holds an agent named after the scene beside the speaker's, and the cuts lie
    // on that agent.
    ChoreAgent* stage = saved->GetAgent(saved->FindAgentIndex(String("stage.scene")));
    ASSERT_NE(stage, nullptr);
    ChoreResource* track = stage->GetAgentResource(false);
    // The cast gives null if the track is missing its camera value or holds one of another type,
    // so the check below covers both.
    auto* cuts = track ? dynamic_cast<KeyframedValue<String>*>(track->FindControlValue(String("Active Camera"))) : nullptr;
    ASSERT_NE(cuts, nullptr);
    EXPECT_NE(cuts->mFlags & eValueFlag_Property, 0);
    // One speaking line makes one cut. Its value joins the chore's file name and the camera's name
    // with a colon.
    ASSERT_EQ(cuts->mSamples.mSize, 1);
    EXPECT_EQ(Str(cuts->mSamples[0].mValue), "cuts.chore:close");
}

TEST_F(DialogChores, ValidationReportsOnlyTheSpansThatFail) {
    WriteGuide("bob.style");
    DialogExchange* exchange = Exchange({4, 1});
    DialogLine* line = exchange->GetLine(0);
    // Starts with old text, to show that a line without failures empties the report and does not
    // merely leave it alone.
    String report("old");
    EXPECT_TRUE(line->ValidateActingCommands(report));
    EXPECT_EQ(Str(report), "");
    EXPECT_TRUE(exchange->GetLine(1)->ValidateActingCommands(report));
    EXPECT_EQ(Str(report), "");

    // Takes the line off the database, so the prefix and text set next are the ones checked.
    line->mLangResProxy.mLangID = -1;
    line->mLangResProxy.SetPrefix(String("BOB"));
    line->mLangResProxy.SetText(String("Well {stop} and {look} now"));
    // "{stop}" is complete by itself, but "{look}" names no target. One failing span fails the
    // line, and the report lists that span only, without its braces.
    EXPECT_FALSE(line->ValidateActingCommands(report));
    EXPECT_EQ(Str(report), "The following acting commands failed to parse:\n" + std::string(53, '-') + "\n- look\n");
}

TEST_F(DialogChores, ExportRows) {
    WriteGuide("bob.style");
    WriteVoice("4.vox", 1.0f);
    DialogExchange* exchange = Exchange({4, 6});
    DialogLine* line = exchange->GetLine(0);
    const std::string text = "Hi [calm down] there {very angry} and {look at Ann} then {stop}.";
    // The columns before the text: language id, name of the resource, and the actor's prefix as
    // the database spells it.
    const std::string head = "4\ttalk.dlg\tBOB\t";
    auto options = [](std::initializer_list<int> flags) {
        LineExportOptions o;
        // The flags are picked by their place in this array, so options({4, 5}) strips the notes
        // and lists them. A change to the order here changes the meaning of the cases below.
        bool* all[] = {&o.mbStripActCommands, &o.mbListActCommands, &o.mbStripLookCommands,
                       &o.mbListLookCommands, &o.mbStripNotes,       &o.mbListNotes,
                       &o.mbMarkVoiceFiles,   &o.mbReserved,         &o.mbActorLinesOnly};
        for (int flag : flags) *all[flag] = true;
        return o;
    };
    struct Case {
        const char* what;
        int number, width;
        LineExportOptions options;
        std::string row;
    };
    // After the text come the number, a true or false column, and then whatever the options add.
    // The number is filled with zeros up to the width, 10 at 6 giving 000010, and a longer one is
    // never cut. Stripping removes just the braces or brackets and what they hold, so the spaces
    // on both sides remain.
    const Case cases[] = {
        {"padded", 10, 6, options({}), head + text + "\t000010\ttrue"},
        {"longer than the width", 1234567, 3, options({7}), head + text + "\t1234567\ttrue"},
        {"notes listed and stripped", 1, 1, options({4, 5}),
         head + "Hi  there {very angry} and {look at Ann} then {stop}.\t1\ttrue\t[calm down]"},
        {"acting stripped, the plain stop stays", 1, 1, options({0}),
         head + "Hi [calm down] there  and {look at Ann} then {stop}.\t1\ttrue"},
        {"both stripped, the plain stop goes", 1, 1, options({0, 2}),
         head + "Hi [calm down] there  and  then .\t1\ttrue"},
        {"commands listed", 1, 1, options({1, 3}), head + text + "\t1\ttrue\t{very angry}\t{look at Ann}"},
        {"an actor's line", 1, 1, options({8}), head + text + "\t1\ttrue"},
        {"voice", 1, 1, options({6}), head + text + "\t1\ttrue\tEXISTS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old content shows that the row is replaced and not appended to.
        String row("old");
        line->WriteExportRow(row, c.number, c.width, &c.options);
        EXPECT_EQ(Str(row), c.row);
    }
    String row;
    // A null pointer for the options gives the same row as options with no flag set.
    line->WriteExportRow(row, 2, 2, nullptr);
    EXPECT_EQ(Str(row), head + text + "\t02\ttrue");

    DialogLine* stranger = exchange->GetLine(1);
    LineExportOptions actorsOnly = options({8}), voice = options({6});
    stranger->WriteExportRow(row, 1, 1, &actorsOnly);
    // With actor lines only, a speaker outside the cast gets an empty row, not a partial one;
    // whatever the string held before is gone.
    EXPECT_EQ(Str(row), "");
    stranger->WriteExportRow(row, 1, 1, &voice);
    EXPECT_EQ(Str(row), "6\ttalk.dlg\tSTRANGER\tWho?\t1\ttrue\t");
    stranger->mLangResProxy.mLangID = 9;
    stranger->WriteExportRow(row, 1, 1, nullptr);
    EXPECT_EQ(Str(row), "9\ttalk.dlg\tSTRANGER\tWho?\t1\tfalse");
}

}  // namespace
