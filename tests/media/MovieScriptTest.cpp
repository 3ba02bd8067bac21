// The "LuaMovie" functions from Lua: their records, their arguments, the chore played
// beside a movie, and what they do without a game window.
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreScriptArguments.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "media/MovieCaptureInfo.h"
#include "media/MovieFixture.h"
#include "meta/MetaClassDescription.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"

namespace {

using PC = PlaybackController;

// The controller made last, or null.
PC* Newest() {
    // Walks the whole list and keeps the last entry, which relies on new controllers being added
    // at the end.
    PC* newest = nullptr;
    for (PC* c = PC::GetFirst(); c; c = PC::GetNext(c)) newest = c;
    return newest;
}

class MovieScriptTest : public MovieFixture {};

// Walks the registration list from its head and compares name, prototype and help text together,
// so a changed order fails as well as a changed text.
TEST_F(MovieScriptTest, TheCategoryListsItsFourFunctionsInOrderWithTheirTexts) {
    std::vector<std::vector<std::string>> records;
    for (LuaFunctionRegObject* r = LuaMovieFunctions.mpHead; r; r = LuaFunctionList::Next(r))
        records.push_back({r->mName, r->mPrototype, r->mHelp});
    const std::vector<std::vector<std::string>> expected = {
        {"MoviePlay", "nil MoviePlay(movie_file)", "Play the move"},
        {"MoviePlayAndDialogRun", "int MoviePlayAndDialogRun(movie_file,resource,dialogName)",
         "Play the movie and Run the dialog or solo item within the resource.  Returns an integer id for the "
         "instance.\nOptional 4th parameter is the name of the start branch."},
        {"MoviePlayAndChorePlay", "controller MoviePlayAndChorePlay(movie_file,chore)",
         "Play the specified chore.\nFirst optional parameter is controller priority (default is 100).\nAdditional "
         "optional parameters are for remapping chore agent names:\neach pair of parameters specifies the current "
         "agent name, followed by the new agent name."},
        {"MovieSetRenderAgent", "nil MovieSetRenderAgent(agent)", "Set the name of the agent to draw the movie onto"},
    };
    EXPECT_EQ(records, expected);
}

TEST_F(MovieScriptTest, TheChoreArgumentsAfterTheMoviePairUpFromTheFourth) {
    lua_State* L = ScriptManager::GetState();
    struct Case {
        const char* arguments; // after the movie and the chore
        int priority;
        std::map<std::string, std::string> remap;
    };
    // The cases fix the rules: a missing priority is 100, a fraction is cut off (55.9 gives 55), a
    // name without a partner is dropped, and a name given twice keeps its last partner.
    for (const Case& c : {
             Case{"", 100, {}},
             Case{"55.9", 55, {}},
             Case{"7, 'a'", 7, {}},
             Case{"7, 'a', 'b'", 7, {{"a", "b"}}},
             Case{"7, 'a', 'b', 'c'", 7, {{"a", "b"}}},
             Case{"7, 'a', 'b', 'a', 'c'", 7, {{"a", "c"}}},
         }) {
        // The two leading strings put the arguments at the stack positions they have in a real
        // call, the priority third and the pairs from the fourth. The comma is added just for a
        // non-empty list, because Lua rejects a trailing one.
        const std::string chunk = std::string("return 'movie', 'chore'") + (*c.arguments ? ", " : "") + c.arguments;
        ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test"), 0);
        ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
        const ChoreScript::PlayArguments read = ChoreScript::ReadPlayArguments(L, 3, lua_gettop(L));
        // Empties the stack of the shared script state, so the next case's values start at
        // position 1 again.
        lua_settop(L, 0);
        EXPECT_EQ(read.priority, c.priority) << c.arguments;
        std::map<std::string, std::string> remap;
        for (auto it = read.remap.begin(); it != read.remap.end(); ++it) remap[it->first.c_str()] = it->second.c_str();
        EXPECT_EQ(remap, c.remap) << c.arguments;
    }
}

TEST_F(MovieScriptTest, TheDialogBesideTheMovieRunsAndTheThreadGoesOnNextFrame) {
    StartMovies(64, 48);
    Mount(TestMovies::Get().Make("short.mkv", "32x24", 25, 0.4, false), "short.mkv");
    auto* resource = new DialogResource;
    gpObjCache->Create(String("beside.dlg"), resource, GetMetaClassDescription<DialogResource>());
    resource->SetObjectName(String("beside.dlg"));
    DialogItem* item = nullptr;
    resource->mSoloItems.Push(resource->AddResItem(String("aside"), &item));
    item->mUID = 1;
    GameEngine::Loop();
    // Read before the script runs, so it is the id that the call is about to give its dialog.
    const int id = DialogManager::Get().GetNextID();
    Ok("resumed = false; ThreadStart(function() MoviePlayAndDialogRun('short.mkv', 'beside.dlg', 'aside'); "
       "resumed = true end)");
    EXPECT_TRUE(InMovieMode());
    EXPECT_TRUE(DialogManager::Get().IsPendingSoloItem(id)) << "the solo item runs under the id pushed";
    EXPECT_FALSE(Global("resumed"));
    Frame();
    // The 0.4 second movie lasts about 20 frames, so this thread, unlike one in MoviePlay, does
    // not wait for its end.
    EXPECT_TRUE(Global("resumed")) << "the thread goes on in the next frame";
    // The dialogs are shut down before the resource they run from is purged from the cache.
    DialogManager::ShutdownAll();
    gpObjCache->Purge(String("beside.dlg"));
}

TEST_F(MovieScriptTest, TheChoreBesideTheMoviePlaysAtThePriorityAndEndsWithIt) {
    StartMovies(64, 48);
    Mount(TestMovies::Get().Make("short.mkv", "32x24", 25, 0.4, false), "short.mkv");
    auto* chore = new Chore;
    chore->mName = "beside.chore";
    // Ten seconds far outlast the 0.4 second movie, so a stop seen below comes from the movie's
    // end and not from the chore's own.
    chore->mLength = 10.0f;
    gpObjCache->Create(String("beside.chore"), chore, GetMetaClassDescription<Chore>());
    GameEngine::Loop();
    GameEngine::Loop();
    // The fraction and the unpaired 'c' are deliberate: the priority becomes 55 and the odd name
    // is ignored without an error.
    Ok("done = false; ThreadStart(function() MoviePlayAndChorePlay('short.mkv', 'beside.chore', 55.9, 'a', 'b', 'c'); "
       "done = true end)");
    // Holding the controller through a Ptr keeps it readable after it has stopped, for the checks
    // at the end.
    Ptr<PC> controller(Newest());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->mPriority, 55);
    EXPECT_TRUE(controller->IsPlaying());
    const uint32_t stops = controller->GetStopCount();
    int frames = 0;
    // The limit of 100 frames keeps a thread that does not wake from hanging the test. More than
    // 10 frames shows that the script waited for the movie.
    while (!Global("done") && frames < 100) {
        EXPECT_FALSE(controller->HasFlags(PC::eLooping));
        Frame();
        ++frames;
    }
    EXPECT_TRUE(Global("done"));
    EXPECT_GT(frames, 10);
    // Comparing with the count taken earlier proves exactly one stop, which a check of IsPlaying
    // alone could not.
    EXPECT_EQ(controller->GetStopCount(), stops + 1) << "stopped with the movie";
    EXPECT_FALSE(controller->IsPlaying());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MovieScriptTest, WithoutAWindowNothingPlaysAndNothingWaits) {
    // StartMovies is not called here, so there is no game window and no movie is mounted. The
    // thread has to run to its end inside this call, with no frame to wake it.
    Ok("done = false; ThreadStart(function() MoviePlay('intro.mkv'); done = true end)");
    EXPECT_TRUE(Global("done")) << "MoviePlay returned at once";
    // Used for comparison alone: if the newest controller is still the same one, or still null, no
    // chore was started.
    const PC* newest = Newest();
    auto* chore = new Chore;
    chore->mName = "alone.chore";
    gpObjCache->Create(String("alone.chore"), chore, GetMetaClassDescription<Chore>());
    Ok("done = false; ThreadStart(function() MoviePlayAndChorePlay('intro.mkv', 'alone.chore'); done = true end)");
    EXPECT_TRUE(Global("done"));
    EXPECT_EQ(Newest(), newest) << "no chore played";
    Ok("MovieSetRenderAgent('nobody')");
    EXPECT_TRUE(HeadlessMessageBoxes::Instance().GetShown().empty());
}

TEST_F(MovieScriptTest, WrongCountsAndUnknownAgentsChangeNothing) {
    StartMovies(64, 48);
    Errors().clear();
    // Each of the four calls has a wrong number of arguments and adds one error. The chunk itself
    // still runs to its end, so a wrong count is reported without stopping the script.
    Ok("a = MoviePlay(); b = MoviePlay('x', 'y'); MovieSetRenderAgent(); MovieSetRenderAgent('a', 'b')");
    EXPECT_EQ(Errors().size(), 4u);
    EXPECT_FALSE(InMovieMode());
    Ok("MovieSetRenderAgent('nobody')");
    EXPECT_EQ(Playback().GetRenderAgent(), nullptr);
    // The chore is looked up before the movie mode is entered, so a failed load leaves the window
    // as it was.
    Ok("c = MoviePlayAndChorePlay('x', 'no such.chore')");
    EXPECT_FALSE(InMovieMode()) << "a chore that does not load plays no movie";
}

TEST_F(MovieScriptTest, CaptureSettingsConstructAsThirtyFramesUncompressed) {
    const MovieCaptureInfo info;
    EXPECT_EQ(info.mFPS, 30);
    EXPECT_EQ(info.mCType.mVal, MovieCaptureInfo::eUncompressed);
    MetaClassDescription* description = GetMetaClassDescription<MovieCaptureInfo>();
    ASSERT_NE(description, nullptr);
    std::vector<std::string> members;
    // Collects the member names in the order of the description's linked list, so the comparison
    // covers their order too.
    for (MetaMemberDescription* m = description->mpFirstMember; m; m = m->mpNextMember) members.push_back(m->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"mFPS", "mCType"}));
}

} // namespace
