// Save games: what a save holds, its picture tail, atomic replacement, the
// deferred load with its resets, the transforms applied as agents appear,
// and crafted saves that must not reach sets that are not runtime sets.
#include <filesystem>

#include "core/Seams.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/StreamTestSupport.h"
#include "scene/GameStateFixture.h"
#include "scene/SaveGame.h"
#include "script/ScriptManager.h"

// A value whose file form always fails: an injected write error.
struct BrokenValue {
    // Serialize fails before looking at this, so its number never matters; it gives the
    // description a member to list.
    int32_t mValue = 0;
    // userData is the MetaStream being written. The stream is marked failed and the operation
    // returns a failure as well, so the error shows both to a caller that checks the result and to
    // one that asks the stream later.
    static MetaOpResult Serialize(void*, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        static_cast<MetaStream*>(userData)->SetFailed("injected write error");
        return eMetaOpFail;
    }
    // Registers Serialize as this class's own serialize operation, which is how writing a property
    // that holds a BrokenValue ends in the injected error.
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<BrokenValue> r;
        r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &BrokenValue::Serialize);
        r.Member<&BrokenValue::mValue>("mValue");
        return r.Done();
    }
};
// Stands outside the unnamed namespace below because an explicit specialization has to be declared
// in a namespace that encloses its primary template.
template <> struct MetaTypeName<BrokenValue> : MetaNamed<"struct BrokenValue"> {};

namespace {

// The stand-in picture: the bytes of a "texture file" and what was made of them.
struct FakePicture {
    // What Capture last made. While it is empty CachedBytes returns false, which is how a test has
    // no picture to save.
    static inline std::vector<uint8_t> cached;
    // The bytes last handed to FromBytes. A test that clears this and finds it still empty knows
    // that no picture was passed on.
    static inline std::vector<uint8_t> read;
    static inline String readName;
    // Returned by FromBytes whatever the bytes are. Tests put a marker set's handle here so that a
    // returned picture can be told from gEmptyHandle.
    static inline HandleBase texture;
    // Makes 300 bytes of i * 7 modulo 256: byte 36 is 252 and byte 37 wraps to 3. Neighbouring
    // bytes differ, so a picture read from a shifted offset does not compare equal.
    static void Capture() {
        cached.clear();
        for (int i = 0; i < 300; ++i) cached.push_back(uint8_t(i * 7));
    }
    // The result tells whether there is a picture; bytes is overwritten either way, with nothing
    // when none was captured.
    static bool CachedBytes(std::vector<uint8_t>& bytes) {
        bytes = cached;
        return !cached.empty();
    }
    // Records its arguments for the test to compare and decodes nothing.
    static HandleBase FromBytes(const String& name, const std::vector<uint8_t>& bytes) {
        readName = name;
        read = bytes;
        return texture;
    }
    // The table is a function-local static, so the returned pointer stays valid after the call.
    static const Seams::SaveGamePictureAccess* Access() {
        static const Seams::SaveGamePictureAccess access{&Capture, &CachedBytes, &FromBytes};
        return &access;
    }
};

// Gives each test a current script, a scene file on disk and emptied picture and save state. The
// helpers work on the raw bytes of files in the temporary folder, so a test can compare, cut or
// alter a save without going through the code under test.
class SaveGameTest : public GameStateFixture {
protected:
    // The base runs first because the steps below use its folder and scene. The picture fields,
    // script names and loaded save are static or global and outlive a test, so they are emptied
    // here rather than trusted to be fresh.
    void SetUp() override {
        GameStateFixture::SetUp();
        FakePicture::cached.clear();
        FakePicture::read.clear();
        FakePicture::readName = String();
        ScriptManager::SetCurrentScriptName(String("chapter1.lua"));
        mTemp.Write("chapter1.lua", "");
        ScriptManager::SetPendingScript(String(), false);
        GetLoadedSaveGame() = SaveGame();
        // The scene's file is the game's: a save of its agents is one this game continues.
        MetaStream scene;
        ASSERT_TRUE(scene.Open(String((mFolder + "house.scene").c_str()), MetaStream::eMode_Write));
        PerformSerialize(&mScene, GetMetaClassDescription<Scene>(), scene);
        ASSERT_TRUE(scene.Close());
    }
    // Global state is put back while the base fixture is still up. The picture's texture handle is
    // dropped first, since a static would otherwise go on holding a handle into a set the fixture
    // made.
    void TearDown() override {
        FakePicture::texture = HandleBase();
        ScriptManager::SetPendingScript(String(), false);
        ScriptManager::SetCurrentScriptName(String());
        GetLoadedSaveGame() = SaveGame();
        LoadGameRequest(String());
        GameStateFixture::TearDown();
    }

    std::string SaveBytes(const char* name) { return TempFolder::Read(mTemp.Path() / name); }
    // Directory iteration has no specified order, so the names are sorted to let two listings be
    // compared with ==. Any leftover file, whatever its name, shows up as a difference.
    std::vector<std::string> FolderFiles() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mTemp.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Reads four bytes, lowest first: 2C 01 00 00 gives 0x12C, which is 300. The cast to uint8_t
    // keeps a byte above 0x7F from being sign-extended. The caller makes sure that at + 4 lies
    // within bytes.
    static uint32_t U32At(const std::string& bytes, size_t at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + i]);
        return value;
    }
    // Reads the save at `name` as a load does, without the resets.
    bool Read(const char* name, SaveGame& save) {
        // Reading is not free of side effects: ReadSaveGame also fills the runtime sets the save
        // lists, which the crafted save's test relies on.
        const std::string file = SaveBytes(name);
        MetaStream in;
        // A file that does not open as a stream ends here, before ReadSaveGame is called.
        return OpenSaveGame(in, std::vector<uint8_t>(file.begin(), file.end()), String(name)) &&
               ReadSaveGame(in, save);
    }
    // The save `name` unscrambled: the same save in a plain stream.
    std::string PlainCopy(const char* name) { return U32(MetaStream::kTagPlain) + SectionOf(SaveBytes(name)); }
    // Writes `save` and, after it, the sets given, each under the name it is listed by.
    void WriteCrafted(const char* name, SaveGame& save, std::vector<PropertySet*> sets) {
        // The sets carry no names in this call, so their order has to match the order in which the
        // save's names are gone through: the runtime names first, then the additional ones.
        MetaStream out;
        ASSERT_TRUE(out.Open(String((mFolder + name).c_str()), MetaStream::eMode_Write));
        PerformSerialize(&save, GetMetaClassDescription<SaveGame>(), out);
        for (PropertySet* set : sets) PerformSerialize(set, GetMetaClassDescription<PropertySet>(), out);
        ASSERT_TRUE(out.Close());
    }

    // A member rather than a step of SetUp, so the fake picture access covers the whole life of
    // the fixture, TearDown included.
    ScopedSeamFill<decltype(Seams::SaveGamePicture)> mPicture{Seams::SaveGamePicture, &FakePicture::Access};
};

// Each of the four agents meets a different rule: the door has changed, the lamp has not, the
// ghost is transient and the cat's set is flagged to stay out.
TEST_F(SaveGameTest, ASaveHoldsTheAgentsTransformsAndTheChangedRuntimeSets) {
    Agent& door = MakeAgent("Door");
    Agent& lamp = MakeAgent("Lamp");
    Agent& ghost = MakeAgent("Ghost");
    Agent& cat = MakeAgent("Cat");
    door.GetNode()->SetLocalPosition(Vector3(1, 2, 3));
    // A unit quaternion, as 0.36 + 0.64 is 1, so normalizing has nothing to change before the
    // comparison below.
    door.GetNode()->SetLocalRotation(Quaternion(0, 0.6f, 0, 0.8f));
    // The lamp only carries its start visibility; the door was opened.
    EntryOf(lamp).SetKeyValue(String("Scene: Start Visibility"), true, true);
    PropsOf(lamp).SetKeyValue(String("Runtime: Visible"), true, true);
    EntryOf(door).SetKeyValue(String("Scene: Start Visibility"), true, true);
    PropsOf(door).SetKeyValue(String("Runtime: Visible"), true, true);
    // This key has no counterpart among the door's scene properties, so it is what makes the
    // door's set worth saving.
    PropsOf(door).SetKeyValue(String("Open"), true, true);
    // The ghost is transient (its scene keeps its set out of saves too); the
    // cat's set is kept out of saves.
    EntryOf(ghost).SetKeyValue(String("Scene: Transient"), true, true);
    PropsOf(ghost).SetKeyValue(String("Seen"), true, true);
    PropsOf(ghost).mPropertyFlags.mFlags |= int(PropertySet::eDontSaveInSaveGames);
    PropsOf(cat).SetKeyValue(String("Fed"), true, true);
    // The flag covers the set alone: the cat still gets its transform entry below, unlike the
    // ghost.
    PropsOf(cat).mPropertyFlags.mFlags |= int(PropertySet::eDontSaveInSaveGames);
    // A key equal to its parent's is dropped, from the live set too.
    EntryOf(lamp).SetKeyValue(String("Size"), 2, true);
    PropsOf(lamp).SetKeyValue(String("Size"), 2, true);

    PropertySet::UpdateAll(); // the frame's dispatch: a save runs in a later script call
    // The folder part and the extension of the given name are dropped, so this writes slot.save in
    // the project folder.
    SaveGameWrite(String("folder\\slot.anything"), false);
    EXPECT_TRUE(Reported("slot.save"));
    SaveGame save;
    ASSERT_TRUE(Read("slot.save", save));
    EXPECT_EQ(save.mLuaDoFile, String("chapter1.lua"));
    std::vector<std::string> agents;
    // Flattens the entries to text. A heading keeps its scene's name in mAttachedToAgent, so it is
    // shown in brackets to tell it from an agent.
    for (const SaveGame::AgentInfo& info : save.mAgentInfo)
        agents.push_back(info.IsHeading() ? "[" + std::string(info.mAttachedToAgent.c_str()) + "]"
                                          : std::string(info.mAgentName.c_str()) + " of " + info.mSceneName.c_str());
    // The ghost is absent, and the others follow their scene's heading in the order they were
    // made. The door is therefore entry 1 in the checks below.
    EXPECT_EQ(agents, (std::vector<std::string>{"[house.scene]", "Door of house.scene", "Lamp of house.scene",
                                                "Cat of house.scene"}));
    EXPECT_EQ(save.mAgentInfo[1].mPosition, Vector3(1, 2, 3));
    EXPECT_EQ(save.mAgentInfo[1].mQuaternion, Quaternion(0, 0.6f, 0, 0.8f));
    EXPECT_FALSE(save.mAgentInfo[1].mbAttached);
    // One name is left: the lamp's keys match its start visibility and its parent's Size, and the
    // other two sets are flagged.
    EXPECT_EQ(save.mRuntimePropNames, (Set<String>{String("door runtime properties")}));
    EXPECT_TRUE(save.mAdditionalPropNames.empty());
    // The last argument keeps the search out of the parents, so this shows that the lamp's own
    // copy of Size is gone while the scene's value remains.
    EXPECT_FALSE(PropsOf(lamp).ExistKey(String("Size"), false));
}

TEST_F(SaveGameTest, AttachmentsNameTheAgentAndAnyNodeBelowItsRoot) {
    Agent& table = MakeAgent("Table");
    Agent& cup = MakeAgent("Cup");
    Agent& hat = MakeAgent("Hat");
    Ptr<Node> joint = Node::Create();
    joint->mName = "hand";
    joint->AttachTo(table.GetNode().Get(), false);
    cup.GetNode()->AttachTo(table.GetNode().Get(), false);
    hat.GetNode()->AttachTo(joint.Get(), false);
    SaveGameWrite(String("slot"), false);
    SaveGame save;
    ASSERT_TRUE(Read("slot.save", save));
    // The heading is entry 0, then come the table, the cup and the hat as 1, 2 and 3.
    ASSERT_EQ(save.mAgentInfo.GetSize(), 4); // under the scene's heading
    EXPECT_TRUE(save.mAgentInfo[2].mbAttached);
    EXPECT_EQ(save.mAgentInfo[2].mAttachedToAgent, String("Table"));
    // An empty node name stands for the agent's root node; the hat's entry needs a name because it
    // hangs one node lower.
    EXPECT_EQ(save.mAgentInfo[2].mAttachedToNode, String());
    EXPECT_EQ(save.mAgentInfo[3].mAttachedToAgent, String("Table"));
    EXPECT_EQ(save.mAgentInfo[3].mAttachedToNode, String("hand"));
    // The hat comes off before the joint, so the joint is free of children and of its parent when
    // the local Ptr lets it go.
    hat.GetNode()->Detach(false);
    joint->Detach(false);
}

TEST_F(SaveGameTest, TheLoadResetsReadsTheSetsAndStartsTheSavedScript) {
    Agent& door = MakeAgent("Door");
    PropsOf(door).SetKeyValue(String("Open"), true, true);
    Handle<PropertySet> logic = GetRuntimeProperties(String("runtime_game_logic.prop"));
    Of(logic).SetKeyValue(String("Chapter"), 4, true);
    SaveGameWrite(String("slot"), true);

    // The world moves on and ends: the agents go, a new game clears the sets.
    DestroyAgents();
    // Changes a saved key and adds one the save lacks. The load has to bring back 4 and also
    // remove Later, which merely writing the saved keys over the live set would not do.
    Of(logic).SetKeyValue(String("Chapter"), 9, true);
    Of(logic).SetKeyValue(String("Later"), 1, true);
    ScriptManager::SetCurrentScriptName(String("elsewhere.lua"));

    // No such save exists, but a request just notes a name. The second request replaces the first,
    // so the missing save is never opened.
    LoadGameRequest(String("nothing"));
    LoadGameRequest(String("slot"));
    EXPECT_EQ(GetPendingLoadGame(), String("slot"));
    // The work happens here, not in the request: the pending name is used up, the sets are reset
    // and read, and the saved script is left pending for the script manager to start.
    ProcessPendingLoadGame();
    EXPECT_EQ(GetPendingLoadGame(), String());
    EXPECT_EQ(ScriptManager::GetPendingScript(), String("chapter1.lua"));
    int chapter = 0;
    EXPECT_TRUE(Of(logic).GetKeyValue<int>(String("Chapter"), chapter, false));
    EXPECT_EQ(chapter, 4);
    EXPECT_FALSE(Of(logic).ExistKey(String("Later"), false));
    // No Door agent exists at this point, so its set can only have come from the save. An agent
    // made later under that name finds its properties waiting.
    Handle<PropertySet> doorProps = GetRuntimeProperties(String("Door Runtime Properties"));
    bool open = false;
    EXPECT_TRUE(Of(doorProps).GetKeyValue<bool>(String("Open"), open, false) && open);
    // The set was made again by the load, so it has to be marked as a runtime set for later saves
    // and clears to treat it as one.
    EXPECT_TRUE(uint32_t(Of(doorProps).mPropertyFlags.mFlags) & PropertySet::eRuntimeProperties);
}

TEST_F(SaveGameTest, SavedTransformsReachAgentsAsTheirScenesOpen) {
    {
        Agent& table = MakeAgent("Table");
        Agent& cup = MakeAgent("Cup");
        Ptr<Node> joint = Node::Create();
        joint->mName = "top";
        joint->AttachTo(table.GetNode().Get(), false);
        table.GetNode()->SetLocalPosition(Vector3(5, 0, 0));
        cup.GetNode()->AttachTo(joint.Get(), false);
        cup.GetNode()->SetLocalPosition(Vector3(0, 1, 0));
        // Entry 0 is the scene's heading, entry 1 the table and entry 2 the cup, which is attached
        // to "top".
        SaveGameWrite(String("slot"), false);
        cup.GetNode()->Detach(false);
        joint->Detach(false);
        DestroyAgents();
    }
    LoadGameRequest(String("slot"));
    // Fills the loaded save but moves nothing, as no agents exist yet. RestoreSavedAgentTransforms
    // applies the entries once their agents are there.
    ProcessPendingLoadGame();

    // The first scene makes only the table; its joint comes with it.
    Agent& table = MakeAgent("Table");
    Ptr<Node> joint = Node::Create();
    joint->mName = "top";
    joint->AttachTo(table.GetNode().Get(), false);
    RestoreSavedAgentTransforms();
    EXPECT_EQ(table.GetNode()->mLocal.mTrans, Vector3(5, 0, 0));
    EXPECT_TRUE(GetLoadedSaveGame().mAgentInfo[1].mbApplied);
    // The cup does not exist yet, so its entry has to stay open for the next call.
    EXPECT_FALSE(GetLoadedSaveGame().mAgentInfo[2].mbApplied);

    // A later scene makes the cup: it goes back onto the table's joint.
    table.GetNode()->SetLocalPosition(Vector3(7, 0, 0));
    Agent& cup = MakeAgent("Cup");
    RestoreSavedAgentTransforms();
    // The table was moved to 7 after its entry had been applied; applying it again would pull it
    // back to 5.
    EXPECT_EQ(table.GetNode()->mLocal.mTrans, Vector3(7, 0, 0)) << "an entry applies once";
    EXPECT_EQ(cup.GetNode()->GetParent(), joint.Get());
    EXPECT_EQ(cup.GetNode()->mLocal.mTrans, Vector3(0, 1, 0));
    // The joint has no offset of its own, so the table's (7, 0, 0) plus the cup's local (0, 1, 0)
    // gives the sum.
    EXPECT_EQ(cup.GetWorldPosition(), Vector3(7, 1, 0));
    cup.GetNode()->Detach(false);
    joint->Detach(false);
}

// A skeleton's joints carry their agent, as its root node does: an agent hung on
// a joint is saved with the joint's name, and a load puts it back on that joint.
TEST_F(SaveGameTest, AnAgentOnAnotherAgentsJointGoesBackOntoThatJoint) {
    // "Skeleton Instance" <- "hips" <- "head" below the owner's root, each 0.5 up.
    auto skeleton = [](Agent& owner, std::vector<Ptr<Node>>& joints) {
        Node* parent = owner.GetNode().Get();
        for (const char* name : {"Skeleton Instance", "hips", "head"}) {
            joints.push_back(Node::Create());
            joints.back()->mName = name;
            // The difference from the joints in the tests above, which carry no agent. With it, a
            // joint and the root both name the owner, so the search for the attachment must not
            // take the first node with an agent for the root.
            joints.back()->SetAgent(&owner);
            joints.back()->AttachTo(parent, false);
            joints.back()->SetLocalPosition(Vector3(0, 0.5f, 0));
            parent = joints.back().Get();
        }
        // The last joint made, "head", which is where the cube gets hung.
        return parent;
    };
    auto release = [](std::vector<Ptr<Node>>& joints) {
        // Goes from the last joint to the first, so each one has lost its child before it leaves
        // its own parent.
        for (auto joint = joints.rbegin(); joint != joints.rend(); ++joint) (*joint)->Detach(false);
        joints.clear();
    };
    std::vector<Ptr<Node>> joints;
    {
        Agent& figure = MakeAgent("Figure");
        Agent& cube = MakeAgent("Cube");
        figure.GetNode()->SetLocalPosition(Vector3(2, 0, 0));
        cube.GetNode()->AttachTo(skeleton(figure, joints), false);
        cube.GetNode()->SetLocalPosition(Vector3(0, 0.25f, 0));
        SaveGameWrite(String("slot"), false);
        cube.GetNode()->Detach(false);
        release(joints);
        DestroyAgents();
    }
    SaveGame save;
    ASSERT_TRUE(Read("slot.save", save));
    ASSERT_EQ(save.mAgentInfo.GetSize(), 3);  // under the scene's heading
    EXPECT_EQ(save.mAgentInfo[2].mAttachedToAgent, String("Figure"));
    EXPECT_EQ(save.mAgentInfo[2].mAttachedToNode, String("head"));

    LoadGameRequest(String("slot"));
    ProcessPendingLoadGame();
    Agent& figure = MakeAgent("Figure");
    Node* head = skeleton(figure, joints);
    Agent& cube = MakeAgent("Cube");
    RestoreSavedAgentTransforms();
    EXPECT_EQ(cube.GetNode()->GetParent(), head);
    // The figure gives x = 2. Three joints at 0.5 each and the cube's own 0.25 add up to y = 1.75.
    EXPECT_EQ(cube.GetWorldPosition(), Vector3(2, 1.75f, 0));
    cube.GetNode()->Detach(false);
    release(joints);
}

TEST_F(SaveGameTest, AMissingAttachNodeLeavesTheAgentWhereItsScenePutIt) {
    SaveGame& loaded = GetLoadedSaveGame();
    // The entry is made by hand instead of loaded. The reference stays good to the end of the test
    // because no further element is added to the array.
    SaveGame::AgentInfo& info = *loaded.mAgentInfo.AddElement();
    info.mAgentName = "Cup";
    info.mPosition = Vector3(0, 1, 0);
    info.mbAttached = true;
    info.mAttachedToAgent = "Table";
    info.mAttachedToNode = "nowhere";
    // The table has to exist, so that the node is the one part of the attachment that cannot be
    // found.
    Agent& table = MakeAgent("Table");
    Agent& cup = MakeAgent("Cup");
    cup.GetNode()->SetLocalPosition(Vector3(4, 0, 0));
    RestoreSavedAgentTransforms();
    EXPECT_EQ(cup.GetNode()->GetParent(), nullptr);
    // The saved position was relative to the missing node, so using it without the attachment
    // would put the cup in the wrong place. Position and parent are left alone together.
    EXPECT_EQ(cup.GetNode()->mLocal.mTrans, Vector3(4, 0, 0));
    EXPECT_TRUE(Reported("nowhere"));
    // The entry counts as applied even so, which keeps later calls from trying it again.
    EXPECT_TRUE(info.mbApplied);
    (void)table;
}

TEST_F(SaveGameTest, APictureFollowsTheContainerWithItsOffsetAndTag) {
    // Before any picture is cached, hasImage writes the padding and no tail.
    SaveGameWrite(String("plain"), true);
    std::string bytes = SaveBytes("plain.save");
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_NE(U32At(bytes, bytes.size() - 4), kSaveGamePictureTag);
    // With a real handle here, an empty result below means that FromBytes was not reached, not
    // that it had nothing to return.
    FakePicture::texture = MakeSet("marker.prop");
    EXPECT_TRUE(GetSaveGameImage(String("plain")) == gEmptyHandle);
    EXPECT_TRUE(FakePicture::read.empty());

    CacheSaveGameImage();
    SaveGameWrite(String("pictured"), true);
    bytes = SaveBytes("pictured.save");
    // The file ends with the picture's offset and then the tag, four bytes each. The offset is
    // also the length of the container, since the picture starts right behind it.
    const uint32_t offset = U32At(bytes, bytes.size() - 8);
    EXPECT_EQ(U32At(bytes, bytes.size() - 4), kSaveGamePictureTag);
    // The picture fills the space between container and tail exactly: with 300 bytes of picture
    // the file is offset + 308 bytes long.
    ASSERT_EQ(offset + FakePicture::cached.size() + 8, bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + offset, bytes.end() - 8), FakePicture::cached);
    // The container before it reads as a save of its own.
    SaveGame save;
    ASSERT_TRUE(Read("pictured.save", save));

    // The folder and the extension are dropped here as they are when a save is written, so this
    // finds pictured.save.
    EXPECT_TRUE(GetSaveGameImage(String("dir/pictured.whatever")) == FakePicture::texture);
    EXPECT_EQ(FakePicture::read, FakePicture::cached);
    EXPECT_EQ(FakePicture::readName, String("pictured.save|picture.d3dtx"));
    EXPECT_TRUE(GetSaveGameImage(String("absent")) == gEmptyHandle);

    // A save written without hasImage carries neither padding nor picture.
    SaveGameWrite(String("bare"), false);
    // Both saves hold the same state, so the difference in size is the padding alone: 255 bytes.
    EXPECT_EQ(SaveBytes("bare.save").size() + 255, SaveBytes("plain.save").size());
}

TEST_F(SaveGameTest, ATailWithABadOffsetOrTagIsRefused) {
    CacheSaveGameImage();
    SaveGameWrite(String("pictured"), true);
    const std::string good = SaveBytes("pictured.save");
    const size_t end = good.size();
    // Puts a new offset and tag, lowest byte first, over the last eight bytes of a good save. The
    // container and the picture stay intact, so the tail alone decides the outcome.
    auto withTail = [&](uint32_t offset, uint32_t tag) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i) {
            bytes[end - 8 + i] = char(offset >> (8 * i));
            bytes[end - 4 + i] = char(tag >> (8 * i));
        }
        mTemp.Write("bad.save", bytes);
        FakePicture::read.clear();
        return GetSaveGameImage(String("bad"));
    };
    const uint32_t offset = U32At(good, end - 8);
    FakePicture::texture = MakeSet("marker.prop");
    // The unchanged values go through the same helper first, which shows that rewriting the tail
    // does not itself spoil the save.
    EXPECT_TRUE(withTail(offset, kSaveGamePictureTag) == FakePicture::texture);
    // The small offsets point into the container's start, end - 8 leaves a picture of no bytes,
    // and end lies past the tail. 0xFFFFFFFF is there for the arithmetic: adding the tail's 8 in
    // 32 bits would wrap to 7 and look as if it fitted.
    for (uint32_t bad : {0u, 4u, 8u, uint32_t(end - 8), uint32_t(end), 0xFFFFFFFFu})
        EXPECT_TRUE(withTail(bad, kSaveGamePictureTag) == gEmptyHandle) << bad;
    EXPECT_TRUE(withTail(offset, 0x45564153) == gEmptyHandle);
    EXPECT_TRUE(FakePicture::read.empty());
    // Four bytes cannot hold the eight-byte tail, so the size has to be checked before anything is
    // read from the end.
    mTemp.Write("tiny.save", "SAVE");
    EXPECT_TRUE(GetSaveGameImage(String("tiny")) == gEmptyHandle);
}

TEST_F(SaveGameTest, AFailedSaveKeepsTheOldOneAndLeavesNoTemporary) {
    Agent& door = MakeAgent("Door");
    PropsOf(door).SetKeyValue(String("Open"), true, true);
    CacheSaveGameImage();
    SaveGameWrite(String("slot"), true);
    const std::string before = SaveBytes("slot.save");
    const std::vector<std::string> files = FolderFiles();

    BrokenValue broken;
    // The error comes from inside a property set, after writing has begun, so this covers a save
    // that breaks off midway rather than one that cannot start.
    PropsOf(door).SetKeyValueRaw(String("Broken"), &broken, GetMetaClassDescription<BrokenValue>());
    Reports().clear();
    SaveGameWrite(String("slot"), true);
    // Reports were cleared just before, so the message belongs to this write and not to the good
    // one.
    EXPECT_TRUE(Reported("could not write"));
    EXPECT_EQ(SaveBytes("slot.save"), before);
    // The same listing as before the attempt: the unfinished file has to be removed, not merely
    // left unused.
    EXPECT_EQ(FolderFiles(), files);
    // Taken out again so that the next write can fail for no reason but the folder.
    PropsOf(door).RemoveKey(String("Broken"));

    // A project folder that cannot take the file: nothing is written anywhere.
    Reports().clear();
    FileSys_Directory* project = mFiles.GetSpecialDirectory(FileSysBase::kProjectFolder);
    DirectoryWin32 missing(String((mFolder + "gone\\").c_str()), true);
    mFiles.SetSpecialDirectory(FileSysBase::kProjectFolder, &missing);
    SaveGameWrite(String("slot"), false);
    // Put back before the checks, as missing is a local object and must not stay registered once
    // the test ends.
    mFiles.SetSpecialDirectory(FileSysBase::kProjectFolder, project);
    EXPECT_TRUE(Reported("could not write"));
    EXPECT_EQ(FolderFiles(), files);
}

TEST_F(SaveGameTest, ACraftedSaveReachesOnlyRuntimeSets) {
    Handle<PropertySet> prefs = MakeSet("prefs.prop");
    Of(prefs).SetKeyValue(String("Volume"), 1, true);
    Handle<PropertySet> module = MakeSet("module_camera.prop");
    Of(module).SetKeyValue(String("Camera Fov"), 1, true);
    // A file that is not in the cache. Asking for a runtime set of this name would make an empty
    // one that hides the file.
    mTemp.Write("on_disk.prop", "");

    PropertySet hostile;
    hostile.SetKeyValue(String("Volume"), 99, true);
    hostile.SetKeyValue(String("Camera Fov"), 99, true);
    // The parent list is part of what a set saves, so a harmful save could also work through a
    // parent. Read into module_camera.prop, this one would make that set its own parent.
    hostile.AddParent(module);
    PropertySet honest;
    honest.SetKeyValue(String("Chapter"), 3, true);
    SaveGame save;
    save.mLuaDoFile = "game.lua";
    for (const char* name : {"prefs.prop", "module_camera.prop", "on_disk.prop", "later.save", "zz_runtime.prop"})
        save.mRuntimePropNames.insert(String(name));
    save.mAdditionalPropNames.insert(String("prefs.prop"));
    // The first four sets go with the names that must be refused and the honest one with
    // zz_runtime.prop, which comes last among the runtime names. The sixth belongs to prefs.prop
    // in the additional list, so both lists are tried.
    WriteCrafted("crafted.save", save, {&hostile, &hostile, &hostile, &hostile, &honest, &hostile});
    hostile.ClearParents();

    SaveGame loaded;
    // A refused name does not fail the read. Its set still has to be taken from the stream, or the
    // honest set behind it would be read from the wrong place.
    ASSERT_TRUE(Read("crafted.save", loaded));
    int value = 0;
    EXPECT_TRUE(Of(prefs).GetKeyValue<int>(String("Volume"), value, false) && value == 1);
    // Searches the parents too, so this would also notice module_camera.prop having been added as
    // a parent.
    EXPECT_FALSE(Of(prefs).ExistKey(String("Camera Fov"), true));
    EXPECT_TRUE(Of(module).GetKeyValue<int>(String("Camera Fov"), value, false) && value == 1);
    EXPECT_TRUE(Of(module).mParentList.empty());
    EXPECT_FALSE(mCache->Contains(String("on_disk.prop"))) << "a file's name stays the file's";
    EXPECT_FALSE(mCache->Contains(String("later.save"))) << "a name of another resource class";
    EXPECT_TRUE(Reported("prefs.prop"));
    EXPECT_TRUE(Reported("module_camera.prop"));
    Handle<PropertySet> runtime = GetRuntimeProperties(String("zz_runtime.prop"));
    EXPECT_TRUE(Of(runtime).GetKeyValue<int>(String("Chapter"), value, false) && value == 3);
}

TEST_F(SaveGameTest, ASaveThatCannotBeReadLoadsNothingAndChangesNothing) {
    Agent& door = MakeAgent("Door");
    PropsOf(door).SetKeyValue(String("Open"), true, true);
    Handle<PropertySet> logic = GetRuntimeProperties(String("runtime_game_logic.prop"));
    Of(logic).SetKeyValue(String("Chapter"), 4, true);
    SaveGameWrite(String("slot"), false);
    const std::string whole = SaveBytes("slot.save");
    // Moves the live value off the saved 4 before a load that works, which leaves a loaded save in
    // place for the failing loads to spare.
    Of(logic).SetKeyValue(String("Chapter"), 5, true);
    LoadGameRequest(String("slot"));
    ProcessPendingLoadGame();
    // The good load left its script pending. Clearing it lets the loop below see whether a failed
    // load sets one.
    ScriptManager::SetPendingScript(String(), false);
    const int loaded = GetLoadedSaveGame().mAgentInfo.GetSize();
    ASSERT_GT(loaded, 0);
    // Differs from the saved 4, so a failing load that got as far as reading the sets would show.
    Of(logic).SetKeyValue(String("Chapter"), 6, true);

    mTemp.Write("cut.save", whole.substr(0, whole.size() - 6));
    // Files that are no save: empty, a bare header, zeros, a property set.
    mTemp.Write("empty.save", "");
    // The explicit length is needed because the text holds zero bytes, at the first of which a
    // plain literal would end.
    mTemp.Write("header.save", std::string("NIBM\0\0\0\0", 8));
    mTemp.Write("zeros.save", "NIBM" + std::string(60, '\0'));
    PropertySet settings;
    settings.SetKeyValue(String("Volume"), 3, true);
    ASSERT_TRUE(settings.WriteFile(String((mFolder + "settings.save").c_str())));
    // One bit off in the save's plain form: its entries' class name, that
    // class's version, and bytes after its end.
    const std::string plain = PlainCopy("slot.save");
    mTemp.Write("plain.save", plain);
    {
        // CheckSaveGame returns an empty string for a good save. Without this check the altered
        // copies below might be refused just for being in plain form.
        MetaStream in;
        SaveGame same;
        ASSERT_TRUE(in.Open(String("plain.save"), MetaStream::eMode_Read));
        ASSERT_EQ(CheckSaveGame(in, same), String()) << "the plain form is the same save";
    }
    const size_t entryClass = plain.find("SaveGame::AgentInfo");
    ASSERT_NE(entryClass, std::string::npos);
    std::string flipped = plain;
    // Offset 10 is the A after "SaveGame::"; flipping its lowest bit makes it an @, so the entries
    // name a class that does not exist.
    flipped[entryClass + 10] ^= 0x01;
    mTemp.Write("flipped_class.save", flipped);
    flipped = plain;
    // The name is 19 characters long, so this is the first byte after it.
    flipped[entryClass + 19] ^= 0x10; // the version checksum after the name
    mTemp.Write("flipped_version.save", flipped);
    mTemp.Write("longer.save", plain + std::string(1, '\0'));
    // A key type no game knows: its set's keys from there on would be passed by.
    flipped = plain;
    const size_t keyType = plain.find("bool");
    ASSERT_NE(keyType, std::string::npos);
    // Turns the first "bool" into "cool", which keeps the length, so nothing behind it moves.
    flipped[keyType] ^= 0x01;
    mTemp.Write("flipped_key_type.save", flipped);

    const struct {
        const char* name;
        const char* report;
    } cases[] = {{"cut", "damaged"},          {"never_saved", "could not open"},
                 {"empty", "damaged"},        {"header", "damaged"},
                 {"zeros", "damaged"},        {"settings", "damaged"},
                 {"flipped_class", "damaged"}, {"flipped_version", "damaged"},
                 {"longer", "damaged"},       {"flipped_key_type", "damaged"}};
    // Each case starts from the state the one before it left, so a load that changed something
    // would also fail the cases after it.
    for (const auto& c : cases) {
        Reports().clear();
        LoadGameRequest(String(c.name));
        ProcessPendingLoadGame();
        EXPECT_TRUE(Reported(c.report)) << c.name;
        EXPECT_EQ(ScriptManager::GetPendingScript(), String()) << c.name;
        int chapter = 0;
        // Chapter is still 6 and, below, the door still has Open: a damaged file has to be found
        // out before the runtime sets are cleared, not while they are being filled.
        EXPECT_TRUE(Of(logic).GetKeyValue<int>(String("Chapter"), chapter, false) && chapter == 6) << c.name;
        EXPECT_TRUE(PropsOf(door).ExistKey(String("Open"), false)) << c.name;
        EXPECT_EQ(GetLoadedSaveGame().mAgentInfo.GetSize(), loaded) << c.name << ": the save loaded before stays";
    }
}

// Saves were once written with a text's length and every byte of it, a zero byte
// inside kept: such a save loads, each text cut at its zero byte, and the rest of
// the save read as stored.
TEST_F(SaveGameTest, AnOlderSaveHoldingATextWithAZeroByteLoads) {
    struct Case {
        const char* where;
        // The mark is one character, like the zero byte that takes its place, so the stored
        // lengths stay true.
        std::string script, agent, key, value; // as written; '#' becomes the zero byte
    };
    const Case cases[] = {
        {"runtime value", "chapter1.lua", "Door", "Nick", "Ann#e"},
        {"script name", "chapter1.lua#old", "Door", "Nick", "Ann"},
        {"key name", "chapter1.lua", "Door", "Nick#name", "Ann"},
        {"agent name", "chapter1.lua", "Door#x", "Nick", "Ann"},
        {"all at once", "chapter1.lua#", "Door#", "Nick#", "Ann#"},
    };
    // Without a mark find returns npos and substr then gives the whole text, so this also works
    // for the fields a case leaves plain.
    const auto cut = [](const std::string& text) { return text.substr(0, text.find('#')); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Agent& door = MakeAgent(c.agent.c_str());
        door.GetNode()->SetLocalPosition(Vector3(4, 5, 6));
        Handle<PropertySet> logic = GetRuntimeProperties(String("runtime_game_logic.prop"));
        Of(logic).SetKeyValue(String(c.key.c_str()), String(c.value.c_str()), true);
        Of(logic).SetKeyValue(String("Chapter"), 7, true);
        ScriptManager::SetCurrentScriptName(String(c.script.c_str()));
        SaveGameWrite(String("slot"), false);
        std::string old = PlainCopy("slot.save");
        size_t marks = 0;
        for (const std::string* text : {&c.script, &c.agent, &c.key, &c.value}) {
            const size_t mark = text->find('#');
            if (mark == std::string::npos) continue;
            // Changes each occurrence, as a text may be stored more than once. The search goes on
            // one byte further each time.
            for (size_t at = old.find(*text); at != std::string::npos; at = old.find(*text, at + 1))
                old[at + mark] = '\0', ++marks;
        }
        // If no text was found the file would be an ordinary save, and the case would pass without
        // testing anything.
        ASSERT_GT(marks, 0u);
        mTemp.Write("old.save", old);

        // Changed after the save was written, so the 7 expected below has to come from the file.
        Of(logic).SetKeyValue(String("Chapter"), 1, true);
        Reports().clear();
        LoadGameRequest(String("old"));
        ProcessPendingLoadGame();
        EXPECT_FALSE(Reported("damaged"));
        EXPECT_EQ(ScriptManager::GetPendingScript(), String("chapter1.lua"));
        int chapter = 0;
        EXPECT_TRUE(Of(logic).GetKeyValue<int>(String("Chapter"), chapter, false));
        EXPECT_EQ(chapter, 7) << "what follows the text is read as stored";
        String value;
        EXPECT_TRUE(Of(logic).GetKeyValue<String>(String(cut(c.key).c_str()), value, false));
        // Built from pointer and size, not from the pointer alone, so a zero byte kept inside the
        // value would make the two differ.
        EXPECT_EQ(std::string(value.c_str(), value.size()), cut(c.value));
        bool entry = false;
        for (const SaveGame::AgentInfo& info : GetLoadedSaveGame().mAgentInfo)
            entry |= std::string(info.mAgentName.c_str(), info.mAgentName.size()) == cut(c.agent);
        EXPECT_TRUE(entry);

        // SetUp runs once for the whole loop, so each case clears away its agents, sets and names
        // before the next one makes its own.
        ScriptManager::SetPendingScript(String(), false);
        ScriptManager::SetCurrentScriptName(String("chapter1.lua"));
        GetLoadedSaveGame() = SaveGame();
        DestroyAgents();
        ClearRuntimeProperties();
    }
}

TEST_F(SaveGameTest, NoBitOfTheClassListIsLostUnnoticed) {
    Agent& door = MakeAgent("Door");
    door.GetNode()->SetLocalPosition(Vector3(1, 2, 3));
    PropsOf(door).SetKeyValue(String("Open"), true, true);
    SaveGameWrite(String("slot"), false);
    const std::string plain = PlainCopy("slot.save");
    // Gives an empty string when the save is accepted and some text when it is refused at either
    // step, so a flipped bit may be caught on opening or by the check.
    const auto check = [](const std::string& file) {
        MetaStream in;
        SaveGame save;
        if (!OpenSaveGame(in, std::vector<uint8_t>(file.begin(), file.end()), String("flipped.save")))
            return String("no stream");
        return CheckSaveGame(in, save);
    };
    ASSERT_EQ(check(plain), String());
    size_t classListEnd = 0;
    {
        MetaStream in;
        ASSERT_TRUE(OpenSaveGame(in, std::vector<uint8_t>(plain.begin(), plain.end()), String("slot.save")));
        // Opening a stream reads its header and class list, so what is no longer left marks where
        // they end.
        classListEnd = plain.size() - size_t(in.GetBytesLeft());
    }
    // Starts behind the four bytes of the stream's tag, which PlainCopy put there itself.
    for (size_t at = 4; at < classListEnd; ++at)
        for (int bit = 0; bit < 8; ++bit) {
            // A fresh copy for each bit, so exactly one bit is wrong at a time.
            std::string flipped = plain;
            flipped[at] ^= char(1 << bit);
            EXPECT_NE(check(flipped), String()) << "byte " << at << ", bit " << bit;
        }
}

TEST_F(SaveGameTest, ASaveIsLoadedFromTheFolderItIsWrittenTo) {
    // The game data, looked through first, holds a save of the player's name.
    std::filesystem::create_directory(mTemp.Path() / "Pack");
    DirectoryWin32 pack(String((mFolder + "Pack\\").c_str()), true);
    mFiles.AddRoot(&pack, true);
    Handle<PropertySet> logic = GetRuntimeProperties(String("runtime_game_logic.prop"));
    // The project folder is pointed at the pack just long enough to write a save there with script
    // shipped.lua and chapter 1. The player's save of the same name then goes to the usual folder
    // with chapter 2.
    mFiles.SetSpecialDirectory(FileSysBase::kProjectFolder, &pack);
    ScriptManager::SetCurrentScriptName(String("shipped.lua"));
    Of(logic).SetKeyValue(String("Chapter"), 1, true);
    SaveGameWrite(String("slot2"), false);
    mFiles.SetSpecialDirectory(FileSysBase::kProjectFolder, mLocation.get());
    ScriptManager::SetCurrentScriptName(String("player.lua"));
    mTemp.Write("player.lua", "");
    Of(logic).SetKeyValue(String("Chapter"), 2, true);
    // Captured after the pack's save was written, so the player's save is the one with a picture.
    // The last check thereby shows that the picture is looked up in the same folder as the save.
    CacheSaveGameImage();
    FakePicture::texture = MakeSet("marker.prop");
    SaveGameWrite(String("slot2"), true);

    LoadGameRequest(String("slot2"));
    ProcessPendingLoadGame();
    EXPECT_EQ(ScriptManager::GetPendingScript(), String("player.lua"));
    int chapter = 0;
    EXPECT_TRUE(Of(logic).GetKeyValue<int>(String("Chapter"), chapter, false) && chapter == 2);
    EXPECT_TRUE(GetSaveGameImage(String("slot2")) == FakePicture::texture);
    // pack is a local object, so it has to leave the search roots before the test returns.
    mFiles.RemoveRoot(&pack);
}

}  // namespace
