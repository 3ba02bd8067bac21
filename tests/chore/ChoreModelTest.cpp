// Chores, tracks, blocks, agents and attachments in memory: their defaults,
// copies that own what they copy, what the chore owns and in which order it
// lets go, and the chore's class operations.
#include "ChoreFixture.h"
#include "anim/Procedural_LookAt.h"
#include "meta/MetaOpDefaults.h"
#include "resource/ObjCache.h"

namespace {

using ChoreModel = ChoreFixture;

// The records are built directly and not with the fixture's Track, which sets a length and adds
// control curves and would hide the constructor's own values.
TEST_F(ChoreModel, NewRecordsCarryTheirDefaults) {
    Chore chore;
    EXPECT_TRUE(chore.mName.empty());
    EXPECT_FALSE(chore.mbResetNavCamsOnExit);
    EXPECT_EQ(chore.mLength, 0.0f);
    EXPECT_EQ(chore.mNumResources, 0);
    EXPECT_EQ(chore.mNumAgents, 0);
    EXPECT_TRUE(chore.mEditorProps.mKeyMap.empty());
    EXPECT_FALSE(chore.mbChoreBackgroundFade);
    EXPECT_TRUE(chore.mbChoreBackgroundLoop);
    EXPECT_TRUE(chore.mChoreSceneFile.empty());
    EXPECT_FALSE(chore.mbEndPause);
    EXPECT_EQ(chore.mRenderDelay, 0);
    EXPECT_FALSE(chore.mbLanguageSynchronized);
    EXPECT_EQ(chore.mCacheInfo, nullptr);

    ChoreResource track;
    EXPECT_EQ(track.mpChore.Get(), nullptr);
    EXPECT_TRUE(track.mResName.empty());
    EXPECT_EQ(track.mResLength, 2.0f);
    EXPECT_EQ(track.mPriority, 1);
    EXPECT_EQ(track.mFlags.mFlags, 0);
    EXPECT_EQ(track.mhObject.mpHandleObjectInfo, nullptr);
    EXPECT_EQ(track.mControlAnimation.mValues.mSize, 0);
    EXPECT_EQ(track.mBlocks.mSize, 0);
    EXPECT_FALSE(track.mbNoPose);
    EXPECT_FALSE(track.mbEmbedded);
    EXPECT_TRUE(track.mbEnabled);
    EXPECT_FALSE(track.mbIsAgentResource);
    EXPECT_FALSE(track.mbViewGraphs || track.mbViewProperties || track.mbViewResourceGroups);
    // A copied track must carry the same flag; the copy test below compares with this value again.
    EXPECT_EQ(track.mResourceProperties.mPropertyFlags.mFlags, 0x4);
    EXPECT_TRUE(track.mResourceGroupInclude.empty());
    EXPECT_EQ(track.mAAStatus, ChoreResource::eNotAutoActed);

    // The block is made inside the track's array, so this checks what AddElement hands out. The
    // reference holds only while that array is neither grown nor cleared.
    const ChoreResource::Block& block = *track.mBlocks.AddElement();
    EXPECT_EQ(block.mStartTime, 0.0f);
    EXPECT_EQ(block.mEndTime, 0.0f);
    EXPECT_FALSE(block.mbLoopingBlock);
    EXPECT_EQ(block.mScale, 1.0f);
    EXPECT_FALSE(block.mbSelected);

    ChoreAgent agent;
    EXPECT_TRUE(agent.mAgentName.empty());
    EXPECT_EQ(agent.mFlags.mFlags, 0);
    EXPECT_EQ(agent.mResources.mSize, 0);
    const ChoreAgent::Attachment& attachment = agent.mAttachment;
    EXPECT_FALSE(attachment.mbDoAttach);
    EXPECT_TRUE(attachment.mAttachTo.empty() && attachment.mAttachToNode.empty());
    EXPECT_EQ(attachment.mAttachPos, Vector3(0, 0, 0));
    // The identity rotation, with w last.
    EXPECT_EQ(attachment.mAttachQuat, Quaternion(0, 0, 0, 1));
    EXPECT_TRUE(attachment.mbAttachPreserveWorldPos);
    EXPECT_FALSE(attachment.mbLeaveAttachedWhenComplete);
}

// The source gets one of each kind of content, is copied once, and then both sides are changed in
// turn. Pointers are compared to show separate ownership and values to show that nothing was lost.
TEST_F(ChoreModel, ACopiedChoreOwnsItsOwnTracksCurvesAndBlocks) {
    Chore chore;
    chore.mName = "talk.chore";
    chore.mLength = 6.0f;
    chore.mEditorProps.SetKeyValue(String("Respect Blocks"), true, true);
    // The nested set has to exist as a key before GetKeyValuePtr can return it to be filled. It is
    // there to show that the copy goes deeper than the top level of properties.
    chore.mEditorProps.AddKey(String("Chore Auto Direction"), GetMetaClassDescription<PropertySet>());
    chore.mEditorProps.GetKeyValuePtr<PropertySet>(String("Chore Auto Direction"), false)
        ->SetKeyValue(String("AD Cut Rate"), 0.5f, true);
    ChoreResource& walk = Track(chore, "walk.anm", 2.0f);
    walk.mResourceProperties.SetKeyValue(String("Speed"), 1.5f, true);
    walk.mResourceGroupInclude.Insert(String("arms"), 0.5f);
    walk.mhObject = mCache->GetOrCreate(String("walk.anm"), nullptr);
    ASSERT_EQ(walk.AddBlock(1.0f, 0.25f, KeyframedValueInterface::eTangentKnot, 0, 0, -1), 0);
    // Agents name their tracks by index, not by pointer, so index 0 in a copied agent means the
    // copy's own first track without any translation.
    ChoreAgent& hero = Agent(chore, "Hero", {0});
    hero.mAttachment.mAttachTo = "Clerk";

    Chore copy(chore);
    ASSERT_EQ(copy.mNumResources, 1);
    ASSERT_EQ(copy.mNumAgents, 1);
    ChoreResource& copied = *copy.GetResource(0);
    EXPECT_NE(&copied, &walk);
    // The back pointers have to be set anew for the copy. Taken over unchanged, they would lead
    // from the copy's tracks and agents to the source chore.
    EXPECT_EQ(copied.mpChore.Get(), &copy);
    EXPECT_EQ(copy.GetAgent(0)->mpChore.Get(), &copy);
    EXPECT_EQ(copy.GetAgent(0)->mAttachment.mAttachTo, String("Clerk"));
    EXPECT_EQ(copy.mName, String("talk.chore"));
    EXPECT_EQ(copy.mLength, 6.0f);
    bool respect = false;
    EXPECT_TRUE(copy.mEditorProps.GetKeyValue(String("Respect Blocks"), respect, false) && respect);
    auto* direction = copy.mEditorProps.GetKeyValuePtr<PropertySet>(String("Chore Auto Direction"), false);
    ASSERT_NE(direction, nullptr);
    // A different address together with the equal rate below proves a deep copy; either check
    // alone would miss a shared set or an empty one.
    EXPECT_NE(direction, chore.mEditorProps.GetKeyValuePtr<PropertySet>(String("Chore Auto Direction"), false));
    float rate = 0.0f;
    EXPECT_TRUE(direction->GetKeyValue(String("AD Cut Rate"), rate, false) && rate == 0.5f);
    float speed = 0.0f;
    EXPECT_TRUE(copied.mResourceProperties.GetKeyValue(String("Speed"), speed, false));
    EXPECT_EQ(speed, 1.5f);
    EXPECT_EQ(copied.mResourceProperties.mPropertyFlags.mFlags, 0x4);
    EXPECT_EQ(copied.mhObject, walk.mhObject); // a cached resource is shared

    // The source keeps its curves; changing either side leaves the other alone.
    const std::vector<CurveKey> keys = Keys(walk, "contribution");
    // Keys returns an empty list for a curve it does not find, so without this count the
    // comparison below could pass on two missing curves.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(Keys(copied, "contribution"), keys);
    // The list in keys was read before this removal, so the copy is measured against the source as
    // it was when copied.
    walk.RemoveBlockAt(2.0f);
    walk.mResourceGroupInclude.clear();
    EXPECT_EQ(copied.mBlocks.mSize, 1);
    EXPECT_EQ(Keys(copied, "contribution"), keys);
    EXPECT_EQ(copied.mResourceGroupInclude.size(), 1u);
    // The range 0 to 10 spans the whole chore of 6 seconds, so no key of the copy's time curve is
    // left.
    copied.mControlAnimation.DeleteKeysInRange(0.0f, 10.0f);
    EXPECT_TRUE(Keys(walk, "time").empty());
    EXPECT_TRUE(Keys(copied, "time").empty());
}

// An embedded look-at bound to its track's properties (as playing binds it).
struct EmbeddedLookAt {
    // Not owned here: the track's record leads to the object, and the track deletes it. Once the
    // track is gone this pointer dangles and must not be followed.
    Procedural_LookAt* mpLookAt;

    explicit EmbeddedLookAt(ChoreResource& track) {
        mpLookAt = Procedural_LookAt::Create();
        mpLookAt->mName = "Procedural Look At";
        track.mResName = "Procedural Look At";
        track.mbEmbedded = true;
        // The record is created directly and not through mCache, so the track has an object of its
        // own that no lookup by name shares.
        Ptr<HandleObjectInfo> record = HandleObjectInfo::Create(track.mResName,
                                                                GetMetaClassDescription<Procedural_LookAt>(), mpLookAt);
        record->SetFlags(HandleObjectInfo::eNotPurgeable | HandleObjectInfo::eLoaded);
        track.mhObject = record;
        Bind(*mpLookAt, track);
    }
    // Afterwards each side points at the other: the look-at at the track's properties, and the
    // properties at the look-at through the callback. Whichever goes first has to undo both links.
    // It is static so that a cached look-at can be bound the same way.
    static void Bind(Procedural_LookAt& lookAt, ChoreResource& track) {
        lookAt.mpResourceProperties = &track.mResourceProperties;
        track.mResourceProperties.SetKeyValue(String(Procedural_LookAt::kTargetAgent), String("Clerk"), true);
        track.mResourceProperties.AddKeyCallback<String>(String(Procedural_LookAt::kTargetAgent), &lookAt,
                                                         &Procedural_LookAt::SetTargetAgent);
    }
};

// Two kinds of ownership are taken down in turn. The chores live on the heap so that reset()
// destroys them at a chosen point, with checks still to follow.
TEST_F(ChoreModel, TracksLetGoOfTheirObjectsWhileTheirPropertiesLast) {
    // Embedded: the track deletes the look-at, whose destructor unbinds from
    // the properties; a copy holds a look-at of its own. ASan watches both.
    auto chore = std::make_unique<Chore>();
    ChoreResource& look = Track(*chore, "", 1.0f);
    EmbeddedLookAt embedded(look);
    EXPECT_TRUE(look.OwnsResourceObject());
    {
        // The copy dies at the end of this scope while the source lives on, so deleting the copy's
        // look-at must leave the source's bindings intact for the later reset.
        Chore copy(*chore);
        ChoreResource& copied = *copy.GetResource(0);
        EXPECT_TRUE(copied.OwnsResourceObject());
        EXPECT_NE(copied.GetResourceObject(), embedded.mpLookAt);
        EXPECT_NE(copied.mhObject.mpHandleObjectInfo, look.mhObject.mpHandleObjectInfo);
        EXPECT_EQ(copied.mhObject.GetTypeDescription(), GetMetaClassDescription<Procedural_LookAt>());
        // Copying must duplicate the values, not move them out of the source.
        EXPECT_EQ(embedded.mpLookAt->mValues.mSize, 1); // the source keeps its value
    }
    // This handle keeps the record alive but not the object. After the reset the record must read
    // null, or other holders would follow a pointer to a deleted look-at.
    HandleBase held = look.mhObject; // a holder elsewhere sees the object go
    chore.reset();
    EXPECT_EQ(held.GetHandleObjectPointer(), nullptr);

    // Cached: the look-at outlives the track and is unbound from its properties.
    auto* shared = Procedural_LookAt::Create();
    // The cache owns this one and the handle keeps it in use, so shared can still be read after
    // the chore is gone.
    Handle<Animation> cached(mCache->Create(String("look.anm"), shared, GetMetaClassDescription<Procedural_LookAt>()));
    chore = std::make_unique<Chore>();
    ChoreResource& track = Track(*chore, "look.anm", 1.0f);
    track.mhObject = cached;
    EmbeddedLookAt::Bind(*shared, track);
    chore.reset();
    // The properties were destroyed with the track, so a pointer left here would dangle in a
    // look-at that other tracks may still use.
    EXPECT_EQ(shared->mpResourceProperties, nullptr);
}

TEST_F(ChoreModel, TheChoreClassOperations) {
    MetaClassDescription* cls = GetMetaClassDescription<Chore>();
    EXPECT_EQ(cls, MetaClassDescription::FindByExtension("chore"));
    EXPECT_STREQ(cls->mpDescription, "Chore File");
    Chore chore;
    chore.mLength = 4.5f;
    ChoreResource& track = Track(chore, "walk.anm");
    // Both agents use the same track, so the counts below differ by type: two attachments but one
    // control animation.
    Agent(chore, "Hero", {0});
    Agent(chore, "Clerk", {0});

    float length = 0.0f;
    // No default function is passed, so the answer has to come from the chore class itself. It
    // arrives through the last argument.
    PerformMetaOperation(&chore, cls, nullptr, eMetaOpGetLength, nullptr, &length);
    EXPECT_EQ(length, 4.5f);
    String name("hello.chore");
    PerformMetaOperation(&chore, cls, nullptr, eMetaOpSetObjectName, nullptr, &name);
    EXPECT_EQ(chore.mName, name);
    EXPECT_EQ(PerformMetaOperation(&chore, cls, nullptr, eMetaOpOpenEditor, nullptr, nullptr), eMetaOpSuccess);

    // The cache's record is kept, uncounted.
    auto* cachedChore = new Chore;
    Handle<Chore> handle(mCache->Create(String("cached.chore"), cachedChore, cls));
    // The chore belongs to this record, so a counted reference back to it would form a ring that
    // never lets go.
    EXPECT_EQ(cachedChore->mCacheInfo, handle.mpHandleObjectInfo);

    // Collection and the object state reach into tracks and agents.
    MetaCollectTypedInfo attachments;
    attachments.mpWanted = GetMetaClassDescription<ChoreAgent::Attachment>();
    PerformMetaOperation(&chore, cls, nullptr, eMetaOpCollectTyped, &MetaOp_CollectTypedDefault, &attachments);
    // The attachments are members inside the agents, one in each, so collection has to go through
    // the agents to find them.
    EXPECT_EQ(attachments.mFound.size(), 2u);
    MetaCollectTypedInfo curves;
    curves.mpWanted = GetMetaClassDescription<Animation>();
    PerformMetaOperation(&chore, cls, nullptr, eMetaOpCollectTyped, &MetaOp_CollectTypedDefault, &curves);
    // The track has no object set, which leaves its control animation as the only Animation to be
    // found. Results are kept by address, so the next line can ask for that very member.
    EXPECT_EQ(curves.mFound.size(), 1u);
    EXPECT_TRUE(curves.mFound.count(&track.mControlAnimation));

    // Each call starts from a fresh checksum of 0; carrying one over would make two states differ
    // without any change in the chore.
    auto state = [&] {
        MetaObjectStateInfo info{0, false};
        PerformMetaOperation(&chore, cls, nullptr, eMetaOpObjectState, &MetaOp_ObjectStateDefault, &info);
        return info.mChecksum;
    };
    const uint32_t before = state();
    // An unchanged chore has to give the same sum twice, otherwise the differences tested below
    // would mean nothing.
    EXPECT_EQ(state(), before);
    track.AddBlock(0.5f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
    const uint32_t withBlock = state();
    EXPECT_NE(withBlock, before);
    // The second agent is changed, not the first, so the sum must take in the whole list of
    // agents.
    chore.GetAgent(1)->mAttachment.mbDoAttach = true;
    EXPECT_NE(state(), withBlock);
}

} // namespace
