// Building and changing chores: look-ups, adding and removing tracks and
// agents with every agent's indices kept, sub-chores as tracks, the track
// setters, binding a track to its resource, and seeded random sequences of
// edits that must keep the chore whole and survive a write and a read.
#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "ChoreFixture.h"
#include "anim/IntrinsicCreators.h"
#include "anim/Procedural_LookAt.h"
#include "chore/StyleGuide.h"
#include "core/Seams.h"
#include "render/texture/D3DTexture.h"
#include "resource/ObjCache.h"

namespace {

// Builds chores through the C++ editing calls and writes each as one line of text, so a whole
// chore can be compared in one step. Picture() gives that line, while ExpectWhole() checks the
// rules that hold between tracks, agents and blocks whatever the edit was. Tests pair an expected
// picture with that general check. SetUp() and TearDown() look after state that outlives a single
// test.
class ChoreEdit : public ChoreFixture {
protected:
    void SetUp() override {
        ChoreFixture::SetUp();
        // A function-local static is initialised once per process, so the creators are installed
        // for the first test that runs and not again for the others.
        static const bool creators = [] {
            InstallIntrinsicCreators();
            return true;
        }();
        (void)creators;
    }

    void TearDown() override {
        // The handle is static and would otherwise carry one test's preferences into the next. It
        // is let go while the base fixture is still up.
        sPrefs = Handle<PropertySet>();
        ChoreFixture::TearDown();
    }
    // Static so that a lambda without captures can return it, as the one that fills the seam in
    // the look-at test does.
    static inline Handle<PropertySet> sPrefs;

    // An animation `length` seconds long, in the cache under `name`.
    Animation& CachedAnimation(const char* name, float length) {
        auto* animation = new Animation;
        animation->mLength = length;
        // The cache is given the raw pointer and nothing here deletes it; the returned reference
        // is meant for use while the entry exists.
        mCache->Create(String(name), animation, GetMetaClassDescription<Animation>());
        return *animation;
    }
    // A chore with these agents, in the cache under `name`.
    Chore& CachedChore(const char* name, std::initializer_list<const char*> agents, float length = 3.0f) {
        auto* chore = new Chore;
        chore->mLength = length;
        // The agents get no tracks, so a sub-chore made this way brings names and a length but
        // nothing to play.
        for (const char* agent : agents) chore->AddAgent(String(agent));
        mCache->Create(String(name), chore, GetMetaClassDescription<Chore>());
        return *chore;
    }

    // The chore in a line: each track with its blocks and its curves' key
    // counts (and group amounts), then each agent with its track indices. In
    // `full`, every block's span and every key's time too.
    static std::string Picture(Chore& chore, bool full = false) {
        // The stream writes six significant digits. That makes 0.01f read as 0.01, and it also
        // means that times which differ by less than that look equal in two pictures.
        std::ostringstream out;
        for (const Ptr<ChoreResource>& track : chore.mResources) {
            out << track->mResName.c_str();
            // Left out when there are none, so a track without blocks and curves is just its name,
            // as in "Hero; | Hero[0]". With one block it can read "walk.anm blocks:1 time:2
            // contribution:4".
            if (track->mBlocks.mSize) out << " blocks:" << track->mBlocks.mSize;
            if (full)
                for (const ChoreResource::Block& block : track->mBlocks)
                    out << " [" << block.mStartTime << "," << block.mEndTime << "]";
            // A file holds the values grouped by class.
            std::vector<std::string> values;
            for (const auto& value : track->mControlAnimation.mValues) {
                auto* keyed = dynamic_cast<KeyframedValueInterface*>(value.Get());
                std::ostringstream text;
                // A value that is not keyframed shows -1, which tells it apart from a curve
                // without keys, shown as 0.
                text << " " << value->mName.c_str() << ":" << (keyed ? keyed->GetNumKeys() : -1);
                if (full && keyed)
                    for (int k = 0; k < keyed->GetNumKeys(); ++k)
                        text << " " << keyed->GetKeyTime(k) << "/" << keyed->GetKeyTangentMode(k);
                values.push_back(text.str());
            }
            // Sorting makes the full line independent of the order in which a file gives the
            // values back. The short form is not sorted, so there the order of the curves counts:
            // time comes before contribution.
            if (full) std::sort(values.begin(), values.end());
            for (const std::string& value : values) out << value;
            for (const auto& group : track->mResourceGroupInclude) out << " " << group.first.c_str() << "=" << group.second;
            out << "; ";
        }
        out << "|";
        for (const Ptr<ChoreAgent>& agent : chore.mAgents) {
            out << " " << agent->mAgentName.c_str() << "[";
            // The indices keep the agent's own order, so a removal that reordered them would show.
            // "Clerk[1,0]" is not the same picture as "Clerk[0,1]".
            for (int i = 0; i < agent->mResources.mSize; ++i) out << (i ? "," : "") << agent->mResources[i];
            out << "]";
        }
        return out.str();
    }

    // What every edit keeps: counts equal to the lists, owners set, every
    // index naming a track, blocks sorted and at least 1/60 s apart.
    static void ExpectWhole(Chore& chore) {
        // The chore stores its counts beside the lists, so an edit that adds or removes has to
        // change both. The checks here do not stop at the first failure; a caller that wants to
        // stop has to ask HasFailure().
        EXPECT_EQ(chore.mNumResources, chore.mResources.mSize);
        EXPECT_EQ(chore.mNumAgents, chore.mAgents.mSize);
        for (const Ptr<ChoreResource>& track : chore.mResources) {
            EXPECT_EQ(track->mpChore.Get(), &chore);
            const DCArray<ChoreResource::Block>& blocks = track->mBlocks;
            for (int b = 0; b < blocks.mSize; ++b) {
                EXPECT_LE(blocks[b].mStartTime, blocks[b].mEndTime) << track->mResName.c_str() << " block " << b;
                if (b > 0) {
                    // The tolerance covers rounding when float times several seconds into the
                    // chore are subtracted.
                    EXPECT_GE(blocks[b].mStartTime - blocks[b - 1].mEndTime, ChoreResource::kBlockGap - 1e-5f)
                        << track->mResName.c_str() << " block " << b;
                }
            }
        }
        for (const Ptr<ChoreAgent>& agent : chore.mAgents) {
            EXPECT_EQ(agent->mpChore.Get(), &chore);
            for (int32_t index : agent->mResources) {
                // Only the range is checked. An index that is in range but names the wrong track
                // has to be caught by comparing pictures.
                EXPECT_GE(index, 0) << agent->mAgentName.c_str();
                EXPECT_LT(index, chore.mResources.mSize) << agent->mAgentName.c_str();
            }
        }
    }
};

TEST_F(ChoreEdit, TracksAndAgentsKeepTheirIndices) {
    // Each case starts from an empty chore 10 s long; the cache holds
    // "walk.anm" (2 s), "run.anm" (1.5 s) and "meet.chore" (agents Hero and
    // Clerk, 3 s).
    struct Case {
        const char* what;
        // Returns one number to check beside the picture, such as a count, a flag or an index. Two
        // indices are packed as first * 10 + second.
        std::function<int(ChoreEdit&, Chore&)> act;
        int result;
        std::string picture;
    };
    // Each row gets a new chore, so rows do not depend on one another. The cached resources are
    // shared, and a row that altered one would affect the rows after it.
    const Case cases[] = {
        {"an agent named again in another case is the same agent",
         [](ChoreEdit&, Chore& c) { return c.AddAgent(String("Hero")) * 10 + c.AddAgent(String("hERO")); }, 0,
         "| Hero[]"},
        {"removing track 1 of three lowers the indices above it",
         [](ChoreEdit&, Chore& c) {
             for (const char* name : {"a", "b", "c"}) c.AddResource(String(name), 0);
             Agent(c, "Hero", {0, 1, 2});
             // Hero plays {0, 1, 2}: 1 is dropped and 2 becomes 1, so his list ends as [0,1] and
             // now names a and c.
             c.RemoveResourceAt(1);
             return c.mNumResources;
         },
         2, "a; c; | Hero[0,1]"},
        {"an agent goes with the tracks only it played",
         [](ChoreEdit&, Chore& c) {
             for (const char* name : {"own", "shared", "other"}) c.AddResource(String(name), 0);
             Agent(c, "Hero", {0, 1});
             Agent(c, "Clerk", {2, 1});
             // Track 0 was Hero's alone and goes with him; track 1 stays because Clerk plays it
             // too. The tracks above 0 move down by one, so Clerk's {2, 1} becomes [1,0] with its
             // order kept.
             c.RemoveAgentAt(0);
             return c.mNumAgents;
         },
         1, "shared; other; | Clerk[1,0]"},
        {"a sub-chore added twice is one track its agents each play once",
         [](ChoreEdit&, Chore& c) {
             c.AddAgent(String("hero"));
             // The three flags work together: the sub-chore's Hero is matched to the existing
             // hero, Clerk is added, and both play the track. The second add finds the track
             // despite the letter case and gives nobody the index twice, so the result is 0 * 10 +
             // 0.
             const int flags = Chore::eReuseResource | Chore::eSubChoreAgentsPlayIt | Chore::eAddSubChoreAgents;
             const int first = c.AddResource(String("meet.chore"), flags);
             return first * 10 + c.AddResource(String("MEET.chore"), flags);
         },
         0, "meet.chore time:0 contribution:0; | hero[0] Clerk[0]"},
        {"without reuse a name added again is a second track",
         [](ChoreEdit&, Chore& c) {
             c.AddResource(String("walk.anm"), 0);
             // walk.anm is not a chore, so the flag about a sub-chore's agents brings in nobody.
             return c.AddResource(String("walk.anm"), Chore::eSubChoreAgentsPlayIt);
         },
         1, "walk.anm time:0 contribution:0; walk.anm time:0 contribution:0; |"},
        {"a chore that does not load is still a track, with no agents",
         [](ChoreEdit&, Chore& c) {
             // Index 0 comes back although nothing loaded. The track has no curves, as those are
             // made from the loaded object.
             return c.AddResource(String("gone.chore"), Chore::eAddSubChoreAgents | Chore::eSubChoreAgentsPlayIt);
         },
         0, "gone.chore; |"},
        {"group amounts under 0.01 take the group out",
         [](ChoreEdit&, Chore& c) {
             ChoreResource& t = *c.GetResource(c.AddResource(String("run.anm"), 0));
             t.SetResourceGroupAmount(String("arms"), 0.5f);
             t.SetResourceGroupAmount(String("arms"), 0.005f);
             // Exactly 0.01 is kept, so the limit itself does not count as under it. Of the two
             // groups only legs is left.
             t.SetResourceGroupAmount(String("legs"), 0.01f);
             return int(t.mResourceGroupInclude.size());
         },
         1, "run.anm time:0 contribution:0 legs=0.01; |"},
        {"an empty text removes the property key at that time and adds none",
         [](ChoreEdit&, Chore& c) {
             ChoreAgent& hero = *c.GetAgent(c.AddAgent(String("Hero")));
             c.SetAgentPropertyKey(hero, String("Style Idle"), String("idle_a"), 1.0f, 0);
             c.SetAgentPropertyKey(hero, String("Style Idle"), String("idle_b"), 2.0f, 0);
             // The time is about half a microsecond off the key at 1.0 and still matches it, so
             // key times are compared with a tolerance. idle_a goes, and idle_b at 2.0 is left.
             c.SetAgentPropertyKey(hero, String("Style Idle"), String(), 1.0000005f, 0);
             // The key lies on the agent's own track, which the earlier calls made, so asking with
             // false finds it. The cast gives null for a missing value or one of another type, and
             // the return tests that first.
             auto* curve = dynamic_cast<KeyframedValue<String>*>(
                 hero.GetAgentResource(false)->FindControlValue(String("Style Idle")));
             return curve && curve->mSamples.mSize == 1 && curve->mSamples[0].mValue == String("idle_b") &&
                    curve->mSamples[0].mTangentMode == KeyframedValueInterface::eTangentStepped;
         },
         1, "Hero Style Idle:1; | Hero[0]"},
        {"removing one agent's auto-acted tracks keeps those another agent plays",
         [](ChoreEdit&, Chore& c) {
             for (const char* name : {"mine", "shared", "theirs", "hand"}) c.AddResource(String(name), 0);
             for (int i : {0, 1, 2}) c.GetResource(i)->mAAStatus = ChoreResource::eAutoActed;
             Agent(c, "Hero", {0, 1, 3});
             Agent(c, "Clerk", {1, 2});
             // mine goes, since Hero alone plays it. shared is also Clerk's, theirs is not Hero's,
             // and hand was not auto-acted, so these three stay as 0, 1 and 2. Hero's {0, 1, 3}
             // becomes [0,2] and Clerk's {1, 2} becomes [0,1].
             c.RemoveAutoActedResources(String("HERO"));
             return c.mNumResources;
         },
         3, "shared; theirs; hand; | Hero[0,2] Clerk[0,1]"},
        {"without a name every auto-acted track goes",
         [](ChoreEdit&, Chore& c) {
             for (const char* name : {"mine", "shared", "hand"}) c.AddResource(String(name), 0);
             for (int i : {0, 1}) c.GetResource(i)->mAAStatus = ChoreResource::eAutoActed;
             Agent(c, "Hero", {0, 1, 2});
             // No agent is called Nobody, and that counts as giving no name, so the auto-acted
             // tracks go whoever plays them. mine and shared are removed, and hand falls from 2 to
             // 0.
             c.RemoveAutoActedResources(String("Nobody"));
             return c.mNumResources;
         },
         1, "hand; | Hero[0]"},
        {"clearing empties the chore and drops the auto-direction settings",
         [](ChoreEdit&, Chore& c) {
             c.AddResource(String("walk.anm"), 0);
             Agent(c, "Hero", {0});
             // The key is put in first so that its absence after Clear() means something: clearing
             // has to reach the editor properties as well as the two lists.
             c.mEditorProps.AddKey(String("Chore Auto Direction"), GetMetaClassDescription<PropertySet>());
             c.Clear();
             PropertySet::UpdateAll();
             return int(c.mEditorProps.ExistKey(String("Chore Auto Direction"), false));
         },
         0, "|"},
        {"unplayed tracks go, from any place",
         [](ChoreEdit&, Chore& c) {
             for (const char* name : {"a", "b", "c", "d"}) c.AddResource(String(name), 0);
             Agent(c, "Hero", {3, 1});
             // a and c, which nobody plays, go. b and d fall to 0 and 1, so Hero's {3, 1} becomes
             // [1,0].
             c.RemoveUnreferencedResources();
             return c.mNumResources;
         },
         2, "b; d; | Hero[1,0]"},
    };
    CachedAnimation("walk.anm", 2.0f);
    CachedAnimation("run.anm", 1.5f);
    CachedChore("meet.chore", {"Hero", "Clerk"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chore chore;
        chore.mLength = 10.0f;
        EXPECT_EQ(c.act(*this, chore), c.result);
        EXPECT_EQ(Picture(chore), c.picture);
        ExpectWhole(chore);
    }
}

TEST_F(ChoreEdit, LookUpsAndQueries) {
    Chore chore;
    for (const char* name : {"walk.anm", "Talk.anm", "walk.anm"}) chore.AddResource(String(name), 0);
    Agent(chore, "Hero", {0, 1});
    Agent(chore, "Clerk", {1});
    // Letter case is ignored, and of two tracks with the same name the first is found. The
    // extension is part of the name, so plain "walk" finds nothing.
    EXPECT_EQ(chore.FindResourceIndex(String("WALK.ANM")), 0);
    EXPECT_EQ(chore.FindResourceIndex(String("talk.anm")), 1);
    EXPECT_EQ(chore.FindResourceIndex(String("walk")), -1);
    EXPECT_EQ(chore.FindAgentIndex(String("clerk")), 1);
    EXPECT_EQ(chore.FindAgentIndex(String("Nobody")), -1);
    // An index past the end gives null. AnyAgent() and AnyTrack() further down lean on the same
    // answer for -1.
    EXPECT_EQ(chore.GetAgent(2), nullptr);
    EXPECT_EQ(chore.GetResource(2)->GetIndex(), 2);
    // A track that belongs to no chore has no index, and the answer is -1 whether the chore or the
    // track itself is asked.
    ChoreResource loose;
    EXPECT_EQ(chore.IndexOfResource(&loose), -1);
    EXPECT_EQ(loose.GetIndex(), -1);

    DCArray<Ptr<ChoreAgent>> players;
    chore.GetAgentsOfResource(chore.GetResource(1), players);
    // Track 1 is in both agents' lists, and the players come back in the order of the chore's
    // agents.
    ASSERT_EQ(players.mSize, 2);
    EXPECT_EQ(players[0]->GetName(), String("Hero"));
    EXPECT_EQ(players[1]->GetName(), String("Clerk"));
    DCArray<String> names;
    chore.CollectAgentNames(names);
    EXPECT_EQ(names.mSize, 2);

    // No line tracks exist yet: nothing is found and the time stays.
    float time = 0.5f;
    EXPECT_EQ(chore.FindNextLineResource(time), nullptr);
    EXPECT_EQ(time, 0.5f);

    // Style-guide references name agents in any letter case; the map is made
    // on first use.
    ScopedSeamFill<decltype(Seams::GetPrefs)> noPrefs{Seams::GetPrefs, [] { return Handle<PropertySet>(); }};
    // The question is answered with false and still makes the empty map, which the next check
    // finds under its key.
    EXPECT_FALSE(chore.HasStyleGuideRefs());
    EXPECT_TRUE(chore.mEditorProps.ExistKey(String("Chore Styleguide Refs"), false));
    // Indexing the map adds an entry. "clerk" meets the agent Clerk, while "Nobody" has no agent
    // in the chore and is passed over, so one agent comes back.
    chore.GetStyleGuideRefs()[String("clerk")];
    chore.GetStyleGuideRefs()[String("Nobody")];
    DCArray<Ptr<ChoreAgent>> guided;
    chore.GetStyleGuidedAgents(guided);
    ASSERT_EQ(guided.mSize, 1);
    EXPECT_EQ(guided[0]->GetName(), String("Clerk"));

    // The chore's load operation loads what its tracks name.
    chore.GetResource(2)->mhObject = mCache->GetOrCreate(String("missing.anm"), nullptr);
    // missing.anm cannot be loaded, and so the failed flag is the trace which shows that a load
    // was tried for the track.
    PerformMetaOperation(&chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOpLoadDependantResources, nullptr,
                         nullptr);
    EXPECT_TRUE(chore.GetResource(2)->mhObject.mpHandleObjectInfo->HasFlags(HandleObjectInfo::eLoadFailed));

    // The bit setters.
    ChoreResource& track = *chore.GetResource(0);
    track.SetFilterMoverData(true);
    track.SetPlayAsMusic(true);
    track.SetFilterLipSyncAnimation(true);
    // Set and then cleared, so comparing the whole field also shows that clearing this bit leaves
    // the two set before it.
    track.SetFilterLipSyncAnimation(false);
    EXPECT_EQ(track.mFlags.mFlags, ChoreResource::eNoRootMotion | ChoreResource::eMusicChannel);
}

TEST_F(ChoreEdit, ATrackTakesItsLengthAndCurvesFromWhatItNames) {
    CachedAnimation("walk.anm", 3.0f);
    auto* texture = new D3DTexture;
    texture->mName = "wall.d3dtx";
    mCache->Create(String("wall.d3dtx"), texture, GetMetaClassDescription<D3DTexture>());

    Chore chore;
    // The chore's list holds pointers to its tracks, so this reference stays good when a second
    // track is added below.
    ChoreResource& walk = *chore.GetResource(chore.AddResource(String("walk.anm"), 0));
    EXPECT_EQ(walk.mResLength, 3.0f);
    EXPECT_EQ(Picture(chore), "walk.anm time:0 contribution:0; |");
    // The time curve's upper limit is the animation's length in seconds.
    EXPECT_EQ(walk.FindControlFloat(String("time"))->mMaxVal, 3.0f);

    ChoreResource& wall = *chore.GetResource(chore.AddResource(String("wall.d3dtx"), 0));
    // A texture has no duration: its length is stored as -1 and it gets no time curve. Its own
    // curves are named after the texture, with a colon before the property.
    EXPECT_EQ(wall.mResLength, -1.0f);
    EXPECT_NE(wall.FindControlValue(String("wall.d3dtx:Move U")), nullptr);
    EXPECT_NE(wall.FindControlValue(String("wall.d3dtx:Visible")), nullptr);
    EXPECT_EQ(wall.FindControlValue(String("time")), nullptr);

    // A name that does not load changes neither the length nor the curves.
    walk.SetResourceName(String("missing.anm"));
    EXPECT_EQ(walk.mResName, String("missing.anm"));
    EXPECT_EQ(walk.mResLength, 3.0f);
    EXPECT_EQ(walk.mControlAnimation.mValues.mSize, 2);

    // Loading on demand: once, and never again after a failure.
    walk.EnsureObjectLoaded();
    EXPECT_TRUE(walk.mhObject.mpHandleObjectInfo->HasFlags(HandleObjectInfo::eLoadFailed));
}

TEST_F(ChoreEdit, AnEmbeddedTrackHoldsACopyAndLeavesTheCacheEntry) {
    Animation& held = CachedAnimation("pose.anm", 1.25f);
    // Stands for another user of the cached animation, who must notice nothing when the track
    // embeds it.
    Handle<Animation> other(String("pose.anm"));
    Chore chore;
    ChoreResource& track = *chore.GetResource(chore.AddResource(String("pose.anm"), 0));
    // Kept to tell afterwards whether the track moved to a record of its own and left this one as
    // it was.
    HandleObjectInfo* record = track.mhObject.mpHandleObjectInfo;
    const int cached = mCache->GetEntryCount();

    track.SetEmbedded(String("Pose"));
    EXPECT_TRUE(track.mbEmbedded);
    // The copy belongs to the track alone; an entry for it in the cache would raise this count.
    EXPECT_EQ(mCache->GetEntryCount(), cached);
    EXPECT_TRUE(record->HasFlags(HandleObjectInfo::eRegistered));
    EXPECT_EQ(record->mObjectName, String("pose.anm"));
    EXPECT_EQ(other.GetHandleObjectPointer(), &held) << "the other holder keeps the cached object";
    EXPECT_NE(track.mhObject.mpHandleObjectInfo, record);
    EXPECT_EQ(track.mhObject.mpHandleObjectInfo->mObjectName, String("Pose"));
    EXPECT_EQ(track.mResName, String("Pose"));
    EXPECT_TRUE(track.OwnsResourceObject());
    auto* copy = static_cast<Animation*>(track.GetResourceObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &held);
    EXPECT_EQ(copy->mLength, 1.25f);

    // Once: a second call only renames.
    HandleObjectInfo* own = track.mhObject.mpHandleObjectInfo;
    track.SetEmbedded(String("Pose 2"));
    // Copying a second time would give the track a new record, so the same pointer shows that the
    // embedded object was kept and just given another name.
    EXPECT_EQ(track.mhObject.mpHandleObjectInfo, own);
    EXPECT_EQ(own->mObjectName, String("Pose 2"));
    EXPECT_EQ(track.mResLength, 1.25f);
    EXPECT_EQ(mCache->GetEntryCount(), cached);
    // The track deletes its copy alone.
    chore.RemoveResourceAt(0);
    // From here on track and copy refer to deleted objects, so the checks go through other and
    // held.
    EXPECT_EQ(other.GetHandleObjectPointer(), &held);
    EXPECT_EQ(held.mLength, 1.25f);
}

TEST_F(ChoreEdit, ADuplicateTakesSettingsAndResourceButNotCurvesOrBlocks) {
    CachedAnimation("walk.anm", 2.0f);
    Chore chore;
    chore.mLength = 10.0f;
    ChoreAgent& hero = *chore.GetAgent(chore.AddAgent(String("Hero")));
    ChoreResource& walk = *chore.GetResource(chore.AddResource(String("walk.anm"), 0));
    // AddResource() puts the track in the chore only. An agent plays it once its index is in the
    // agent's list.
    hero.AddResourceIndex(0);
    walk.SetPriority(7);
    walk.SetNoPose(true);
    walk.mbViewProperties = true;
    walk.SetPlayAsMusic(true);
    walk.mResourceGroup = "upper";
    walk.mAAStatus = ChoreResource::eAutoActed;
    walk.SetResourceGroupAmount(String("arms"), 0.5f);
    walk.mResourceProperties.SetKeyValue(String("Speed"), 1.5f, true);
    // This block gives the track two time keys and four contribution keys, so that the copy has
    // something it must not take over.
    ASSERT_EQ(walk.AddBlock(1.0f, 0.25f, KeyframedValueInterface::eTangentKnot, 0, 0, -1), 0);

    // The chore has a single track, so 5 names none. Null comes back, and the picture below shows
    // that nothing was added.
    EXPECT_EQ(hero.DuplicateResource(5), nullptr);
    ChoreResource* copy = hero.DuplicateResource(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Picture(chore), "walk.anm blocks:1 time:2 contribution:4 arms=0.5; walk.anm time:0 contribution:0 arms=0.5; "
                              "| Hero[0,1]");
    // Both tracks refer to the same cached animation, which neither of them owns. A track that
    // owns its object is the case of the next test.
    EXPECT_EQ(copy->mhObject, walk.mhObject);
    EXPECT_EQ(copy->mPriority, 7);
    EXPECT_TRUE(copy->mbNoPose && copy->mbViewProperties);
    EXPECT_EQ(copy->mFlags.mFlags, ChoreResource::eMusicChannel);
    EXPECT_EQ(copy->mResourceGroup, String("upper"));
    EXPECT_EQ(copy->mAAStatus, ChoreResource::eAutoActed);
    float speed = 0.0f;
    EXPECT_TRUE(copy->mResourceProperties.GetKeyValue(String("Speed"), speed, false) && speed == 1.5f);
    EXPECT_EQ(copy->mResourceProperties.mPropertyFlags.mFlags, 0x4);
}

TEST_F(ChoreEdit, ADuplicatedLookAtHoldsItsOwnObject) {
    Chore chore;
    chore.mLength = 10.0f;
    ChoreAgent& hero = *chore.GetAgent(chore.AddAgent(String("Hero")));
    ChoreResource* look = hero.AddLookAtResource(1.0f, 1.0f, String("Clerk"), String("head"), Vector3(), 0.2f, 0.2f);
    ASSERT_NE(look, nullptr);
    ChoreResource* copy = hero.DuplicateResource(look->GetIndex());
    ASSERT_NE(copy, nullptr);
    // An embedded object is deleted by its track, so two tracks holding the same one would delete
    // it twice. The duplicate therefore needs an object of its own, though it keeps the name.
    EXPECT_TRUE(copy->mbEmbedded && copy->OwnsResourceObject());
    EXPECT_NE(copy->GetResourceObject(), nullptr);
    EXPECT_NE(copy->GetResourceObject(), look->GetResourceObject());
    EXPECT_EQ(copy->mResName, String(ChoreAgent::kLookAtResourceName));
    // Both go with the chore, each deleting its own (the sanitizers watch).
}

TEST_F(ChoreEdit, AnAgentsOwnTracksAreMadeOnlyWhenAskedAndFollowItsName) {
    Chore chore;
    ChoreAgent& hero = *chore.GetAgent(chore.AddAgent(String("Hero")));
    // With false the call just looks: null comes back, and the picture below shows that no track
    // was made.
    EXPECT_EQ(hero.GetAgentResource(false), nullptr);
    EXPECT_EQ(hero.GetBlockingResource(false), nullptr);
    EXPECT_EQ(Picture(chore), "| Hero[]");

    ChoreResource* own = hero.GetAgentResource(true);
    ASSERT_NE(own, nullptr);
    // Asked again with either argument, the call returns the track it has and makes no second one.
    EXPECT_EQ(hero.GetAgentResource(true), own);
    EXPECT_EQ(hero.GetAgentResource(false), own);
    EXPECT_EQ(own->mPriority, ChoreResource::kAgentTrackPriority);
    EXPECT_EQ(own->mFlags.mFlags, ChoreResource::eAgentTrack);
    EXPECT_TRUE(own->mbIsAgentResource && own->mbViewGraphs);
    // The agent's own track stands for no resource, so its handle has no record at all. Code that
    // goes through mhObject has to expect this null.
    EXPECT_EQ(own->mhObject.mpHandleObjectInfo, nullptr);
    EXPECT_EQ(Picture(chore), "Hero; | Hero[0]");

    // Renaming takes the tracks it has along and makes no blocking track.
    hero.Rename(String("Guard"));
    // If renaming asked for the blocking track with true, a "Guard blocking" track would appear in
    // this picture.
    EXPECT_EQ(Picture(chore), "Guard; | Guard[0]");
    ChoreResource* blocking = hero.GetBlockingResource(true);
    EXPECT_EQ(blocking->mFlags.mFlags, ChoreResource::eBlockingTrack);
    EXPECT_FALSE(blocking->mbViewGraphs);
    hero.Rename(String("Hero"));
    EXPECT_EQ(Picture(chore), "Hero; Hero blocking; | Hero[0,1]");

    // A new agent has no own tracks yet: an unnamed track stays as it is.
    chore.AddResource(String(), 0);
    // The unnamed track is written as nothing before its semicolon, hence the bare "; " in the
    // picture. Clerk's empty list shows that he did not take it for his own.
    chore.AddAgent(String("Clerk"));
    EXPECT_EQ(Picture(chore), "Hero; Hero blocking; ; | Hero[0,1] Clerk[]");
}

TEST_F(ChoreEdit, LookAtsGetTheirBlockEnvelopeAndTarget) {
    constexpr int kFlat = KeyframedValueInterface::eTangentFlat;
    constexpr int kStepped = KeyframedValueInterface::eTangentStepped;
    constexpr int kKnot = KeyframedValueInterface::eTangentKnot;
    sPrefs = MakeSet("prefs.prop");
    // The lambda reads sPrefs at each call, and the set it refers to is changed further down to
    // try another fade. The seam object is local, so it is gone before TearDown() empties sPrefs.
    ScopedSeamFill<decltype(Seams::GetPrefs)> seam{Seams::GetPrefs, [] { return sPrefs; }};
    Chore chore;
    chore.mLength = 10.0f;
    ChoreAgent& hero = *chore.GetAgent(chore.AddAgent(String("Hero")));

    // Two fades of 0.8 s do not fit into a block of 1 s, so each is cut to 0.499 s, which is 0.001
    // short of half the block. The keys fall at 2, 2.499, about 2.501 and 3, still in rising
    // order.
    ChoreResource* wide = hero.AddLookAtResource(2.0f, 1.0f, String("Clerk"), String("head"), Vector3(0, 1, 0),
                                                 0.8f, 0.8f);
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(wide->mBlocks.mSize, 1);
    EXPECT_EQ(wide->mBlocks[0].mStartTime, 2.0f);
    EXPECT_NEAR(wide->mBlocks[0].mEndTime, 3.0f, 1e-5f);
    // Taken from the block because it is only near 3.0, while the key times are compared exactly.
    const float end = wide->mBlocks[0].mEndTime;
    EXPECT_EQ(Keys(*wide, "contribution"),
              (std::vector<CurveKey>{{2, 0, kFlat}, {2 + 0.499f, 1, kFlat}, {end - 0.499f, 1, kFlat}, {end, 0, kFlat}}));
    EXPECT_TRUE(wide->mbEmbedded && wide->OwnsResourceObject());
    EXPECT_EQ(wide->mResName, String(ChoreAgent::kLookAtResourceName));
    EXPECT_EQ(wide->mhObject.GetObjectName(), String(ChoreAgent::kLookAtResourceName));
    EXPECT_EQ(wide->mResLength, 1.0f);
    String target, node;
    Vector3 offset;
    PropertySet& keys = wide->mResourceProperties;
    EXPECT_TRUE(keys.GetKeyValue(String(Procedural_LookAt::kTargetAgent), target, false) && target == String("Clerk"));
    EXPECT_TRUE(keys.GetKeyValue(String(Procedural_LookAt::kTargetNode), node, false) && node == String("head"));
    EXPECT_TRUE(keys.GetKeyValue(String(Procedural_LookAt::kTargetOffset), offset, false) && offset == Vector3(0, 1, 0));

    ChoreResource* sharp = hero.AddLookAtResource(5.0f, 1.0f, String("Clerk"), String(), Vector3(), 0.0f, 0.0f);
    const float sharpEnd = sharp->mBlocks[0].mEndTime;
    // Without fades there are still four keys, with a rise and a fall of 0.001 s. The stepped keys
    // hold 0 until 5.001 and 1 until the end, so nothing is blended inside those gaps.
    EXPECT_EQ(Keys(*sharp, "contribution"), (std::vector<CurveKey>{{5, 0, kStepped},
                                                                    {5 + 0.001f, 1, kKnot},
                                                                    {sharpEnd - 0.001f, 1, kStepped},
                                                                    {sharpEnd, 0, kKnot}}));

    // A start of 0 or below places nothing.
    ChoreResource* unplaced = hero.AddLookAtResource(-1.0f, 1.0f, String("Clerk"), String(), Vector3(), 0.2f, 0.2f);
    // The track itself is still made, with a contribution curve that has no keys. It is the third
    // of the five in the picture below.
    EXPECT_EQ(unplaced->mBlocks.mSize, 0);
    EXPECT_TRUE(Keys(*unplaced, "contribution").empty());

    // One fade both ways: the preference when 0 is given, 0.6 s without it.
    PropertySet& set = *PropertySet::Resolve(sPrefs);
    // The second contribution key marks the end of the fade-in. A fade of 0 takes this preference,
    // so that key falls at 7.0 + 0.3.
    set.SetKeyValue(String("Procedural Look At Fade Time"), 0.3f, true);
    ChoreResource* preferred = hero.AddProceduralLookAt(7.0f, 2.0f, String("Clerk"), String(), Vector3(), 0.0f);
    EXPECT_EQ(Keys(*preferred, "contribution")[1].mTime, 7.0f + 0.3f);
    set.RemoveKey(String("Procedural Look At Fade Time"));
    PropertySet::UpdateAll();
    // The next look-at runs from 12 to 14 s, beyond the chore's first 10 s.
    chore.mLength = 20.0f;
    ChoreResource* fallback = hero.AddProceduralLookAt(12.0f, 2.0f, String("Clerk"), String(), Vector3(), 0.0f);
    EXPECT_EQ(Keys(*fallback, "contribution")[1].mTime, 12.0f + 0.6f);

    // Every look-at is a track of the same name that the agent plays.
    EXPECT_EQ(Picture(chore), "Procedural Look At blocks:1 contribution:4; Procedural Look At blocks:1 contribution:4; "
                              "Procedural Look At contribution:0; Procedural Look At blocks:1 contribution:4; "
                              "Procedural Look At blocks:1 contribution:4; | Hero[0,1,2,3,4]");
    // The tracks share one name, so the objects have to tell them apart. The loops compare each
    // pair once, 4 + 3 + 2 + 1 = 10 pairs for five tracks.
    for (int i = 0; i < chore.mNumResources; ++i)
        for (int j = i + 1; j < chore.mNumResources; ++j)
            EXPECT_NE(chore.GetResource(i)->GetResourceObject(), chore.GetResource(j)->GetResourceObject());
}

// One random edit of a chore.
struct Edit {
    const char* what;
    // Can be run on whatever chore the edits before it left, an empty one included, so it has to
    // cope with there being no agent or track.
    std::function<void(Chore&, std::mt19937&)> apply;
};

// Gives 0 to count - 1, or -1 without drawing a number when there is nothing to pick from. The
// engine's raw output for a seed is fixed by the C++ standard, unlike that of the library's
// distributions, so a failing seed can be run again with the same build.
int Pick(std::mt19937& random, int count) { return count > 0 ? int(random() % unsigned(count)) : -1; }
float Between(std::mt19937& random, float low, float high) {
    // There are 1000 steps and high itself is left out: Between(random, 0, 8) moves in steps of
    // 0.008 and ends at 7.992.
    return low + (high - low) * float(random() % 1000) / 1000.0f;
}
String AnyName(std::mt19937& random) {
    // The same names serve agents and tracks, so an agent can be called walk.anm and a track Hero.
    // Two spellings of Hero try the matching without regard to case. The 8 below has to follow the
    // length of this list.
    static const char* const names[] = {"Hero", "hero", "Clerk", "Guard", "walk.anm", "run.anm", "meet.chore", "x"};
    return String(names[Pick(random, 8)]);
}
// In an empty chore Pick() gives -1 and GetAgent() answers null, so callers have to test the
// pointer.
ChoreAgent* AnyAgent(Chore& chore, std::mt19937& random) { return chore.GetAgent(Pick(random, chore.mNumAgents)); }
ChoreResource* AnyTrack(Chore& chore, std::mt19937& random) {
    return chore.GetResource(Pick(random, chore.mNumResources));
}

TEST_F(ChoreEdit, RandomEditsKeepTheChoreWholeAndReadBack) {
    CachedAnimation("walk.anm", 2.0f);
    CachedAnimation("run.anm", 0.5f);
    // Hero may already be in the edited chore, while Bystander is not among the names drawn.
    // Adding this sub-chore thus covers both matching an agent and adding one.
    CachedChore("meet.chore", {"Hero", "Bystander"});
    const Edit edits[] = {
        {"add an agent", [](Chore& c, std::mt19937& r) { c.AddAgent(AnyName(r)); }},
        {"add a track to an agent",
         [](Chore& c, std::mt19937& r) {
             const int index = c.AddResource(AnyName(r), Pick(r, 2) ? 0 : Chore::eReuseResource);
             // There is no null check because AddResource() gives a track even for a name that
             // does not load, such as x.
             c.GetResource(index)->mAAStatus = ChoreResource::AAStatus(Pick(r, 2));
             if (ChoreAgent* agent = AnyAgent(c, r)) agent->AddResourceIndex(index);
         }},
        {"add a sub-chore",
         [](Chore& c, std::mt19937&) {
             c.AddResource(String("meet.chore"),
                           Chore::eReuseResource | Chore::eSubChoreAgentsPlayIt | Chore::eAddSubChoreAgents);
         }},
        {"remove a track", [](Chore& c, std::mt19937& r) { c.RemoveResourceAt(Pick(r, c.mNumResources)); }},
        {"remove an agent", [](Chore& c, std::mt19937& r) { c.RemoveAgentAt(Pick(r, c.mNumAgents)); }},
        {"remove unplayed tracks", [](Chore& c, std::mt19937&) { c.RemoveUnreferencedResources(); }},
        {"remove auto-acted tracks",
         [](Chore& c, std::mt19937& r) { c.RemoveAutoActedResources(Pick(r, 3) ? AnyName(r) : String()); }},
        {"add a block",
         [](Chore& c, std::mt19937& r) {
             // Many of these starts fall on or close to a block that is there already. The gap
             // check in ExpectWhole() after the step is what judges how such a block was refused
             // or fitted in.
             if (ChoreResource* t = AnyTrack(c, r))
                 t->AddBlock(Between(r, 0, 8), Pick(r, 2) ? -1.0f : 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0,
                             Pick(r, 2) ? -1.0f : Between(r, 0.1f, 2));
         }},
        {"remove a block",
         [](Chore& c, std::mt19937& r) {
             // Times run to nearly 10 s and often miss the blocks, so removals that find nothing
             // are tried too.
             if (ChoreResource* t = AnyTrack(c, r)) t->RemoveBlockAt(Between(r, 0, 10));
         }},
        {"duplicate an agent's track",
         [](Chore& c, std::mt19937& r) {
             // An agent with no tracks passes 0 and so asks for a track that is not in his list or
             // does not exist.
             if (ChoreAgent* a = AnyAgent(c, r)) a->DuplicateResource(a->mResources.mSize ? a->mResources[Pick(r, a->mResources.mSize)] : 0);
         }},
        {"key an agent property",
         [](Chore& c, std::mt19937& r) {
             // Whole seconds from 0 to 4 make the times repeat, so new keys land on old ones, and
             // an empty text, drawn about one time in three, finds keys to remove.
             if (ChoreAgent* a = AnyAgent(c, r))
                 c.SetAgentPropertyKey(*a, String("Style Idle"), Pick(r, 3) ? String("idle") : String(),
                                       float(Pick(r, 5)), 0);
         }},
        {"the agent's own tracks",
         [](Chore& c, std::mt19937& r) {
             // Each call looks for the track or makes it, as the draw decides, so later renames
             // meet agents with neither track, one of them or both.
             if (ChoreAgent* a = AnyAgent(c, r)) {
                 a->GetAgentResource(Pick(r, 2));
                 a->GetBlockingResource(Pick(r, 2));
             }
         }},
        {"rename an agent",
         [](Chore& c, std::mt19937& r) {
             // A digit from 0 to 2 after the name leaves few combinations, so a rename can also
             // land on a name another agent already has.
             if (ChoreAgent* a = AnyAgent(c, r)) a->Rename(AnyName(r) + String::FromInt(Pick(r, 3)));
         }},
        {"move the blocks from a time",
         [](Chore& c, std::mt19937& r) {
             c.SelectFromTime(Between(r, 0, 8));
             float delta = Between(r, -3, 3);
             c.MoveSelectedBlocks(delta, nullptr);
         }},
        {"move the selected edges",
         [](Chore& c, std::mt19937& r) {
             // Each distance is cut to what the blocks allow just before it is used. The limit for
             // the starts is worked out after the ends have moved, so it takes the new ends into
             // account; working out both limits first would leave the second out of date.
             c.SelectFromTime(Between(r, 0, 8));
             c.MoveSelectedEnds(c.ClampSelectedEndMove(Between(r, -2, 2)));
             c.MoveSelectedStarts(c.ClampSelectedStartMove(Between(r, -2, 2)));
         }},
        {"remove tracks without blocks", [](Chore& c, std::mt19937&) { c.RemoveResourcesWithoutBlocks(); }},
        {"add a look-at",
         [](Chore& c, std::mt19937& r) {
             // About one time in three the start is -1, which makes a look-at without a block. The
             // edit that removes tracks without blocks then has such tracks to find.
             if (ChoreAgent* a = AnyAgent(c, r))
                 a->AddProceduralLookAt(Pick(r, 3) ? Between(r, 0.5f, 8) : -1.0f, Between(r, 0.2f, 2),
                                        String("Clerk"), String("head"), Vector3(0, 1, 0), Between(r, 0, 0.5f));
         }},
    };
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        // Each of the 12 seeds starts its own engine and its own chore, so a failing sequence can
        // be run alone from its seed.
        std::mt19937 random(seed);
        Chore chore;
        chore.mLength = 10.0f;
        for (int step = 0; step < 60; ++step) {
            // The table's size sets the range, so an edit added to it is drawn without further
            // changes. It also shifts which edits the existing seeds give.
            const Edit& edit = edits[Pick(random, int(std::size(edits)))];
            SCOPED_TRACE(edit.what);
            edit.apply(chore, random);
            ExpectWhole(chore);
            // Once the chore is broken the steps after it would just add noise, so the test ends
            // while the traces still name the seed and the edit that broke it.
            if (HasFailure()) return;
        }
        Chore back;
        ASSERT_TRUE(Read(Bytes(chore), back));
        // The full pictures also hold block spans, key times and tangent modes, so a value that is
        // lost or changed on the way through the bytes shows up even where the counts agree.
        EXPECT_EQ(Picture(back, true), Picture(chore, true));
        ExpectWhole(back);
    }
}

} // namespace
