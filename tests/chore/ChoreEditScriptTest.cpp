// The "LuaChore" editing functions from Lua: each row runs a call on the chores
// "edit" and "sub" and gives the printed result; the rows share their chores,
// so each sees what the rows before it did.
#include <string>

#include "ChorePlayFixture.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "core/Quaternion.h"
#include "script/ScriptCategories.h"

namespace {

// Runs script calls against chores built in C++ and checks both what Lua gets back and what the
// chore then holds. A row pairs a call with its result as text, and RunRows() turns each pair into
// a small Lua chunk. The rows of a test run in order on the same chores, so adding or dropping a
// row changes the track numbers and lengths that later rows and checks expect.
class ChoreEditScriptTest : public ChorePlayFixture {
protected:
    struct Row {
        const char* call;
        const char* result; // tostring of the first result; "none" for no result
    };
    void RunRows(std::initializer_list<Row> rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.call);
            // A call inside a table constructor leaves its results in the table, so a call that
            // returns nothing gives an empty table and the text 'none'. Since 'none' counts as
            // true in Lua, the and/or pair does not fall through to tostring(t[1]) in that case. r
            // is global, so it can still be read after the chunk has ended.
            Ok(std::string("local t = {") + row.call + "} r = table.getn(t) == 0 and 'none' or tostring(t[1])");
            EXPECT_EQ(Text("r"), row.result);
        }
    }
};

TEST_F(ChoreEditScriptTest, TracksBlocksAndTime) {
    // edit starts empty with length 0, so the 5.5 s read later come from its blocks. sub is 2 s
    // long, which decides how much of edit one block of it covers.
    Chore& edit = NewChore("edit.chore", 0);
    Chore& sub = NewChore("sub.chore", 2.0f);
    auto* shortAnimation = new Animation;
    shortAnimation->mLength = 0.5f;
    // short.anm has to be in the cache before the rows run: ChoreSetResourceName takes the track's
    // new length, 0.5 s, from it.
    Handle<Animation> shortWave(mCache->Create(String("short.anm"), shortAnimation, GetMetaClassDescription<Animation>()));
    Track(sub, "wave.anm").AddBlock(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, 2.0f);
    AgentOf(sub, "Hero", {0});
    // Extra is the one agent of sub that edit lacks when sub is added. Hero is there already and
    // must not appear twice, hence the three agents at the end: Hero, Boy and Extra.
    AgentOf(sub, "Extra", {0});
    // wave.anm lasts 2 s, so the blocks cover 1 to 3 and 3.5 to 5.5, and a length of -1 fits the
    // chore to the last end, 5.5. Inserting 2 s moves the blocks to 3 to 5 and 5.5 to 7.5. The
    // removal at 5.2 therefore falls into the gap: it answers true and removes nothing. So true
    // from a block call does not mean that a block changed.
    RunRows({
        {"ChoreAddAgent('edit', 'Hero')", "true"},
        {"ChoreAddResource('edit', 'Nobody', 'wave.anm')", "-1"},
        {"ChoreAddResource('edit', 'Hero', 'wave.anm')", "0"},
        {"ChoreAddBlock('edit', 0, 1.0)", "true"},
        {"ChoreAddResource('edit', 'Hero', 'wave.anm')", "1"},
        {"ChoreAddBlock('edit', 1, 3.5, 0)", "true"},
        {"ChoreAddBlock('edit', 1, 4.0)", "true"}, // refused: inside a block
        {"ChoreSetLength('edit', -1)", "true"},
        {"ChoreGetLength('edit')", "5.5"},
        {"ChoreInsertTime('edit', 2.0)", "none"},
        {"ChoreGetLength('edit')", "7.5"},
        {"ChoreExistResource('edit', 'hero', 'WAVE.ANM')", "true"},
        {"ChoreExistsResource('edit', 'nothing.anm')", "false"},
        {"ChoreSetResourcePriority('edit', 1, 7.9)", "true"},
        {"ChoreGetResourcePriority('edit', 1)", "7"},
        {"ChoreGetResourcePriority('edit', 99)", "0"},
        {"ChoreSetResourcePriority('edit', -1, 5)", "false"},
        {"ChoreRemoveBlock('edit', 0, 5.2)", "true"},
        {"ChoreDuplicateResource('edit', 'Hero', 1)", "true"},
        {"ChoreDuplicateResource('edit', 'Hero', 99)", "false"},
        {"ChoreAddResource('edit', 'Hero', 'wave.anm', true)", "3"},
        {"ChoreRemoveResource('edit', 'Hero', 2)", "true"},
        {"ChoreAddAgent('edit', 'Boy')", "true"},
        {"ChoreRemoveResource('edit', 'Boy', 0)", "true"},
        {"ChoreRemoveResource('edit', 'Nobody', 0)", "false"},
        {"ChoreRemoveResource('edit', 'Hero', -1)", "true"},
        {"ChoreEnableResource('edit', 0, false)", "none"},
        {"ChoreSetResourceNoPose('edit', 0, true)", "none"},
        {"ChoreSetResourceFilterMoverData('edit', 0, true)", "none"},
        {"ChoreSetResourcePlayAsMusic('edit', 0, true)", "none"},
        {"ChoreSetResourceFilterLipSyncAnimation('edit', 99, true)", "none"},
        {"ChoreSetResourceGroup('edit', 0, 'face', 0.5)", "none"},
        {"ChoreSetResourceGroup('edit', 0, 'face', 0.005)", "none"},
        {"ChoreSetResourceGroups('edit', 1, 'face', 0.005, 'body', 1)", "none"},
        {"ChoreSetResourceGroups('edit', 1, 'hand', 1, 'x')", "none"},
        {"ChoreAddChore('edit', 'sub', 1.0)", "none"},
        {"ChoreAddChore('edit', 'sub', 2.0)", "none"},
        {"ChoreAddChore('edit', 'edit', 0)", "none"},
        {"ChoreAddBlock('edit', 2, 1.0, 0, 0)", "true"}, // the fifth ignored, and the fourth with it
        {"ChoreSetResourceName('edit', 1, 'short.anm')", "none"},
        {"ChoreSetResourceName('edit', 99, 'short.anm')", "none"},
        {"ChoreSetLength('edit', 0/0)", "false"},
        {"ChoreAddBlock('edit', 0, 1/0)", "false"},
        {"ChoreGetLength('missing')", "0"},
        {"ChoreAddResource('missing', 'Hero', 'wave.anm')", "-1"},
        {"ChoreSetLength('missing', 1)", "false"},
        {"ChoreAddBlock('missing', 0, 1)", "false"},
        {"ChoreRemoveBlock('missing', 0, 1)", "false"},
        {"ChoreGetLength()", "none"},
        {"ChoreRemoveBlock('edit', 0)", "none"},
    });
    // One report for the agent already there in other case, one for the chore
    // added into itself, two for the wrong counts, one for the odd groups, two for
    // the numbers that are no finite number.
    RunRows({{"ChoreAddAgent('edit', 'HERO')", "false"}});
    // The reports add up as 1 + 1 + 2 + 1 + 2 = 7. The rows with missing chores, agents or track
    // numbers add none, so a new row raises this total if it has a wrong argument count or a
    // number that is not finite.
    EXPECT_EQ(CountOn("ScriptError"), 7u);
    // Track 1 now plays the half-second short.anm; its selected block restarts it.
    edit.GetResource(1)->SetBlockSelected(0, true);
    RunRows({{"ChoreLoopSelectedBlocks('edit', 1)", "none"}, {"ChoreLoopSelectedBlocks('edit', 99)", "none"}});

    // The duplicate took number 2 and the embedded track 3; removing 2 lowered the embedded track
    // to 2, and sub.chore then became 3. The removals of 0 through Boy and of -1 through Hero
    // answered true without taking a track, since neither is a track of that agent.
    ASSERT_EQ(edit.GetNumResources(), 4);
    ChoreResource* first = edit.GetResource(0);
    ASSERT_EQ(first->mBlocks.GetSize(), 1);
    EXPECT_FLOAT_EQ(first->mBlocks[0].mStartTime, 3.0f);
    EXPECT_FLOAT_EQ(first->mBlocks[0].mEndTime, 5.0f);
    EXPECT_FALSE(first->mbEnabled);
    EXPECT_TRUE(first->mbNoPose);
    // Two calls on track 0 set these bits. The lip-sync call named track 99, so the third bit of
    // the mask has to stay clear here.
    EXPECT_EQ(first->mFlags.mFlags & 0x7, 0x1 | 0x4);
    // The amount 0.5 put the group in and 0.005 took it out again.
    EXPECT_TRUE(first->mResourceGroupInclude.empty());
    ChoreResource* second = edit.GetResource(1);
    EXPECT_EQ(second->mBlocks.GetSize(), 1) << "the refused block";
    // Unlike the single-group call, the call for several groups keeps small amounts, so 'face'
    // stays at 0.005 beside 'body'. The call whose last name lacks an amount is refused whole: had
    // its first pair been taken, 'hand' would make three.
    EXPECT_EQ(second->mResourceGroupInclude.size(), 2u);
    EXPECT_FLOAT_EQ(*second->mResourceGroupInclude.Find(String("face")), 0.005f);
    EXPECT_STREQ(second->mResName.c_str(), "short.anm");
    EXPECT_FLOAT_EQ(second->mResLength, 0.5f);
    const KeyframedValue<float>* time = second->FindControlFloat(String("time"));
    ASSERT_NE(time, nullptr);
    // The block runs from 5.5 to 7.5 and the animation lasts 0.5 s, which makes 2.0 / 0.5 = 4
    // passes of two keys each. The curve climbs from 0 to 1 in a pass, and the 0 that restarts it
    // stands 0.0001 s after the 1.
    struct Key {
        float time;
        float value;
    } const loop[] = {{5.5f, 0}, {6.0f, 1}, {6.0001f, 0}, {6.5f, 1}, {6.5001f, 0}, {7.0f, 1}, {7.0001f, 0}, {7.5f, 1}};
    ASSERT_EQ(time->mSamples.GetSize(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(time->mSamples[i].mTime, loop[i].time, 1e-5f);
        EXPECT_FLOAT_EQ(time->mSamples[i].mValue, loop[i].value);
        // A 1 with a restart after it is stepped, so the curve holds 1 until the next key instead
        // of sliding down to 0. The last 1, at index 7, has no restart after it and is not
        // stepped.
        EXPECT_EQ(time->mSamples[i].mTangentMode == KeyframedValueInterface::eTangentStepped, loop[i].value == 1 && i < 7);
    }
    // The fades: three arguments and five take the default (0.25 s), four the one given (none).
    struct Fade {
        int track;
        float start;
        // Seconds between the first two contribution keys. A fade of zero still leaves 0.0001 s,
        // so the keys have distinct times. Track 0 starts at 3.0 and not at 1.0 because the
        // inserted 2 s moved the keys along with the block.
        float ramp;
    } const fades[] = {{0, 3.0f, 0.25f}, {1, 5.5f, 0.0001f}, {2, 1.0f, 0.25f}};
    for (const Fade& fade : fades) {
        SCOPED_TRACE(fade.track);
        const KeyframedValue<float>* contribution = edit.GetResource(fade.track)->FindControlFloat(String("contribution"));
        ASSERT_NE(contribution, nullptr);
        ASSERT_EQ(contribution->mSamples.GetSize(), 4);
        EXPECT_FLOAT_EQ(contribution->mSamples[0].mTime, fade.start);
        EXPECT_NEAR(contribution->mSamples[1].mTime - fade.start, fade.ramp, 1e-5f);
    }
    // The former 3 (embedded under the empty name) answers to 2.
    EXPECT_TRUE(edit.GetResource(2)->mbEmbedded);
    EXPECT_TRUE(edit.GetResource(2)->mResName.empty());
    ChoreResource* nested = edit.GetResource(3);
    EXPECT_STREQ(nested->mResName.c_str(), "sub.chore");
    ASSERT_EQ(nested->mBlocks.GetSize(), 1);
    // The first block of sub covers 1 to 3, so the second add, at 2.0, falls inside it. That call
    // finds the track already there and leaves its block alone, which gives one track with one
    // block.
    EXPECT_FLOAT_EQ(nested->mBlocks[0].mStartTime, 1.0f);
    EXPECT_NE(edit.FindAgentIndex(String("Extra")), -1) << "the sub-chore's agents join";
    EXPECT_EQ(edit.GetNumAgents(), 3);
}

TEST_F(ChoreEditScriptTest, AgentsAttachmentsAndActing) {
    Chore& edit = NewChore("edit.chore", 4.0f);
    Agent* boy = MakeAgent("Boy", false);
    ASSERT_NE(boy, nullptr);
    // Boy's track plays an animation that loads: one that does not is the script's mistake.
    Handle<Animation> shared(mCache->Create(String("shared.anm"), new Animation, GetMetaClassDescription<Animation>()));
    RunRows({
        {"ChoreAddAgent('edit', 'Hero')", "true"},
        {"ChoreAddAgent('edit', 'Boy')", "true"},
        {"ChoreAddResource('edit', 'Hero', 'wave.anm')", "0"},
        {"ChoreAddResource('edit', 'Boy', 'shared.anm')", "1"},
        {"ChoreAddBlockingAnim('edit', 'Hero')", "true"},
        {"ChoreAddBlockingAnim('edit', 'Hero')", "true"},
        {"ChoreAddBlockingAnim('edit', 'Nobody')", "false"},
        {"ChoreRenameAgent('edit', 'Hero', 'Man')", "false"},
    });
    // The rename answered false and still took effect: the agent is now found as Man, and the rows
    // below have to use that name.
    const int man = edit.FindAgentIndex(String("Man"));
    ASSERT_NE(man, -1);
    ChoreAgent* agent = edit.GetAgent(man);
    ChoreResource* blocking = agent->GetBlockingResource(false);
    ASSERT_NE(blocking, nullptr);
    EXPECT_STREQ(blocking->mResName.c_str(), "Man blocking");
    // Adding the blocking animation answered true twice, so the name is counted over all tracks to
    // show that the second call made no second track.
    int blockingTracks = 0;
    for (int i = 0; i < edit.GetNumResources(); ++i)
        blockingTracks += edit.GetResource(i)->mResName.IsEqualNoCase(String("Man blocking"));
    EXPECT_EQ(blockingTracks, 1);
    EXPECT_EQ(blocking->mControlAnimation.mValues.GetSize(), 3) << "one pair of absoluteNode and a contribution";

    // The agent's own track keeps "absoluteNode" values the blocking removal takes away.
    ChoreResource* own = agent->GetAgentResource(true);
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->mResName.c_str(), "Man");
    // Gives the agent's own track the same kind of values as the blocking track, so the removal
    // can be seen to clear them here too while the track itself stays.
    own->AddBlockingValues();
    RunRows({{"ChoreRemoveBlockingAnim('edit', 'Man')", "none"}});
    EXPECT_EQ(agent->GetBlockingResource(false), nullptr);
    EXPECT_EQ(own->FindControlValue(String("absoluteNode")), nullptr);
    RunRows({{"ChoreRemoveBlockingAnim('edit', 'Man')", "none"}});

    // Attachments.
    RunRows({
        {"ChoreSetAttachmentAgent('edit', 'Man', 'Boy', 'hand')", "none"},
        {"ChoreSetAttachmentAgent('edit', 'Man', '', 'wrist')", "none"},
        {"ChoreSetAttachmentPosition('edit', 'Man', 1, 2, 3)", "none"},
        {"ChoreSetAttachmentPreserveWorldPos('edit', 'Man', false)", "none"},
        {"ChoreSetAttachmentLeaveAttached('edit', 'Man', true)", "none"},
        {"ChoreSetAttachmentRotation('edit', 'Man', 0, 90, 0)", "none"},
    });
    // Attaching to 'Boy' and then to an empty name turns the attachment off but still stores the
    // new node, 'wrist'. The position, rotation and flag calls after that fill their fields
    // without turning it on again.
    ChoreAgent::Attachment& attachment = agent->mAttachment;
    EXPECT_FALSE(attachment.mbDoAttach);
    EXPECT_STREQ(attachment.mAttachToNode.c_str(), "wrist");
    EXPECT_EQ(attachment.mAttachPos, Vector3(1, 2, 3));
    EXPECT_FALSE(attachment.mbAttachPreserveWorldPos);
    EXPECT_TRUE(attachment.mbLeaveAttachedWhenComplete);
    Quaternion expected;
    // The script gives degrees and SetEuler takes radians: 90 * pi / 180 = 1.5707963.
    expected.SetEuler(0.0f, 1.5707963f, 0.0f);
    EXPECT_NEAR(attachment.mAttachQuat.y, expected.y, 1e-6f);
    EXPECT_NEAR(attachment.mAttachQuat.w, expected.w, 1e-6f);
    for (const char* quat : {"0, 0, 0, 2", "0, 0, 0, 0"}) {
        SCOPED_TRACE(quat);
        // Starts from a rotation neither call asks for, so a call that changed nothing would fail.
        // (0, 0, 0, 2) is scaled to length 1, giving w = 2 / 2 = 1; four zeros have no length to
        // divide by and end with w = 1 as well.
        attachment.mAttachQuat = Quaternion(1, 0, 0, 0);
        // The c_str() pointer belongs to a temporary string that lives until the whole statement
        // ends, after RunRows() has returned. A row stored in a variable first would keep a
        // dangling pointer.
        RunRows({{(std::string("ChoreSetAttachmentQuaternion('edit', 'Man', ") + quat + ")").c_str(), "none"}});
        EXPECT_EQ(attachment.mAttachQuat.w, 1.0f);
        EXPECT_EQ(attachment.mAttachQuat.x, 0.0f);
    }

    // Random sound effects: one of Boy's three voices on, the sounds left alone.
    for (const char* effect : {"a.vox", "b.vox", "c.vox", "d.aud", "e.aud"})
        RunRows({{(std::string("ChoreAddResource('edit', 'Boy', '") + effect + "')").c_str(),
                  std::to_string(edit.GetNumResources()).c_str()}});
    // Each add had to return the track count from before it, so the new tracks are the last five,
    // in the order listed.
    const int firstEffect = edit.GetNumResources() - 5;
    edit.GetResource(firstEffect + 3)->mbEnabled = false;
    RunRows({{"ChoreAgentEnableRandomSFX('edit', 'Boy')", "none"}});
    // Which voice is picked is random, so the test counts how many are on instead of naming one.
    int on = 0;
    for (int i = 0; i < 3; ++i) on += edit.GetResource(firstEffect + i)->mbEnabled;
    EXPECT_EQ(on, 1);
    EXPECT_FALSE(edit.GetResource(firstEffect + 3)->mbEnabled);
    EXPECT_TRUE(edit.GetResource(firstEffect + 4)->mbEnabled);

    // Removing Boy keeps the track Man plays too.
    ChoreAgent* manAgent = edit.GetAgent(edit.FindAgentIndex(String("Man")));
    // Track 1 is shared.anm. With Man playing it too it outlives Boy, while a.vox, which only Boy
    // played, goes with him.
    manAgent->AddResourceIndex(1);
    RunRows({{"ChoreRemoveAgent('edit', 'Boy')", "true"}, {"ChoreRemoveAgent('edit', 'Boy')", "false"}});
    EXPECT_NE(edit.FindResourceIndex(String("shared.anm")), -1);
    EXPECT_EQ(edit.FindResourceIndex(String("a.vox")), -1);

    // Acting on missing chores and agents does nothing.
    RunRows({{"ChoreAutoActAgent('missing', 'Man')", "none"},
             {"ChoreAutoActAgent('edit', 'Nobody')", "none"},
             {"ChoreAutoAct('missing')", "none"},
             {"ChoreSynchronizeLanguageResources('missing')", "none"}});
    EXPECT_EQ(CountOn("ScriptError"), 0u);
}

// wave.anm plays in walk.chore while another chore embeds it and lets it go:
// the playing chore and whoever names wave.anm keep the cached object and its
// unsaved edit.
TEST_F(ChoreEditScriptTest, EmbeddingLeavesTheCachedObjectToWhoeverPlaysIt) {
    Ptr<PC> walking = Play(Walk());
    // Looping keeps walk.chore playing through the 0.5 s before the edits and the 1 s of frames
    // after them.
    walking->SetFlags(PC::eLooping);
    Frame(0.5f);
    auto* wave = static_cast<Animation*>(mWave.GetHandleObjectPointer());
    wave->mLength = 2.5f; // an edit not written to any file
    NewChore("edit.chore", 1.0f);
    // Both ways of letting go are tried, with and without a name for the copy: first the track is
    // removed, then the agent together with its track. The second add returns 0 again because the
    // first removal emptied the track list.
    RunRows({
        {"ChoreAddAgent('edit', 'Hero')", "true"},
        {"ChoreAddResource('edit', 'Hero', 'wave.anm', true, 'mine')", "0"},
        {"ChoreRemoveResource('edit', 'Hero', 0)", "true"},
        {"ChoreAddResource('edit', 'Hero', 'wave.anm', true)", "0"},
        {"ChoreRemoveAgent('edit', 'Hero')", "true"},
    });
    for (int i = 0; i < 4; ++i) Frame(0.25f);
    EXPECT_TRUE(mCache->Contains(String("wave.anm")));
    EXPECT_EQ(static_cast<Animation*>(Handle<Animation>(String("wave.anm")).GetHandleObjectPointer()), wave);
    // A look-up by name has to give the very same object with the edited length; an animation
    // loaded afresh would have lost the 2.5.
    EXPECT_EQ(wave->mLength, 2.5f);
    ASSERT_NE(Joint(mHero, "arm"), nullptr);
    EXPECT_GT(Joint(mHero, "arm")->mLocal.mTrans.x, 0.0f) << "walk.chore still moves the arm";
}

// A removal refused because the chore plays answers false and changes nothing;
// once the chore has stopped the same calls remove.
TEST_F(ChoreEditScriptTest, RemovalsRefusedWhileTheChorePlaysChangeNothing) {
    Ptr<PC> walking = Play(Walk());
    Frame(0.25f);
    RunRows({
        {"ChoreRemoveResource('walk', 'Hero', 0)", "false"},
        {"ChoreExistResource('walk', 'Hero', 'wave.anm')", "true"},
        {"ChoreRemoveAgent('walk', 'Hero')", "false"},
    });
    auto* walk = static_cast<Chore*>(Handle<Chore>(String("walk.chore")).GetHandleObjectPointer());
    ASSERT_NE(walk, nullptr);
    // The counts come from the chore itself, since a removal could answer false and still have
    // dropped the track from the agent's list or the chore's.
    EXPECT_EQ(walk->GetNumResources(), 1);
    EXPECT_EQ(walk->GetNumAgents(), 1);
    ASSERT_EQ(walk->GetAgent(0)->mResources.GetSize(), 1);
    Frame(0.25f);
    walking->FireStopped();
    RunRows({
        {"ChoreRemoveResource('walk', 'Hero', 0)", "true"},
        {"ChoreExistResource('walk', 'Hero', 'wave.anm')", "false"},
        {"ChoreRemoveAgent('walk', 'Hero')", "true"},
    });
    EXPECT_EQ(walk->GetNumResources(), 0);
    EXPECT_EQ(walk->GetNumAgents(), 0);
}

TEST_F(ChoreEditScriptTest, TheCategoryListsItsFortyFunctionsInOrder) {
    // This is the order of the linked list from its head, so a function registered at another
    // place shifts the names after it. A new function needs its name at the matching place here.
    const char* const names[] = {
        "ChorePlay", "ChorePlayAndWait", "ChoreExistResource", "ChoreAddResource", "ChoreExistsResource",
        "ChoreRemoveResource", "ChoreDuplicateResource", "ChoreEnableResource", "ChoreSetResourceName",
        "ChoreSetResourceNoPose", "ChoreSetResourceFilterMoverData", "ChoreSetResourceFilterLipSyncAnimation",
        "ChoreSetResourcePlayAsMusic", "ChoreGetResourcePriority", "ChoreSetResourcePriority", "ChoreAddAgent",
        "ChoreRenameAgent", "ChoreAddBlock", "ChoreRemoveBlock", "ChoreGetLength", "ChoreSetLength",
        "ChoreRemoveAgent", "ChoreAddBlockingAnim", "ChoreRemoveBlockingAnim", "ChoreSetResourceGroup",
        "ChoreSetResourceGroups", "ChoreAutoAct", "ChoreAutoActAgent", "ChoreSynchronizeLanguageResources",
        "ChoreSetAttachmentAgent", "ChoreSetAttachmentPosition", "ChoreSetAttachmentRotation",
        "ChoreSetAttachmentQuaternion", "ChoreSetAttachmentPreserveWorldPos", "ChoreSetAttachmentLeaveAttached",
        "ChoreResourceRemoveAnimatedValue", "ChoreInsertTime", "ChoreAddChore", "ChoreLoopSelectedBlocks",
        "ChoreAgentEnableRandomSFX"};
    LuaFunctionRegObject* record = LuaChoreFunctions.mpHead;
    for (const char* name : names) {
        // Stops the test before a list that is too short is read through a null record.
        ASSERT_NE(record, nullptr) << name;
        EXPECT_STREQ(record->mName, name);
        EXPECT_STREQ(record->mCategory, "LuaChore");
        record = LuaFunctionList::Next(record);
    }
    EXPECT_EQ(record, nullptr);
    // A few texts byte for byte.
    struct Text {
        const char* name;
        const char* prototype;
        const char* help;
    } const texts[] = {
        {"ChoreExistsResource", "bool ChoreExistsResource(chore,resource_name)",
         "Returns whether the resource exists in the chore\n"},
        {"ChoreAddResource", "int ChoreAddResource(chore,agent_name,resource_name)",
         "Add the a resource to an agent in a chore\nReturn the resource id\nOptional 4 param is 'bool "
         "embedded'Optional 5 param is the name for the embedded resource"},
        {"ChoreAddBlock", "bool ChoreAddBlock(chore,resource_id,at_time)",
         "Add a block to a chore resource\noptional 3rd parameter sets the fade lengths, set to zero for no fades. "},
        {"ChoreInsertTime", "nil ChoreInsertTime(_chore,_time)", ""},
        {"ChoreAgentEnableRandomSFX", "nil ChoreAgentEnableRandomSFX(_chore,_agent)",
         "Enables one SFX resource for _agent and disables all others."},
    };
    // Text is the struct declared above; in this test it hides the Text() with which RunRows()
    // reads a Lua global.
    for (const Text& text : texts) {
        SCOPED_TRACE(text.name);
        // Walks from the head for each name and compares contents, not pointers. A name that is
        // not in the list ends at null, which the assertion catches.
        LuaFunctionRegObject* found = LuaChoreFunctions.mpHead;
        while (found && std::string(found->mName) != text.name) found = LuaFunctionList::Next(found);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->mPrototype, text.prototype);
        EXPECT_STREQ(found->mHelp, text.help);
    }
}

} // namespace
