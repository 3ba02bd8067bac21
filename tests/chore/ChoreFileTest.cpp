// The ".chore" file form: a chore written, read and written again gives the
// same bytes; tracks read as playback wants them; the scene name is filled in
// on writing; crafted files are refused or lose their bad part, with a report.
#include <climits>
#include <fstream>
#include <functional>

#include "ChoreFixture.h"
#include "anim/Procedural_LookAt.h"
#include "chore/StyleGuide.h"
#include "meta/MetaOpDefaults.h"
#include "resource/ObjCache.h"

namespace {

// The tests write a chore to bytes, read them into a second chore and compare the two, or hand the
// reader streams put together record by record. Fill supplies a chore with many members away from
// their plain values, so that a lost one shows. The record order matters to the crafted streams:
// the chore's own members with its counts, then the tracks, each followed by its embedded object
// if it has one, then the agents. Put stores such bytes on disk so that a Handle can load them
// through the cache as well.
class ChoreFile : public ChoreFixture {
protected:
    // Hero (walk, the look-at, its agent track) and Clerk (walk), attached
    // and with editor keys: what the round trip carries.
    static void Fill(Chore& chore) {
        chore.mName = "talk.chore";
        chore.mLength = 6.5f;
        chore.mbResetNavCamsOnExit = true;
        chore.mbChoreBackgroundFade = true;
        chore.mbChoreBackgroundLoop = false;
        chore.mbEndPause = true;
        chore.mRenderDelay = 3;
        chore.mChoreSceneFile = "house.scene";

        ChoreResource& walk = Track(chore, "walk.anm", 2.0f);
        // Puts an entry for the name in the cache without a load. The read track finds the same
        // entry by name, which is why the round trip can expect equal handles.
        walk.mhObject = gpObjCache->GetOrCreate(walk.mResName, nullptr);
        walk.mPriority = 5;
        walk.mFlags.mFlags = ChoreResource::eNoRootMotion | ChoreResource::eMusicChannel;
        walk.mResourceGroup = "upper";
        walk.mbNoPose = walk.mbViewGraphs = true;
        walk.mAAStatus = ChoreResource::eAutoActed;
        walk.mResourceGroupInclude.Insert(String("arms"), 0.75f);
        walk.mResourceProperties.SetKeyValue(String("Speed"), 1.5f, true);
        walk.AddBlock(0.5f, -1.0f, KeyframedValueInterface::eTangentFlat, 0, 0, -1);
        walk.AddBlock(3.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0.25f, 0, 1.5f);
        // Selected on purpose: the read block comes back unselected, which shows that the
        // selection is not kept in the file.
        walk.SetBlockSelected(1, true);

        ChoreResource& look = *chore.GetResource(chore.AdoptResource(new ChoreResource));
        look.mResLength = 1.0f;
        Procedural_LookAt* lookAt = Procedural_LookAt::Create();
        lookAt->AddToChore(look);
        lookAt->mName = "Procedural Look At";
        look.mResName = "Procedural Look At";
        look.mbEmbedded = true;
        // The record is made directly and not through gpObjCache, so the look-at belongs to this
        // track and cannot be found by name. It is marked loaded because the object already exists
        // in memory.
        Ptr<HandleObjectInfo> record =
            HandleObjectInfo::Create(look.mResName, GetMetaClassDescription<Procedural_LookAt>(), lookAt);
        record->SetFlags(HandleObjectInfo::eNotPurgeable | HandleObjectInfo::eLoaded);
        look.mhObject = record;
        look.mResourceProperties.SetKeyValue(String(Procedural_LookAt::kTargetAgent), String("Clerk"), true);
        look.mResourceProperties.SetKeyValue(String(Procedural_LookAt::kTargetOffset), Vector3(0, 0.1f, 0), true);
        look.AddBlock(1.0f, 0.2f, KeyframedValueInterface::eTangentFlat, 0, 0, 2.0f);

        ChoreResource& hero = Track(chore, "Hero", 1.0f);
        hero.mbIsAgentResource = true;
        hero.mPriority = ChoreResource::kAgentTrackPriority;
        hero.mFlags.mFlags = ChoreResource::eAgentTrack;
        hero.mControlAnimation.AddKeyframedString(String("Style Idle"))
            ->AddKey(0.0f, String("stand_idle.anm"), KeyframedValueInterface::eTangentStepped);

        // The numbers are positions in the chore's track list, so they rely on the order above: 0
        // is walk, 1 the look-at and 2 Hero's own track. Clerk shares track 0.
        ChoreAgent& heroAgent = Agent(chore, "Hero", {0, 1, 2});
        heroAgent.mFlags.mFlags = ChoreAgent::eGroupFilterNonSkeleton;
        ChoreAgent::Attachment& attachment = heroAgent.mAttachment;
        attachment.mbDoAttach = true;
        attachment.mAttachTo = "Clerk";
        attachment.mAttachToNode = "hand_R";
        attachment.mAttachPos = Vector3(1, 2, 3);
        // A unit quaternion, since 0.36 + 0.64 = 1, and one that differs from the identity.
        attachment.mAttachQuat = Quaternion(0, 0.6f, 0, 0.8f);
        attachment.mbAttachPreserveWorldPos = false;
        attachment.mbLeaveAttachedWhenComplete = true;
        Agent(chore, "Clerk", {0});

        Map<String, StyleGuideRef> refs;
        refs[String("Hero")].mhStyleGuide = Handle<StyleGuide>(String("hero.style"));
        refs[String("Hero")].mPalettesUsed.Push(true);
        chore.mEditorProps.SetKeyValue(String("Chore Styleguide Refs"), refs, true);
        // The key is created with an empty PropertySet first, since the pointer fetched next must
        // refer to a value held in the editor properties, which is then filled in place.
        chore.mEditorProps.AddKey(String("Chore Auto Direction"), GetMetaClassDescription<PropertySet>());
        auto* direction = chore.mEditorProps.GetKeyValuePtr<PropertySet>(String("Chore Auto Direction"), false);
        direction->SetKeyValue(String("AD Cut Rate"), 0.5f, true);
        chore.mEditorProps.SetKeyValue(String("Respect Blocks"), true, true);
    }

    // The file named `name` in the game folder holds `bytes`.
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        // Binary mode keeps newline bytes from being translated on some platforms. The temporary
        // stream closes at the end of the statement, so the file is complete when Put returns.
        std::ofstream(PathOf(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            std::streamsize(bytes.size()));
    }
};

TEST_F(ChoreFile, AChoreReadsBackAndWritesTheSameBytes) {
    Chore chore;
    Fill(chore);
    const std::vector<uint8_t> first = Bytes(chore);

    // Held by pointer so that the test can destroy the chore at a chosen moment, after the
    // callback is bound.
    auto read = std::make_unique<Chore>();
    ASSERT_TRUE(Read(first, *read));
    // Equal bytes alone would not reveal a member that is neither written nor read, so the checks
    // below look at single values too.
    EXPECT_EQ(Bytes(*read), first);

    ASSERT_EQ(read->mNumResources, 3);
    ASSERT_EQ(read->mNumAgents, 2);
    // The parent pointers must name the chore that was read into, not the one that was written.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read->GetResource(i)->mpChore.Get(), read.get());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(read->GetAgent(i)->mpChore.Get(), read.get());
    EXPECT_EQ(read->mChoreSceneFile, String("house.scene"));
    EXPECT_EQ(read->mRenderDelay, 3);
    EXPECT_FALSE(read->mbChoreBackgroundLoop);

    ChoreResource& walk = *read->GetResource(0);
    EXPECT_EQ(walk.mhObject.GetTypeDescription(), GetMetaClassDescription<Animation>());
    EXPECT_EQ(walk.mhObject, chore.GetResource(0)->mhObject);
    EXPECT_EQ(Keys(walk, "contribution"), Keys(*chore.GetResource(0), "contribution"));
    EXPECT_EQ(walk.mBlocks.mSize, 2);
    EXPECT_FALSE(walk.mBlocks[1].mbSelected);
    EXPECT_EQ(walk.mControlAnimation.mName, String()); // a member keeps its stored name
    float speed = 0.0f;
    EXPECT_TRUE(walk.mResourceProperties.GetKeyValue(String("Speed"), speed, false) && speed == 1.5f);
    EXPECT_EQ(walk.mResourceProperties.mPropertyFlags.mFlags, 0x4);

    // The look-at is an object of its own under the track's name, in no cache.
    ChoreResource& look = *read->GetResource(1);
    EXPECT_TRUE(look.OwnsResourceObject());
    EXPECT_EQ(look.mhObject.GetTypeDescription(), GetMetaClassDescription<Procedural_LookAt>());
    EXPECT_EQ(look.mhObject.GetObjectName(), String("Procedural Look At"));
    EXPECT_FALSE(look.mhObject.IsCached());
    EXPECT_FALSE(mCache->Contains(String("Procedural Look At")));
    auto* lookAt = static_cast<Procedural_LookAt*>(look.GetResourceObject());
    ASSERT_NE(lookAt, nullptr);
    // The embedded object is a new one for each chore, whereas the walk track's handle is shared
    // through the cache.
    EXPECT_NE(lookAt, chore.GetResource(1)->GetResourceObject());
    EXPECT_EQ(lookAt->mValues.mSize, 1);

    // Hero's agent track stands for the agent and refers to no resource, so its handle stays
    // empty.
    EXPECT_EQ(read->GetResource(2)->mhObject.mpHandleObjectInfo, nullptr);
    const ChoreAgent::Attachment& attachment = read->GetAgent(0)->mAttachment;
    EXPECT_EQ(attachment.mAttachToNode, String("hand_R"));
    EXPECT_EQ(attachment.mAttachQuat, Quaternion(0, 0.6f, 0, 0.8f));
    EXPECT_TRUE(attachment.mbLeaveAttachedWhenComplete);
    auto* refs = read->mEditorProps.GetKeyValuePtr<Map<String, StyleGuideRef>>(String("Chore Styleguide Refs"), false);
    ASSERT_NE(refs, nullptr);
    EXPECT_EQ(refs->Find(String("Hero"))->mhStyleGuide.GetObjectName(), String("hero.style"));

    // Playing binds the look-at to its track's properties; the chore goes
    // with the binding in place (ASan watches the order).
    lookAt->mpResourceProperties = &look.mResourceProperties;
    // Track properties and look-at now refer to each other: the set calls into the object, and the
    // object points at the set. Both go in the same reset, and neither may use the other once it
    // is gone.
    look.mResourceProperties.AddKeyCallback<String>(String(Procedural_LookAt::kTargetAgent), lookAt,
                                                    &Procedural_LookAt::SetTargetAgent);
    read.reset();
}

TEST_F(ChoreFile, TracksReadAsPlaybackTakesThem) {
    struct Case {
        const char* name;
        bool agentTrack;
        int priority;
        int readPriority;
        const char* readName;
        MetaClassDescription* objectClass;
    };
    // An agent track of priority 1 is raised to the agent track priority, while a 7 is kept. Such
    // a track gets no object even when its name ends in ".anm". Text after a known extension is
    // cut, so "walk.anm.old" becomes "walk.anm" and still finds its class. An unknown extension
    // keeps its name and has no object.
    const Case cases[] = {
        {"Hero", true, 1, ChoreResource::kAgentTrackPriority, "Hero", nullptr},
        {"Hero", true, 7, 7, "Hero", nullptr},
        {"Hero.anm", true, 1, ChoreResource::kAgentTrackPriority, "Hero.anm", nullptr},
        {"walk.anm", false, 1, 1, "walk.anm", GetMetaClassDescription<Animation>()},
        {"walk.anm.old", false, 3, 3, "walk.anm", GetMetaClassDescription<Animation>()},
        {"notes.txt", false, 1, 1, "notes.txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chore chore;
        ChoreResource& track = Track(chore, c.name);
        track.mbIsAgentResource = c.agentTrack;
        track.mPriority = c.priority;
        // Writing is not a pure read of the chore: it shortens the names of the tracks it writes,
        // so the source is checked as well as the copy.
        const std::vector<uint8_t> bytes = Bytes(chore);
        EXPECT_EQ(track.mResName, String(c.readName)); // the writer cuts it too
        Chore read;
        ASSERT_TRUE(Read(bytes, read));
        const ChoreResource& got = *read.GetResource(0);
        EXPECT_EQ(got.mPriority, c.readPriority);
        EXPECT_EQ(got.mResName, String(c.readName));
        EXPECT_EQ(got.mhObject.GetTypeDescription(), c.objectClass);
        if (c.objectClass) {
            EXPECT_TRUE(got.mhObject.IsCached());
        }
    }
}

TEST_F(ChoreFile, TheSceneIsNamedOnWritingOnlyWhenTheChoreNamesNone) {
    Chore none;
    Bytes(none);
    EXPECT_TRUE(none.mChoreSceneFile.empty()); // no scene is visible

    // Opened only after the first chore was written, since that one needs no scene to be visible.
    // The two chores below are both written with the house scene open.
    mScene.Open();
    Chore open;
    Chore read;
    ASSERT_TRUE(Read(Bytes(open), read));
    // The name is stored in the chore being written as well as in its bytes.
    EXPECT_EQ(open.mChoreSceneFile, String("house.scene"));
    EXPECT_EQ(read.mChoreSceneFile, String("house.scene"));

    Chore named;
    named.mChoreSceneFile = "street.scene";
    Bytes(named);
    EXPECT_EQ(named.mChoreSceneFile, String("street.scene"));
}

TEST_F(ChoreFile, CraftedFilesAreRefusedOrLoseTheBadPart) {
    using Records = std::function<void(MetaStream&)>;
    // A file whose chore says `tracks` and `agents` and whose records are what `records` writes.
    auto craft = [](int32_t tracks, int32_t agents, const Records& records) {
        // The counts are set as plain members with no track or agent added, so the header can
        // claim more records than follow, or a negative number. The default serializer writes the
        // chore's own members, and the callback then appends whatever records the case wants.
        Chore chore;
        chore.mNumResources = tracks;
        chore.mNumAgents = agents;
        std::vector<uint8_t> bytes;
        MetaStream out;
        EXPECT_TRUE(out.OpenMemoryWrite(String("crafted.chore"), &bytes));
        MetaOp_SerializeDefault(&chore, GetMetaClassDescription<Chore>(), nullptr, &out);
        records(out);
        EXPECT_TRUE(out.Close());
        return bytes;
    };
    auto track = [](MetaStream& out) {
        ChoreResource walk;
        walk.mResName = "walk.anm";
        // Gives the track its control curves before it is written. The reader's result is later
        // checked for a "time" curve that exists but has no keys.
        MetaOp_AddToChoreDefault(nullptr, nullptr, nullptr, &walk);
        MetaOp_SerializeDefault(&walk, GetMetaClassDescription<ChoreResource>(), nullptr, &out);
    };
    auto agent = [](MetaStream& out) {
        ChoreAgent hero;
        hero.mAgentName = "Hero";
        // With one track in the chore, 0 is the sole valid index; 1 is just past the end, -1 below
        // it and 7 far beyond.
        for (int index : {0, 1, -1, 7}) hero.mResources.Push(index);
        MetaOp_SerializeDefault(&hero, GetMetaClassDescription<ChoreAgent>(), nullptr, &out);
    };
    // An embedded look-at track whose two class names are given.
    auto embedded = [](const char* objectClass, const char* heldClass) {
        return [=](MetaStream& out) {
            ChoreResource look;
            look.mResName = "Procedural Look At";
            look.mbEmbedded = true;
            MetaOp_AddToChoreDefault(nullptr, nullptr, nullptr, &look);
            MetaOp_SerializeDefault(&look, GetMetaClassDescription<ChoreResource>(), nullptr, &out);
            String first(objectClass), second(heldClass);
            out.SerializeString(first);
            out.SerializeString(second);
            std::unique_ptr<Procedural_LookAt> lookAt(Procedural_LookAt::Create());
            PerformSerialize(lookAt.get(), GetMetaClassDescription<Procedural_LookAt>(), out);
        };
    };
    // The returned function copies both writers, because the arguments are gone by the time it is
    // called.
    auto both = [](Records a, Records b) {
        return [=](MetaStream& out) {
            a(out);
            b(out);
        };
    };

    // Here tracks is the number left in the chore after the read, also when it fails: a file that
    // claims three and holds one is refused, yet leaves one. A null report means that no
    // particular message is looked for.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
        int tracks;
        MetaClassDescription* lookAtHeldAs; // of the first track, when it keeps an object
        const char* report;
    };
    MetaClassDescription* const lookAtClass = GetMetaClassDescription<Procedural_LookAt>();
    // A count of 2147483647 is refused before the first track is read, although a good record
    // follows; a count of 3 fails after the one present. An unusable object class ends the load,
    // but an unusable holding class costs just the object. In the "class Scene" case a second
    // track follows the dropped object, so the reader must have consumed that object's data to
    // find it.
    const Case cases[] = {
        {"negative tracks", craft(-1, 0, track), false, 0, nullptr, "a chore of -1 tracks"},
        {"negative agents", craft(1, -3, track), false, 0, nullptr, "1 tracks and -3 agents"},
        {"2^31 - 1 tracks", craft(INT_MAX, 0, track), false, 0, nullptr, "after 0 of 2147483647 tracks"},
        {"tracks past the end", craft(3, 0, track), false, 1, nullptr, "after 1 of 3 tracks"},
        {"agents past the end", craft(1, 2, both(track, agent)), false, 1, nullptr, "and 1 of 2 agents"},
        {"indices past the tracks", craft(1, 1, both(track, agent)), true, 1, nullptr, "plays track 7 of 1"},
        {"an unknown class", craft(1, 0, embedded("class NoSuchThing", "class Animation")), false, 0, nullptr,
         "embeds \"class NoSuchThing\", which is no resource class"},
        {"a class made from no file", craft(1, 0, embedded("class Vector3", "class Vector3")), false, 0, nullptr,
         "no resource class"},
        {"held as an unrelated class", craft(2, 0, both(embedded("class Procedural_LookAt", "class Scene"), track)),
         true, 2, nullptr, "cannot be held as \"class Scene\""},
        {"held as an unknown class", craft(1, 0, embedded("class Procedural_LookAt", "class Nothing")), true, 1,
         nullptr, "cannot be held as \"class Nothing\""},
        {"held as its own resource base", craft(1, 0, embedded("class Procedural_LookAt", "class Animation")), true,
         1, GetMetaClassDescription<Animation>(), nullptr},
        {"held as itself", craft(1, 0, embedded("class Procedural_LookAt", "class Procedural_LookAt")), true, 1,
         lookAtClass, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case so that a message from an earlier one cannot satisfy the check.
        Reports().clear();
        Chore chore;
        EXPECT_EQ(Read(c.bytes, chore, "crafted.chore"), c.loads);
        EXPECT_EQ(chore.mNumResources, c.tracks);
        // The stored count must agree with the real list even after a refusal, when the header's
        // claim was larger.
        EXPECT_EQ(chore.GetNumResources(), c.tracks);
        if (c.report) {
            EXPECT_TRUE(Reported(c.report));
        }
        for (int i = 0; i < chore.GetNumAgents(); ++i) {
            // Bad indices are removed from the agent, not just reported, so what remains can be
            // used to look up tracks.
            for (int index : chore.GetAgent(i)->mResources) EXPECT_TRUE(index >= 0 && index < c.tracks);
        }
        if (c.tracks > 0) {
            ChoreResource& first = *chore.GetResource(0);
            EXPECT_EQ(Keys(first, "time").size(), 0u);
            EXPECT_NE(first.FindControlFloat(String("time")), nullptr); // its curves stay
            if (first.mbEmbedded) {
                // A dropped object leaves a handle without a class. A kept one reports the class
                // it is held as, so a look-at held as its base gives Animation here.
                EXPECT_EQ(first.mhObject.GetTypeDescription(), c.lookAtHeldAs);
                if (c.lookAtHeldAs) {
                    EXPECT_NE(first.GetResourceObject(), nullptr);
                }
            }
        }

        // Through the cache: a failed load gives no object.
        const std::string name = "crafted" + std::to_string(n++) + ".chore";
        Put(name, c.bytes);
        Handle<Chore> handle(String(name.c_str()));
        Chore* loaded = handle.GetObject().Get();
        EXPECT_EQ(loaded != nullptr, c.loads);
        if (loaded) {
            // A chore loaded through a handle points back to the cache record that holds it.
            EXPECT_EQ(loaded->mCacheInfo, handle.mpHandleObjectInfo);
        }
    }
}

} // namespace
