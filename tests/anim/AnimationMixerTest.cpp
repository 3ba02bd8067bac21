// Mixers: blending by priority and weight for every value type, the order of
// the sources and its repair, mixes nested in mixes, rotations (Eigen as the
// oracle), relative root motion under paused clocks, BlendOver, entries and
// their controller references.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/AnimationMixer.h"
#include "anim/KeyframedValue.h"
#include "resource/ObjCache.h"

namespace {

using PC = PlaybackController;

// A source whose value and weight are set by the test; counts its samplings.
template <class T> class Spy : public AnimatedValueInterface<T> {
public:
    // The members belong to a base that depends on T, so they have to be reached through this.
    Spy(const T& value, float contribution) {
        this->mCurrentValue = value;
        this->mCurrentContribution = contribution;
    }
    // SetTime is how a mixer samples a source. The spy leaves its value as it is and counts the
    // call, which lets a test tell a source that was skipped from one that was sampled and then
    // dropped.
    void SetTime(float) override { ++mTimesSampled; }
    int mTimesSampled = 0;
};

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PC::GetCount(), 0); }
    void TearDown() override {
        // Tests put clocks under one another. The links are cut before the references go, so that
        // no controller is still tied to another when they are collected.
        for (auto& held : mHeld)
            if (held) held->SetParent(nullptr);
        mHeld.clear();
        PC::CollectUnreferenced();
        EXPECT_EQ(PC::GetCount(), 0);
    }

    // A playing clock of that priority and contribution, held by the test.
    PC* Clock(int priority, float contribution) {
        PC* c = new PC;
        mHeld.emplace_back(c);
        c->mPriority = priority;
        c->mContribution = contribution;
        c->Play();
        return c;
    }
    // The fixture owns the source and the caller gets a plain pointer. Mixers do not own what they
    // mix, so a source may be given to several of them, but it has to outlive them.
    template <class T> Spy<T>* Source(const T& value, float contribution = 1.0f) {
        auto spy = std::make_unique<Spy<T>>(value, contribution);
        Spy<T>* raw = spy.get();
        mValues.push_back(std::unique_ptr<AnimationValueInterfaceBase>(spy.release()));
        return raw;
    }

    std::vector<Ptr<PC>> mHeld;
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mValues;
};

// The 123 is arbitrary: the tests set times on the clocks, not through the mixer. The result is
// returned as a copy, so a later mix of the same mixer cannot change it. T must be the mixer's own
// value type, as the cast is unchecked.
template <class T, int N> T Mixed(AnimationMixer<T, N>& mixer) {
    mixer.SetTime(123.0f);
    return *static_cast<T*>(mixer.GetValue());
}

// One source of a case. The last two fields can be left out of the braces and then mean a full
// weight and a source that is expected to be sampled.
struct FloatSource {
    int priority;
    float clockWeight;
    float value;
    float valueWeight = 1.0f;
    bool sampled = true;
};
// The expected value comes with the expected weight of the whole mix, which is the largest weight
// that took part and not the sum.
struct FloatCase {
    const char* name;
    std::vector<FloatSource> sources;  // added in this order
    float value;
    float weight;
};

TEST_F(MixerTest, FloatSourcesBlendByPriorityAndWeight) {
    // Equal priorities: (0.2 * 0 + 0.6 * 10) / 0.8 = 7.5, with weight 0.6. A higher group is
    // blended over the lower ones by its share of the largest weight: 0.3 / 1.0 takes 0 to 3,
    // while 0.5 over 0.2 has the share 0.5 / 0.5 = 1 and gives its 10 alone. A group at weight 1
    // ends the search, so lower ones are not sampled.
    const FloatCase cases[] = {
        {"one source", {{0, 0.4f, 5.0f}}, 5.0f, 0.4f},
        {"equal priorities average by weight", {{0, 0.2f, 0.0f}, {0, 0.6f, 10.0f}}, 7.5f, 0.6f},
        {"a higher group over a full one", {{5, 0.3f, 10.0f}, {1, 1.0f, 0.0f}}, 3.0f, 1.0f},
        {"a full higher group hides the rest unsampled", {{5, 1.0f, 10.0f}, {1, 1.0f, 0.0f, 1.0f, false}}, 10.0f,
         1.0f},
        {"the largest group replaces the rest", {{5, 0.5f, 10.0f}, {1, 0.2f, 0.0f}}, 10.0f, 0.5f},
        {"a weight of exactly 0.00001 is left out", {{0, 1.0f, 99.0f, 0.00001f}, {0, 0.5f, 2.0f}}, 2.0f, 0.5f},
        {"a clock weight below 0.00001 is not even sampled", {{0, 0.000005f, 99.0f, 1.0f, false}, {0, 0.5f, 2.0f}},
         2.0f, 0.5f},
        {"added in either order", {{1, 1.0f, 0.0f}, {5, 0.3f, 10.0f}}, 3.0f, 1.0f},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationMixer<float, 1> mixer;
        std::vector<Spy<float>*> spies;
        for (const FloatSource& s : c.sources) {
            spies.push_back(Source(s.value, s.valueWeight));
            mixer.AddValue(Clock(s.priority, s.clockWeight), spies.back(), 1.0f, nullptr);
        }
        // One mix for each mixer: the loop below expects exactly one sampling, and reading the
        // weight does not cause another.
        EXPECT_FLOAT_EQ(Mixed(mixer), c.value);
        EXPECT_FLOAT_EQ(mixer.GetContribution(0.0f), c.weight);
        // A source's own weight is read after sampling, so one left out for it still counts 1. A
        // clock's weight is known beforehand, and a source dropped for that counts 0.
        for (size_t i = 0; i < spies.size(); ++i)
            EXPECT_EQ(spies[i]->mTimesSampled, c.sources[i].sampled ? 1 : 0) << "source " << i;
    }
}

TEST_F(MixerTest, NothingToMixLeavesTheLastValueWithWeightZero) {
    AnimationMixer<float, 1> mixer;
    // Before the first mix the weight is the interface's initial 1; mixing nothing then sets it to
    // 0.
    EXPECT_FLOAT_EQ(mixer.GetContribution(0.0f), 1.0f);
    mixer.SetTime(0.0f);
    EXPECT_FLOAT_EQ(mixer.GetContribution(0.0f), 0.0f);

    PC* clock = Clock(0, 1.0f);
    Spy<float>* source = Source(4.0f);
    mixer.AddValue(clock, source, 0.5f, nullptr);
    EXPECT_FLOAT_EQ(Mixed(mixer), 4.0f);
    EXPECT_FLOAT_EQ(mixer.GetContribution(0.0f), 0.5f);  // the contribution scale counts

    // Skipped sources: a value flagged not applied, a clock that stopped.
    source->mFlags = eValueFlag_NotApplied;
    // The value changes to 8 while the source is skipped, so the 4 read next must be what the last
    // mix left behind.
    source->mCurrentValue = 8.0f;
    EXPECT_FLOAT_EQ(Mixed(mixer), 4.0f);
    EXPECT_FLOAT_EQ(mixer.GetContribution(0.0f), 0.0f);
    // The flag is cleared before the clock stops, so that each reason for skipping is seen alone.
    source->mFlags = 0;
    clock->Stop();
    EXPECT_FLOAT_EQ(Mixed(mixer), 4.0f);
    EXPECT_FLOAT_EQ(mixer.GetContribution(0.0f), 0.0f);
    // The one sampling is from the first mix; neither a flagged value nor a stopped clock got as
    // far as SetTime.
    EXPECT_EQ(source->mTimesSampled, 1);
}

TEST_F(MixerTest, IntegerTermsAreTruncatedOneByOne) {
    AnimationMixer<int32_t, 1> mixer;
    // Each term is 3 * 0.5 = 1.5 and is cut to 1 before the sum, so two equal sources of 3 mix to
    // 2. Cutting the sum instead would give 3.
    mixer.AddValue(Clock(0, 0.5f), Source<int32_t>(3), 1.0f, nullptr);
    mixer.AddValue(Clock(0, 0.5f), Source<int32_t>(3), 1.0f, nullptr);
    EXPECT_EQ(Mixed(mixer), 2);

    // A group over another: truncated after the blend.
    AnimationMixer<int32_t, 1> layered;
    layered.AddValue(Clock(1, 1.0f), Source<int32_t>(0), 1.0f, nullptr);
    // From 0 towards 10 at a quarter gives 2.5, cut to 2.
    layered.AddValue(Clock(2, 0.25f), Source<int32_t>(10), 1.0f, nullptr);
    EXPECT_EQ(Mixed(layered), 2);
}

// Values without steps between them: the earliest added of a group wins and a
// higher group takes over from exactly half the mixer's weight.
template <class T> struct StepPair;
// First is true because a bool mixer starts at false: a winning first source cannot be mistaken
// for a mixer that did nothing.
template <> struct StepPair<bool> {
    static bool First() { return true; }
    static bool Second() { return false; }
};
template <> struct StepPair<String> {
    static String First() { return String("first"); }
    static String Second() { return String("second"); }
};
template <> struct StepPair<AnimOrChore> {
    static AnimOrChore Named(const char* name) {
        AnimOrChore ref;
        ref.SetName(String(name));
        return ref;
    }
    static AnimOrChore First() { return Named("first.anm"); }
    static AnimOrChore Second() { return Named("second.chore"); }
};

template <class T> class SteppedMixerTest : public MixerTest {
protected:
    ObjCache mCache;
    // The order is clocks, sources, cache. mValues belongs to the base fixture, so left to the
    // destructors the sources would outlive mCache, which is a member of this class.
    void TearDown() override {
        MixerTest::TearDown();
        mValues.clear();
        mCache.Shutdown();
    }
};
using SteppedTypes = ::testing::Types<bool, String, AnimOrChore>;
TYPED_TEST_SUITE(SteppedMixerTest, SteppedTypes);

TYPED_TEST(SteppedMixerTest, TheFirstAddedWinsAndAHigherGroupReplacesFromHalf) {
    const TypeParam first = StepPair<TypeParam>::First();
    const TypeParam second = StepPair<TypeParam>::Second();
    AnimationMixer<TypeParam, 1> group;
    // The first source has the smaller weight, 0.5 against 0.9, and still wins: within a group the
    // order of adding decides, not the weight.
    group.AddValue(this->Clock(0, 0.5f), this->Source(first), 1.0f, nullptr);
    group.AddValue(this->Clock(0, 0.9f), this->Source(second), 1.0f, nullptr);
    EXPECT_TRUE(Mixed(group) == first);

    // The lower group has weight 1, so the upper one's share is its own weight. 0.5 is just enough
    // to replace it, 0.49 is not.
    for (float upper : {0.5f, 0.49f}) {
        AnimationMixer<TypeParam, 1> layered;
        layered.AddValue(this->Clock(1, 1.0f), this->Source(first), 1.0f, nullptr);
        layered.AddValue(this->Clock(2, upper), this->Source(second), 1.0f, nullptr);
        EXPECT_TRUE(Mixed(layered) == (upper >= 0.5f ? second : first)) << upper;
    }
}

// Reads the list from head to tail as the mixer keeps it: higher priorities first and, within one
// priority, the latest added first. The earliest added of a group is thus its last entry, and for
// Strings that is the one that wins.
std::vector<PC*> ControllersInOrder(const AnimationMixer<String, 1>& mixer) {
    std::vector<PC*> order;
    for (auto* e = mixer.mMixedValues.mpHead; e; e = LinkedList<AnimationMixer<String, 1>::ValueInfo>::Next(e))
        order.push_back(e->mpController.Get());
    return order;
}

TEST_F(MixerTest, ARaisedPriorityIsSortedAsAFreshListWouldBe) {
    const char* names[] = {"a", "b", "c", "d"};
    std::vector<PC*> clocks;
    std::vector<Spy<String>*> sources;
    AnimationMixer<String, 1> mixer;
    for (const char* name : names) {
        clocks.push_back(Clock(0, 0.6f));
        sources.push_back(Source(String(name)));
        mixer.AddValue(clocks.back(), sources.back(), 1.0f, nullptr);
    }
    EXPECT_STREQ(Mixed(mixer).c_str(), "a");

    // b and d sit behind lower entries once raised.
    clocks[1]->SetPriority(2);
    clocks[3]->SetPriority(2);
    // Filled after the priorities were raised, with the same clocks and sources, so its order is
    // the one that adding alone produces. The first mixer has to reach it by repairing its list
    // during a mix.
    AnimationMixer<String, 1> fresh;
    for (size_t i = 0; i < 4; ++i)
        fresh.AddValue(clocks[i], sources[i], 1.0f, nullptr);
    EXPECT_STREQ(Mixed(mixer).c_str(), "b");
    EXPECT_STREQ(Mixed(fresh).c_str(), "b");
    EXPECT_EQ(ControllersInOrder(mixer), ControllersInOrder(fresh));
    // d and b now have priority 2 and c and a have 0, each pair with the later one in front. b
    // wins as the earlier of the upper pair, whose share is 0.6 / 0.6 = 1.
    EXPECT_EQ(ControllersInOrder(mixer), (std::vector<PC*>{clocks[3], clocks[1], clocks[2], clocks[0]}));

    // Found below a saturated group too: nothing there is sampled, yet the list is repaired.
    clocks[3]->mContribution = 1.0f;
    // d now has weight 1, so the group of priority 2 hides the others. a moves from 0 to 1 below
    // it and must still end up in front of c.
    clocks[0]->SetPriority(1);
    EXPECT_STREQ(Mixed(mixer).c_str(), "b");
    EXPECT_EQ(ControllersInOrder(mixer), (std::vector<PC*>{clocks[3], clocks[1], clocks[0], clocks[2]}));
}

TEST_F(MixerTest, AMixerMixedInsideAnotherOfItsTypeLeavesTheOuterSamples) {
    AnimationMixer<float, 1> inner;
    // Enough sources that the nested mix grows the shared stacks.
    for (int i = 0; i < 40; ++i)
        inner.AddValue(Clock(0, 1.0f), Source(8.0f), 1.0f, nullptr);
    AnimationMixer<float, 1> outer;
    outer.AddValue(Clock(0, 0.5f), &inner, 1.0f, nullptr);
    // This source's sample lies on the shared stack while the inner mixer runs and makes it grow.
    // A pointer into the stack, kept across that call, would be left behind when its memory moves.
    outer.AddValue(Clock(0, 0.5f), Source(0.0f), 1.0f, nullptr);  // sampled first
    EXPECT_NEAR(Mixed(outer), 4.0f, 1e-5f);  // forty eighths of 8 summed
    EXPECT_FLOAT_EQ(outer.GetContribution(0.0f), 0.5f);
    // The stacks are shared by all mixers of the type, so a mix has to give back what it took. The
    // extra parentheses keep the comma of the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ((AnimationMixer<float, 1>::GetSampleStackLength()), 0);
    EXPECT_EQ((AnimationMixer<float, 1>::GetGroupStackLength()), 0);
}

TEST_F(MixerTest, AControllerLeavesWithAllItsEntriesAndIsCollected) {
    AnimationMixer<Vector3, 1> mixer;
    mixer.AddValue(Clock(0, 1.0f), Source(Vector3(0, 0, 1)), 1.0f, nullptr);
    // Taken after the first clock, so it covers that one and not the controller made next.
    const int before = PC::GetCount();
    PC* clock = new PC;  // referenced by the entries only
    clock->Play();
    mixer.AddValue(clock, Source(Vector3(1, 0, 0)), 1.0f, nullptr);
    mixer.AddValue(clock, Source(Vector3(0, 1, 0)), 1.0f, nullptr);
    // Each entry holds its own reference, so the same controller added twice counts 2, and
    // removing it must drop both.
    EXPECT_EQ(clock->mRefCount, 2);
    mixer.RemoveController(clock);
    EXPECT_EQ(mixer.GetEntryCount(), 1);
    EXPECT_EQ(Mixed(mixer), Vector3(0, 0, 1));
    // Dropping the references is not enough for the count: the collection takes the controller
    // out. The raw pointer must not be used after it.
    PC::CollectUnreferenced();
    EXPECT_EQ(PC::GetCount(), before);
}

TEST_F(MixerTest, CopiesAreDeepAndMovesTakeTheEntries) {
    PC* clock = Clock(0, 1.0f);
    auto* mixer = new AnimationMixer<Color, 1>;
    mixer->mName = "tint";
    mixer->AddValue(clock, Source(Color(1, 0, 0, 1)), 1.0f, nullptr);
    MetaClassDescription* description = mixer->GetClassDescription();
    // New gives a finished object, Destroy ends it but leaves its memory, and CopyConstruct builds
    // the copy there. Without the Destroy in between, a live object would be overwritten.
    void* copy = description->New();
    description->Destroy(copy);
    description->CopyConstruct(copy, mixer);
    // One reference from the fixture, one from the original's entry and one from the copy's. The
    // entries are copied, while the source they point to is shared.
    EXPECT_EQ(clock->mRefCount, 3);
    auto* typed = static_cast<AnimationMixer<Color, 1>*>(copy);
    EXPECT_STREQ(typed->mName.c_str(), "tint");
    EXPECT_EQ(Mixed(*typed), Color(1, 0, 0, 1));

    // Moving hands the entry over together with its reference, so the count stays at 3 and the
    // emptied mixer has nothing to release when it is deleted.
    AnimationMixer<Color, 1> moved(std::move(*mixer));
    EXPECT_EQ(mixer->GetEntryCount(), 0);
    EXPECT_EQ(moved.GetEntryCount(), 1);
    delete mixer;
    description->Delete(copy);
    // What remains is the fixture's reference and the entry in the moved-to mixer.
    EXPECT_EQ(clock->mRefCount, 2);
}

// --- Rotations ---

Eigen::Quaternionf ToEigen(const Quaternion& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }
// Eigen's constructor takes w first while Quaternion keeps it last, so the parts are passed by
// name in both directions.
Quaternion FromEigen(const Eigen::Quaternionf& q) { return Quaternion(q.x(), q.y(), q.z(), q.w()); }
// Eigen uses the axis as given and does not scale it to length 1. An axis such as (0.3, 0.9, -0.2)
// therefore gives a quaternion slightly shorter than 1.
Quaternion Turn(float degrees, float x, float y, float z) {
    return FromEigen(Eigen::Quaternionf(Eigen::AngleAxisf(degrees * float(M_PI) / 180.0f, Eigen::Vector3f(x, y, z))));
}
void ExpectRotation(const Quaternion& got, const Quaternion& want) {
    // Either sign names the same rotation.
    const float sign = got.Dot(want) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(got.x, sign * want.x, 1e-5f);
    EXPECT_NEAR(got.y, sign * want.y, 1e-5f);
    EXPECT_NEAR(got.z, sign * want.z, 1e-5f);
    EXPECT_NEAR(got.w, sign * want.w, 1e-5f);
}

TEST_F(MixerTest, RotationsAverageInOneHemisphereAndLayerBySlerp) {
    const Quaternion q = Turn(70, 0, 1, 0);
    {
        SCOPED_TRACE("one source, unnormalised");
        AnimationMixer<Quaternion, 1> mixer;
        // Twice the quaternion at weight 0.3: neither factor may show in the result, which has to
        // come out at length 1.
        mixer.AddValue(Clock(0, 0.3f), Source(q * 2.0f), 1.0f, nullptr);
        ExpectRotation(Mixed(mixer), q);
        EXPECT_FLOAT_EQ(mixer.GetContribution(0.0f), 0.3f);
    }
    {
        SCOPED_TRACE("q and -q");
        AnimationMixer<Quaternion, 1> mixer;
        mixer.AddValue(Clock(0, 0.5f), Source(q), 1.0f, nullptr);
        // q and -q are the same rotation. Added as they are, with equal weights, they would cancel
        // to zero, so one has to be flipped first.
        mixer.AddValue(Clock(0, 0.5f), Source(-q), 1.0f, nullptr);
        ExpectRotation(Mixed(mixer), q);
    }
    const Quaternion a = Turn(90, 1, 0, 0);
    const Quaternion b = Turn(0, 1, 0, 0);
    {
        SCOPED_TRACE("90 degrees apart, equal weights");
        AnimationMixer<Quaternion, 1> mixer;
        mixer.AddValue(Clock(0, 0.7f), Source(a), 1.0f, nullptr);
        mixer.AddValue(Clock(0, 0.7f), Source(b), 1.0f, nullptr);
        // With equal weights the average scaled to length 1 lies exactly halfway, at 45 degrees,
        // where slerp at 0.5 lies too. With unequal weights the two would differ.
        ExpectRotation(Mixed(mixer), FromEigen(ToEigen(a).slerp(0.5f, ToEigen(b))));
    }
    {
        SCOPED_TRACE("priority 5 at 0.5 over priority 1 at 1.0");
        const Quaternion c = Turn(120, 0.3f, 0.9f, -0.2f);
        const Quaternion d = Turn(-40, 0, 0, 1);
        AnimationMixer<Quaternion, 1> mixer;
        mixer.AddValue(Clock(5, 0.5f), Source(c), 1.0f, nullptr);
        mixer.AddValue(Clock(1, 1.0f), Source(d), 1.0f, nullptr);
        // The lower group is the start and the upper one the target, with the share 0.5 / 1.0.
        ExpectRotation(Mixed(mixer), FromEigen(ToEigen(d).slerp(0.5f, ToEigen(c)).normalized()));
        EXPECT_FLOAT_EQ(mixer.GetContribution(0.0f), 1.0f);
    }
    {
        SCOPED_TRACE("a mix of length zero");
        AnimationMixer<Quaternion, 1> mixer;
        mixer.AddValue(Clock(0, 1.0f), Source(Quaternion(0, 0, 0, 0)), 1.0f, nullptr);
        // A sum of length zero cannot be scaled to length 1; the mixer answers with the identity
        // instead of dividing by zero.
        EXPECT_EQ(Mixed(mixer), Quaternion(0, 0, 0, 1));
    }
}

// A source seen only through the value interface: the oracle for a mixer
// that is the source of another one (a chore agent instance's under a bone)
// and for keyframed curves.
template <class T> class ThroughInterface : public AnimatedValueInterface<T> {
public:
    explicit ThroughInterface(AnimatedValueInterface<T>& source) : mSource(source) {}
    // Value and weight are copied right after the source has taken the time. A mixer sees a plain
    // value here, so nothing it does specially for mixers or curves comes into play.
    void SetTime(float time) override {
        AnimationValueInterfaceBase& source = mSource;  // the virtual calls, as any source gets
        source.SetTime(time);
        this->mCurrentValue = *static_cast<T*>(source.GetValue());
        this->mCurrentContribution = source.GetContribution(0.0f);
    }
    // A reference only: the wrapped source must outlive this object, and sampling through it
    // changes that source as well.
    AnimatedValueInterface<T>& mSource;
};

// Stricter than ==: 0 and -0 differ here, and a difference in the last bit counts. It suits types
// without padding, as padding bytes would be compared too.
template <class T> bool SameBits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

TEST_F(MixerTest, AMixerAsASourceMixesBitForBitAsAnyOtherSource) {
    // A chore's mixer: three tracks under the chore's clock, one weighed at 0.5.
    PC* chore = Clock(100, 1.0f);
    AnimationMixer<Quaternion, 1> tracks;
    const int priorities[] = {10, 20, 30};
    for (int i = 0; i < 3; ++i) {
        // The tracks weigh 0.8, 0.6 and 0.4; the third is also scaled by 0.5 when added, down to
        // 0.2.
        PC* track = Clock(priorities[i], 0.8f - 0.2f * float(i));
        track->SetParent(chore);
        tracks.AddValue(track, Source(Turn(25.0f * float(i + 1), 0.2f, 1.0f, 0.1f * float(i))), i == 2 ? 0.5f : 1.0f,
                        nullptr);
    }
    ThroughInterface<Quaternion> oracle(tracks);
    struct Case {
        const char* name;
        float choreContribution;
        float scale;
        bool beside;  // another source of the chore's priority
    };
    const Case cases[] = {
        {"alone", 1.0f, 1.0f, false},
        {"alone, faded and scaled", 0.3f, 0.7f, false},
        {"beside another source", 0.6f, 1.0f, true},
        {"faded to nothing", 0.000001f, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The chore's clock is the parent of the tracks and the clock of both outer mixers, so its
        // contribution is set before either of them mixes.
        chore->mContribution = c.choreContribution;
        AnimationMixer<Quaternion, 1> direct, through;
        direct.AddValue(chore, &tracks, c.scale, nullptr);
        through.AddValue(chore, &oracle, c.scale, nullptr);
        if (c.beside) {
            Spy<Quaternion>* other = Source(Turn(-60, 1, 0, 0), 0.9f);
            direct.AddValue(Clock(100, 0.5f), other, 1.0f, nullptr);
            through.AddValue(Clock(100, 0.5f), other, 1.0f, nullptr);
        }
        // Both mixers sample the same tracks object and overwrite its state, so the oracle's
        // results are kept as copies before the direct mix runs.
        const Quaternion want = Mixed(through);
        const float weight = through.GetContribution(0.0f);
        EXPECT_TRUE(SameBits(Mixed(direct), want));
        EXPECT_TRUE(SameBits(direct.GetContribution(0.0f), weight));
        // Guards against two mixers that agree on nothing. The faded case, at 0.000001, is below
        // the limit of 0.00001 and must give weight 0; the others must not.
        EXPECT_EQ(weight > 0.0f, c.choreContribution > 0.001f);
    }
}

// Keyframed sources are sampled from the segment each entry found last: the
// mix must be the one their SetTime gives, frame after frame, after jumps and
// after edits of the keys between mixes.
TEST_F(MixerTest, KeyframedSourcesMixBitForBitAsThroughTheirSetTime) {
    KeyframedValue<Quaternion> curves[2];
    // The keys lie 0.2 apart, from 0 to 15.8 on the first curve and 0.05 later on the second. The
    // curves also differ in angles, axis and tangent mode.
    for (int k = 0; k < 80; ++k)
        for (int c = 0; c < 2; ++c)
            curves[c].AddKey(float(k) * 0.2f + float(c) * 0.05f, Turn(float(k * (17 + c) % 90), 0.3f, 1.0f, float(c)),
                             c ? KeyframedValueInterface::eTangentKnot : KeyframedValueInterface::eTangentSmooth);
    ThroughInterface<Quaternion> oracles[2] = {ThroughInterface<Quaternion>(curves[0]),
                                               ThroughInterface<Quaternion>(curves[1])};
    PC* clocks[2] = {Clock(0, 0.5f), Clock(1, 0.3f)};
    for (PC* clock : clocks)
        clock->SetLength(20.0f);
    AnimationMixer<Quaternion, 1> direct, through, alone, aloneThrough;
    // The second curve is used under both clocks, which stand at different times. The segment
    // found last must therefore be kept with the entry; kept with the curve, the two uses would
    // disturb each other.
    const int uses[][2] = {{0, 0}, {1, 1}, {0, 1}};  // clock, curve
    for (const auto& use : uses) {
        direct.AddValue(clocks[use[0]], &curves[use[1]], 1.0f, nullptr);
        through.AddValue(clocks[use[0]], &oracles[use[1]], 1.0f, nullptr);
    }
    // A mixer with a single source runs beside the full one, so both situations are compared in
    // each frame.
    alone.AddValue(clocks[0], &curves[0], 1.0f, nullptr);
    aloneThrough.AddValue(clocks[0], &oracles[0], 1.0f, nullptr);
    auto frame = [&](float t0, float t1, const char* when) {
        clocks[0]->SetTime(t0);
        clocks[1]->SetTime(t1);
        const Quaternion want = Mixed(through), wantAlone = Mixed(aloneThrough);
        EXPECT_TRUE(SameBits(Mixed(direct), want)) << when << " at " << t0;
        EXPECT_TRUE(SameBits(Mixed(alone), wantAlone)) << when << " at " << t0;
    };
    auto run = [&](const char* when) {
        // Steps of 0.02 put about ten frames into each segment. The first clock runs forwards
        // while the second runs backwards at half the speed, so the remembered segment is left on
        // either side.
        for (float t = 0.0f; t < 17.0f; t += 0.02f)
            frame(t, 17.0f - t * 0.5f, when);
        // Jumps forwards and backwards over many segments, with 19 past the last key and 0 at the
        // start.
        for (float t : {12.0f, 0.3f, 19.0f, 4.4f, 0.0f, 8.0f})
            frame(t, t, when);
    };
    run("as added");
    // The new key falls between those at 3.0 and 3.2 and moves all later ones up by one, so a
    // segment remembered by its index is now wrong.
    curves[0].AddKey(3.01f, Turn(45, 1, 0, 0), KeyframedValueInterface::eTangentSmooth);
    run("a key added");
    curves[0].RemoveKey(20);
    // Losing its first key shifts every index of this curve and leaves time 0 further ahead of its
    // first key.
    curves[1].RemoveKey(0);
    run("keys removed");
    // Here the indices stay and the times move, so the number of keys alone does not show that a
    // curve was edited.
    curves[0].OffsetAllKeys(0.07f);
    run("offset");
    // After the removal, index 10 is the key at 2.25. It moves to 9.0, past many keys that follow
    // it.
    curves[1].SetKeyTime(10, 9.0f);
    run("a key out of order");
}

// Runs a position and a rotation mixer with the same N over one clock. A clock that counts gives
// the full weight 1, one that is left out gives 0, as in a mix of nothing.
template <int N> void PausedCase(PC* clock, bool counted) {
    AnimationMixer<Vector3, N> positions;
    AnimationMixer<Quaternion, N> rotations;
    Spy<Vector3> p(Vector3(1, 2, 3), 1.0f);
    Spy<Quaternion> r(Turn(30, 0, 1, 0), 1.0f);
    positions.AddValue(clock, &p, 1.0f, nullptr);
    rotations.AddValue(clock, &r, 1.0f, nullptr);
    positions.SetTime(0.0f);
    rotations.SetTime(0.0f);
    EXPECT_FLOAT_EQ(positions.GetContribution(0.0f), counted ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(rotations.GetContribution(0.0f), counted ? 1.0f : 0.0f);
}

TEST_F(MixerTest, RelativeRootMotionLeavesOutPausedClocks) {
    PC* paused = Clock(0, 1.0f);
    paused->Pause();
    PC* child = Clock(0, 1.0f);
    // This clock itself plays, but stands under a paused one. With N = 0 that must leave it out
    // just like its parent.
    child->SetParent(paused);
    for (PC* clock : {paused, child}) {
        SCOPED_TRACE(clock == paused ? "paused" : "child of a paused clock");
        PausedCase<1>(clock, true);
        PausedCase<0>(clock, false);
    }
    PC* playing = Clock(0, 1.0f);
    PausedCase<0>(playing, true);
    using RelativeRotations = AnimationMixer<Quaternion, 0>;
    // The alias is needed because the comma in the template arguments would split the macro's
    // arguments. In the type name the number stands bare, without the "class " that the value type
    // carries.
    EXPECT_STREQ(GetMetaClassDescription<RelativeRotations>()->mpTypeName, "class AnimationMixer<class Quaternion,0>");
}

TEST_F(MixerTest, BlendOverGivesTheBaseTheValueOrTheBlend) {
    const Vector3 base(0, 0, 0);
    const Quaternion baseTurn(0, 0, 0, 1);
    Spy<Vector3> position(Vector3(2, 4, -6), 1.0f);
    const Quaternion turn = Turn(80, 0, 1, 0);
    Spy<Quaternion> rotation(turn, 1.0f);
    Vector3 p;
    Quaternion r;

    PC* stopped = Clock(0, 1.0f);
    stopped->Stop();
    // With a stopped controller the result is the base, written through the first argument; the
    // returned pointer is read directly to check it.
    EXPECT_EQ(*position.BlendOver(&p, &base, Ptr<PC>(stopped)), base);
    EXPECT_EQ(*rotation.BlendOver(&r, &baseTurn, Ptr<PC>(stopped)), baseTurn);

    PC* full = Clock(0, 1.0f);
    // At full weight the value comes through exactly, without rounding from a blend, so plain
    // equality holds for the rotation too.
    EXPECT_EQ(*position.BlendOver(&p, &base, Ptr<PC>(full)), Vector3(2, 4, -6));
    EXPECT_EQ(*rotation.BlendOver(&r, &baseTurn, Ptr<PC>(full)), turn);

    PC* half = Clock(0, 0.5f);
    // Halfway from (0, 0, 0) to (2, 4, -6).
    EXPECT_EQ(*position.BlendOver(&p, &base, Ptr<PC>(half)), Vector3(1, 2, -3));
    rotation.BlendOver(&r, &baseTurn, Ptr<PC>(half));
    ExpectRotation(r, FromEigen(ToEigen(baseTurn).slerp(0.5f, ToEigen(turn))));
    EXPECT_EQ(half->mRefCount, 1);  // the argument's reference is dropped

    // The result may be the base itself; a paused clock still blends.
    half->Pause();
    Vector3 inPlace(2, 2, 2);
    // Result and base are the same object, so each component of the base must be read before it is
    // overwritten. Halfway from (2, 2, 2) to (2, 4, -6) is (2, 3, -2).
    position.BlendOver(&inPlace, &inPlace, Ptr<PC>(half));
    EXPECT_EQ(inPlace, Vector3(2, 3, -2));
}

}  // namespace
