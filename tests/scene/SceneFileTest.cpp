// The scene file: what the scene's own serialisation adds to the generic form
// (the attached-first order, transient entries, parents left out), and the
// entry operations that work without agents.
#include "SceneFixture.h"

#include <string>
#include <vector>

namespace {

class SceneFileTest : public SceneFixture {};

TEST_F(SceneFileTest, AttachedEntriesAreWrittenFirstUnlessTheNameBeginsWithUi) {
    struct Case {
        const char* name;
        const char* written;
    };
    for (const Case& c : {Case{"room.scene", "A3 A2 A1 N1 N2"}, Case{"my_ui_room.scene", "A3 A2 A1 N1 N2"},
                          Case{"ui_x.scene", "A1 N1 A2 N2 A3"}, Case{"UI_x.scene", "A3 A2 A1 N1 N2"}}) {
        Scene& scene = NewScene(c.name);
        for (const char* name : {"A1", "N1", "A2", "N2", "A3"}) {
            Scene::AgentInfo* info = Add(scene, name);
            if (name[0] == 'A') Attach(info, "N1", "N1");
        }
        Write(scene, "out.scene");
        EXPECT_EQ(Names(scene), c.written) << c.name << " in memory";
        auto* back = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        MetaStream in;
        ASSERT_TRUE(in.Open(mDir.Path("out.scene"), MetaStream::eMode_Read));
        PerformSerialize(back, GetMetaClassDescription<Scene>(), in);
        EXPECT_EQ(Names(*back), c.written) << c.name << " in the file";
        EXPECT_EQ(back->GetName(), String(c.name));
        GetMetaClassDescription<Scene>()->Delete(back);
    }
    // A list that starts with its attached entries stays as it is.
    Scene& sorted = NewScene("sorted.scene");
    Attach(Add(sorted, "A"), "B", "B");
    Add(sorted, "B");
    Write(sorted, "sorted.scene");
    EXPECT_EQ(Names(sorted), "A B");
}

TEST_F(SceneFileTest, TransientEntriesAreWrittenButDroppedWhenRead) {
    Scene& scene = NewScene("written.scene");
    Add(scene, "keep");
    scene.AddAgentInfo(String("ghost"), Handle<PropertySet>(), Vector3(), Quaternion(), true);
    Write(scene, "room.scene");
    EXPECT_EQ(Names(scene), "keep ghost");
    EXPECT_NE(SectionOf(mDir.ReadFile("room.scene")).find("ghost"), std::string::npos);

    Scene* back = Load("room.scene");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Names(*back), "keep");
    // Defaults of a new entry came through the file.
    Scene::AgentInfo* keep = back->FindAgentInfo(String("KEEP"));
    ASSERT_NE(keep, nullptr);
    Quaternion rotation(1, 1, 1, 1);
    EXPECT_TRUE(keep->mAgentSceneProps.GetKeyValue<Quaternion>(SceneKeys::kStartRotation, rotation, false));
    EXPECT_EQ(rotation, Quaternion());
    EXPECT_TRUE(keep->GetBool(SceneKeys::kStartVisibility, false));
}

TEST_F(SceneFileTest, ParentsFlaggedOneAreLeftOutOfTheFileAndRestored) {
    Handle<PropertySet> skipped = MakeSet("ref_entry.prop");
    Of(skipped).mPropertyFlags.mFlags = 1;
    Handle<PropertySet> kept = MakeSet("class_lamp.prop");
    NewScene("ref.scene");
    Scene& scene = NewScene("room.scene");
    Scene::AgentInfo* lamp = Add(scene, "lamp");
    lamp->mhSourceScene = Handle<Scene>(String("ref.scene"));
    ASSERT_TRUE(lamp->mAgentSceneProps.AddParent(skipped));
    ASSERT_TRUE(lamp->mAgentSceneProps.AddParent(kept));
    // Without a source scene nothing is left out.
    Scene::AgentInfo* own = Add(scene, "own");
    ASSERT_TRUE(own->mAgentSceneProps.AddParent(skipped));

    Write(scene, "room2.scene");
    EXPECT_TRUE(lamp->mAgentSceneProps.HasParent(skipped, false));
    EXPECT_TRUE(lamp->mAgentSceneProps.HasParent(kept, false));

    Scene* back = Load("room2.scene");
    ASSERT_NE(back, nullptr);
    Scene::AgentInfo* lampBack = back->FindAgentInfo(String("lamp"));
    ASSERT_NE(lampBack, nullptr);
    EXPECT_FALSE(lampBack->mAgentSceneProps.HasParent(skipped, false));
    EXPECT_TRUE(lampBack->mAgentSceneProps.HasParent(kept, false));
    EXPECT_TRUE(back->FindAgentInfo(String("own"))->mAgentSceneProps.HasParent(skipped, false));
}

TEST_F(SceneFileTest, ReferencedScenesTravelAsNames) {
    NewScene("ref.scene");
    Scene& scene = NewScene("room.scene");
    scene.mReferencedScenes.Push(HandleLock<Scene>(Handle<Scene>(String("ref.scene"))));
    Write(scene, "room3.scene");
    Scene* back = Load("room3.scene");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->mReferencedScenes.GetSize(), 1);
    EXPECT_EQ(back->mReferencedScenes[0].GetObjectName(), String("ref.scene"));
    // Each scene naming it holds a lock: the one written and the one read.
    EXPECT_EQ(back->mReferencedScenes[0].mpHandleObjectInfo->mLockCount, 2);
}

// A scene file naming, as a scene or in an entry's key, a resource the cache holds
// as another class ("box.prop", a property set) binds nothing there, and the file
// is named on GameData: a property set is never read as a scene.
TEST_F(SceneFileTest, ANameOfAnotherClassInTheFileBindsNothing) {
    {
        // Written while the cache held the name as a scene's (binding by name would
        // no longer make such a record); a property set has it now.
        const Handle<Scene> named(HandleBase(mCache->Create(String("box.prop"), nullptr, GetMetaClassDescription<Scene>())));
        Scene& scene = NewScene("room.scene");
        scene.mReferencedScenes.Push(HandleLock<Scene>(named));
        Add(scene, "door")->mAgentSceneProps.SetKeyValue<Handle<Scene>>(String("Leads To"), named, true);
        Write(scene, "room4.scene");
        scene.mReferencedScenes.Clear();
        mCache->Purge(String("box.prop"));
    }
    Handle<PropertySet> box(mCache->Create(String("box.prop"), new PropertySet, GetMetaClassDescription<PropertySet>()));
    ASSERT_EQ(box.GetTypeDescription(), GetMetaClassDescription<PropertySet>());
    Reports().clear();
    Scene* back = Load("room4.scene");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->mReferencedScenes.GetSize(), 1);
    EXPECT_EQ(back->mReferencedScenes[0].mpHandleObjectInfo, gEmptyHandle.mpHandleObjectInfo);
    Handle<Scene> leads;
    ASSERT_TRUE(back->FindAgentInfo(String("door"))->mAgentSceneProps.GetKeyValue<Handle<Scene>>(String("Leads To"),
                                                                                                 leads, false));
    EXPECT_EQ(leads.mpHandleObjectInfo, gEmptyHandle.mpHandleObjectInfo);
    EXPECT_EQ(box.mpHandleObjectInfo->mLockCount, 0);
    const std::vector<Report> told = On("GameData");
    ASSERT_EQ(told.size(), 2u);
    for (const Report& report : told)
        EXPECT_EQ(report.text, "\"box.prop\" is a resource of the class \"class PropertySet\", not \"class Scene\"; "
                               "nothing is bound to it (named by \"room4.scene\")");
}

TEST_F(SceneFileTest, MovingAnEntryFindsItInAnyCaseAndItsTargetExactly) {
    Scene& scene = NewScene("room.scene");
    for (const char* name : {"a", "b", "c"}) Add(scene, name);
    scene.MoveAgentInfoBefore(String("C"), String("b"));
    EXPECT_EQ(Names(scene), "a c b");
    scene.MoveAgentInfoBefore(String("b"), String("A"));
    EXPECT_EQ(Names(scene), "a c b");
    scene.MoveAgentInfoBefore(String("nobody"), String("a"));
    EXPECT_EQ(Names(scene), "a c b");
}

// Entries are found by name however the list changed: renamed, linked or
// dropped directly, read from a file; of two entries of one name, the first.
TEST_F(SceneFileTest, EntriesAreFoundByNameHoweverTheListChanged) {
    Scene& scene = NewScene("room.scene");
    for (const char* name : {"a", "b", "c"}) Add(scene, name);
    scene.Open();
    auto find = [&](const char* name) {
        Scene::AgentInfo* info = scene.FindAgentInfo(String(name));
        return info ? std::string(info->mAgentName.c_str()) : std::string("-");
    };
    EXPECT_EQ(find("B"), "b");
    scene.RenameAgent(FindAgent(String("c")).Get(), String("Door"));
    EXPECT_EQ(find("c"), "-");
    EXPECT_EQ(find("DOOR"), "Door");
    // Two entries of one name: the first in list order.
    Scene::AgentInfo* b = scene.FindAgentInfo(String("b"));
    scene.RenameAgent(b->mpAgent.Get(), String("A"));
    EXPECT_EQ(scene.FindAgentInfo(String("a")), scene.mAgentList.mpHead);
    Agent* first = scene.mAgentList.mpHead->mpAgent.Get();
    scene.mAgentList.Remove(b);
    scene.mAgentList.AddHead(b);
    EXPECT_EQ(scene.FindAgentInfo(String("a")), b);
    EXPECT_EQ(scene.FindAgentInfoOf(first)->mpAgent.Get(), first);

    auto* direct = new Scene::AgentInfo;
    direct->mAgentName = "Direct";
    scene.mAgentList.AddTail(direct);
    EXPECT_EQ(find("direct"), "Direct");
    scene.mAgentList.Remove(direct);
    delete direct;
    EXPECT_EQ(find("direct"), "-");
    EXPECT_EQ(Names(scene), "A a Door");

    scene.Close();
    Write(scene, "copy.scene");
    Scene* copy = Load("copy.scene");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->FindAgentInfo(String("door")), nullptr);
}

TEST_F(SceneFileTest, ASecondAddOnlyChangesATransientRequest) {
    Handle<PropertySet> first = MakeSet("first.prop");
    Handle<PropertySet> second = MakeSet("second.prop");
    Scene& scene = NewScene("room.scene");
    Scene::AgentInfo* info = scene.AddAgentInfo(String("door"), first, Vector3(1, 2, 3), Quaternion(), false);
    EXPECT_EQ(scene.AddAgentInfo(String("DOOR"), second, Vector3(4, 5, 6), Quaternion(), false), info);
    EXPECT_TRUE(info->mAgentSceneProps.HasParent(first, false));
    scene.AddAgentInfo(String("door"), second, Vector3(4, 5, 6), Quaternion(), true);
    EXPECT_FALSE(info->mAgentSceneProps.HasParent(first, false));
    EXPECT_TRUE(info->mAgentSceneProps.HasParent(second, false));
    Vector3 at;
    info->mAgentSceneProps.GetKeyValue<Vector3>(SceneKeys::kStartPosition, at, false);
    EXPECT_EQ(at, Vector3(4, 5, 6));

    // A class set flagged 2 stands for its own parents.
    Handle<PropertySet> group = MakeSet("group.prop");
    Of(group).mPropertyFlags.mFlags = 2;
    ASSERT_TRUE(Of(group).AddParent(first));
    Scene::AgentInfo* grouped = scene.AddAgentInfoDefault(String("window"), group);
    EXPECT_TRUE(grouped->mAgentSceneProps.HasParent(first, false));
    EXPECT_FALSE(grouped->mAgentSceneProps.HasParent(group, false));
}

TEST_F(SceneFileTest, CaptureCopiesTheAgentsStateIntoItsEntry) {
    Scene& scene = NewScene("room.scene");
    Scene::AgentInfo* table = Add(scene, "table");
    Scene::AgentInfo* cup = Add(scene, "cup");
    Scene::AgentInfo* lone = Add(scene, "lone");
    lone->mAgentSceneProps.SetKeyValue<String>(SceneKeys::kAttachAgent, String("old"), true);
    Add(scene, "unmade");
    scene.Open();
    cup->mpAgent->GetNode()->AttachTo(table->mpAgent->GetNode().Get(), false);
    cup->mpAgent->GetNode()->SetLocalPosition(Vector3(0, 1, 0));
    lone->mpAgent->SetHidden(true);
    // The unmade entry has an agent now; drop it to see the capture drop the entry.
    scene.QueueAgentRemoval(scene.FindAgentInfo(String("unmade"))->mpAgent.Get());
    scene.ProcessAgentRemovals();
    Add(scene, "unmade");

    scene.CaptureAgentInfo(lone->mpAgent.Get(), Scene::eVisibility);
    EXPECT_FALSE(lone->GetBool(SceneKeys::kStartVisibility, true));
    EXPECT_FALSE(lone->GetBool(SceneKeys::kAttached, true));

    scene.CaptureAllAgentInfo(Scene::eAll);
    EXPECT_EQ(Names(scene), "table cup lone");
    EXPECT_TRUE(cup->GetBool(SceneKeys::kAttached, false));
    String agent;
    String node;
    cup->mAgentSceneProps.GetKeyValue<String>(SceneKeys::kAttachAgent, agent, false);
    cup->mAgentSceneProps.GetKeyValue<String>(SceneKeys::kAttachNode, node, false);
    EXPECT_EQ(agent, String("table"));
    EXPECT_EQ(node, String("table"));
    Vector3 at;
    cup->mAgentSceneProps.GetKeyValue<Vector3>(SceneKeys::kStartPosition, at, false);
    EXPECT_EQ(at, Vector3(0, 1, 0));
    // An unattached agent keeps its attach names.
    lone->mAgentSceneProps.GetKeyValue<String>(SceneKeys::kAttachAgent, agent, false);
    EXPECT_EQ(agent, String("old"));

    // Renaming the table renames what its children's entries attach to.
    scene.RenameAgent(table->mpAgent.Get(), String("desk"));
    cup->mAgentSceneProps.GetKeyValue<String>(SceneKeys::kAttachAgent, agent, false);
    cup->mAgentSceneProps.GetKeyValue<String>(SceneKeys::kAttachNode, node, false);
    EXPECT_EQ(agent, String("desk"));
    EXPECT_EQ(node, String("desk"));
}

// A scene file may hold two agent entries of one name (letter case aside; a name cut
// at a zero byte may give one too): each makes its agent, as the file holds them.
// The name finds the one made last; once that one is destroyed, it finds the other,
// which a second AgentDestroy of the name takes. Each row is the second entry's name
// as stored.
TEST_F(SceneFileTest, TwoEntriesOfOneNameInAFileAreEachFoundByItInTurn) {
    const std::string rows[] = {"door", "DOOR", "Door", std::string("door\0x", 6)};
    int row = 0;
    for (const std::string& stored : rows) {
        SCOPED_TRACE(testing::PrintToString(stored));
        const std::string read = stored.substr(0, stored.find('\0'));
        const std::string file = "twice" + std::to_string(++row) + ".scene";
        const std::string placeholder(stored.size(), '#');
        Scene& made = NewScene((file + ".made").c_str());
        made.SetName(String(file.c_str()));
        Add(made, "door", Vector3(1, 0, 0));
        Add(made, placeholder.c_str(), Vector3(2, 0, 0));
        Add(made, "lamp");
        Write(made, file.c_str());
        // The writers make no second entry of a name: the file is changed by hand.
        const std::string bytes = mDir.ReadFile(file);
        const uint32_t tag = ReadU32At(bytes, 0);
        std::string section = SectionOf(bytes);
        const size_t at = section.find(placeholder);
        ASSERT_NE(at, std::string::npos);
        section.replace(at, stored.size(), stored);
        mDir.WriteFile(file, MakeFile(tag, section, tag == MetaStream::kTagScrambled ? kSmallBlocks : kLargeBlocks));

        Scene::SetPendingOpen(String(file.c_str()), String());
        Scene::UpdateAll();
        EXPECT_EQ(AgentNames(), "door " + read + " lamp");
        ASSERT_EQ(Run("x = AgentGetPos('door').x  AgentDestroy('door')"), "");
        EXPECT_EQ(Number("x"), 2);
        Scene::UpdateAll();
        EXPECT_EQ(AgentNames(), "door lamp");
        ASSERT_EQ(Run("x = AgentGetPos('door').x  AgentDestroy('door')"), "");
        EXPECT_EQ(Number("x"), 1);
        Scene::UpdateAll();
        EXPECT_EQ(AgentNames(), "lamp");
    }
}

}  // namespace
