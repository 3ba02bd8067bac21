// The animation resource: finalisation, compression, the ".anm" form read and
// written through MetaStream (plain and packed), what a damaged file gives, and
// the lock that keeps played values alive.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KeyedValues.h"
#include "anim/Animation.h"
#include "anim/CompressedQuaternionKeys.h"
#include "anim/CompressedVector3Keys.h"
#include "anim/PlaybackController.h"
#include "chore/AddToChoreDefault.h"
#include "chore/ChoreResource.h"
#include "core/Console.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/StreamTestSupport.h"
#include "resource/ObjCache.h"
#include "support/SpelledClassList.h"

namespace {

// Builds the curve, names it and hands it to the animation, which holds it from then on. The
// returned pointer is borrowed: the caller must not delete it, nor use it once the animation has
// dropped that value.
template <class T> KeyframedValue<T>* AddCurve(Animation& a, const char* name, std::initializer_list<KeyEntry<T>> keys) {
    auto* curve = new KeyframedValue<T>(Keyed<T>(keys));
    curve->mName = name;
    a.AddValue(curve);
    return curve;
}

// Looks the curve up by name alone, then checks its type by cast. The result is null both for a
// missing name and for a value of another class, such as a curve that is still packed, so a
// non-null result also proves that the curve is keyframed.
template <class T> KeyframedValue<T>* CurveOf(Animation& a, const char* name) {
    return dynamic_cast<KeyframedValue<T>*>(a.FindValueByName(String(name)));
}

// 90 degrees about Y as (x, y, z, w): the sine and the cosine of the half angle, 45 degrees, are
// both 0.7071.
const Quaternion kQuarterTurnY(0.0f, 0.70710677f, 0.0f, 0.70710677f);

// The shift is shared by the curves. The earliest key of the two lies at 2.5, so 2.5 comes off
// each time: "f" starts at 0, the last "bone" key goes from 4.0 to 1.5, and that latest time
// becomes the length.
TEST(Animation, FinalizeMovesTheFirstKeyToZeroAndSetsTheLength) {
    Animation a;
    AddCurve<float>(a, "f", {{2.5f, 1.0f}, {3.0f, 2.0f}});
    AddCurve<Vector3>(a, "bone", {{3.0f, Vector3(1, 0, 0)}, {4.0f, Vector3(2, 0, 0)}});
    a.Finalize();
    EXPECT_FLOAT_EQ(a.mLength, 1.5f);
    EXPECT_FLOAT_EQ(CurveOf<float>(a, "f")->GetKeyTime(0), 0.0f);
    EXPECT_FLOAT_EQ(CurveOf<Vector3>(a, "bone")->GetKeyTime(1), 1.5f);

    // A value without keys offers no time to measure, and the length then comes out as -100000,
    // not 0. Code that reads mLength after Finalize has to expect this.
    Animation none;
    none.AddValue(new KeyframedValue<float>);
    none.Finalize();
    EXPECT_FLOAT_EQ(none.mLength, -100000.0f);
}

// Root motion is kept or dropped as a whole. The position moves by only 0.00005 in both passes,
// which counts as rest; when the rotation turns, that resting position curve stays as well, giving
// 3 values instead of 1.
TEST(Animation, FinalizeDropsRootMotionAtRestAndKeepsItWhenOneValueMoves) {
    for (bool turning : {false, true}) {
        SCOPED_TRACE(turning ? "turning" : "at rest");
        Animation a;
        AddCurve<Vector3>(a, "absoluteNode", {{0.0f, Vector3(0, 0, 0)}, {1.0f, Vector3(0.00005f, 0, 0)}});
        AddCurve<Quaternion>(a, "absoluteNode",
                             {{0.0f, Quaternion(0, 0, 0, 1)}, {1.0f, turning ? kQuarterTurnY : Quaternion(0, 0, 0, 1)}});
        // An ordinary curve of one key, which must survive in both passes: the rest test applies
        // to the root node's curves only.
        AddCurve<float>(a, "other", {{0.0f, 1.0f}});
        a.Finalize();
        EXPECT_EQ(a.mValues.mSize, turning ? 3 : 1);
    }
}

TEST(Animation, FinalizeTurnsRelativeRootMotionIntoVelocities) {
    Animation a;
    // Each key becomes the step to the next key divided by the time between them: (2 - 0) / 1 = 2,
    // then (3 - 2) / 1 = 1. The last key has no next one and ends up with the velocity before it,
    // 1.
    AddCurve<Vector3>(a, "relativeNode", {{0.0f, Vector3(0, 0, 0)}, {1.0f, Vector3(2, 0, 0)}, {2.0f, Vector3(3, 0, 0)}});
    a.Finalize();
    auto* v = CurveOf<Vector3>(a, "relativeNode");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetNumKeys(), 3);
    EXPECT_EQ(v->mSamples[0].mValue, Vector3(2, 0, 0));
    EXPECT_EQ(v->mSamples[1].mValue, Vector3(1, 0, 0));
    EXPECT_EQ(v->mSamples[2].mValue, Vector3(1, 0, 0));

    // One key says nothing about motion; two keys at one time give no velocity
    // rather than a division by zero.
    Animation single;
    AddCurve<Vector3>(single, "relativeNode", {{0.0f, Vector3(1, 1, 1)}});
    single.Finalize();
    EXPECT_EQ(single.mValues.mSize, 0);

    Animation still;
    // The keys start one second apart; the second is then moved onto the first, so the step of 5
    // would be divided by a time of 0.
    auto* same = AddCurve<Vector3>(still, "relativeNode", {{0.0f, Vector3(0, 0, 0)}, {1.0f, Vector3(5, 0, 0)}});
    same->mFlags |= eValueFlag_NeverReduce;
    same->SetKeyTime(1, 0.0f);
    still.Finalize();
    auto* v2 = CurveOf<Vector3>(still, "relativeNode");
    ASSERT_NE(v2, nullptr);
    for (const auto& key : v2->mSamples) {
        EXPECT_TRUE(std::isfinite(key.mValue.x));
        EXPECT_EQ(key.mValue, Vector3(0, 0, 0));
    }
}

// The name test looks for "_idle" anywhere in the name, not just at its end, and is case
// sensitive: "stand_idle_a" stays keyframed while "STAND_IDLE" is packed. The last case has a name
// that allows packing, so there the flag bit 1 alone prevents it.
TEST(Animation, CompressSkipsIdleNamesAndTheNeverCompressFlag) {
    struct Case {
        const char* name;
        int flags;
        bool packed;
    } cases[] = {{"walk", 0, true}, {"stand_idle_a", 0, false}, {"STAND_IDLE", 0, true}, {"walk", 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Animation a;
        a.mName = k.name;
        a.mFlags.mFlags = k.flags;
        // The same curve serves each case, so only the name and the flags can change the outcome.
        AddCurve<Vector3>(a, "bone", {{0.0f, Vector3(0, 0, 0)}, {1.0f, Vector3(1, 2, 3)}});
        a.Compress();
        EXPECT_EQ(dynamic_cast<CompressedVector3Keys*>(a.mValues[0].Get()) != nullptr, k.packed);
    }
}

// Compress works in place and keeps the array order. Of four values the empty one goes, and the
// other three move up: the rotation to index 0, the root position to 1 and the float to 2.
TEST(Animation, CompressPacksBoneCurvesDropsEmptyOnesAndKeepsTheRest) {
    Animation a;
    a.AddValue(new KeyframedValue<Vector3>);  // no keys: dropped
    AddCurve<Quaternion>(a, "rot", {{0.0f, Quaternion(0, 0, 0, 1)}});
    auto* root = AddCurve<Vector3>(a, "absoluteNode", {{0.0f, Vector3(1, 0, 0)}});
    // This flag makes the curve's own Compress hand back the curve itself, so the array must still
    // hold the same object afterwards and not a copy. The pointer comparison below checks that.
    root->mFlags |= eValueFlag_RootMotion;
    AddCurve<float>(a, "f", {{0.0f, 1.0f}});
    a.Compress();
    ASSERT_EQ(a.mValues.mSize, 3);
    EXPECT_NE(dynamic_cast<CompressedQuaternionKeys*>(a.mValues[0].Get()), nullptr);
    EXPECT_EQ(a.mValues[1].Get(), root);
    EXPECT_NE(dynamic_cast<KeyframedValue<float>*>(a.mValues[2].Get()), nullptr);
    // Expansion puts a keyframed curve back under the same name. CurveOf would return null if the
    // value were still a CompressedQuaternionKeys.
    a.ExpandValues();
    EXPECT_NE(CurveOf<Quaternion>(a, "rot"), nullptr);
}

// Round trips through real files: Save writes an animation into a mounted folder and Load reads it
// back through the class's load operation, so the stream, the class list and the grouping of
// values are exercised together.
class AnimationFile : public ::testing::Test {
protected:
    // The serialisers of the basic types are registered first, then the description of Animation
    // is requested. Its result is not used; the call is made for what it sets up before a test
    // opens a stream.
    void SetUp() override {
        RegisterIntrinsicSerialize();
        GetMetaClassDescription<Animation>();
    }

    // Returns void because the ASSERT macros need it. A failed assertion leaves only this helper
    // and the calling test goes on, though it is still marked as failed. Close is checked too, so
    // that a write failing at the end is reported here and not as a puzzling load error.
    void Save(Animation& a, const std::string& name, bool compress) {
        MetaStream out;
        ASSERT_TRUE(out.Open(mDir.Path(name), MetaStream::eMode_Write));
        a.Serialize(out, compress);
        ASSERT_TRUE(out.Close());
    }

    // Through the class's load: a damaged file gives no animation at all.
    std::unique_ptr<Animation> Load(const std::string& name) {
        // The request carries the path in and the new object out. When nothing was loaded,
        // mpObject is null and the caller gets an empty pointer, which is how the tests tell a
        // damaged file from an animation without values.
        MetaLoadRequest request;
        request.mName = mDir.Path(name);
        MetaOp_LoadDefault(nullptr, GetMetaClassDescription<Animation>(), nullptr, &request);
        return std::unique_ptr<Animation>(static_cast<Animation*>(request.mpObject));
    }

    // Every curve of every kind, with flat and stepped keys.
    static void Fill(Animation& a) {
        // The ranges matter to the tolerances checked after loading: x runs from 0 to 3, y from -1
        // to 5, and z stays at 2 so that one axis is constant.
        AddCurve<Vector3>(a, "pos", {{0.0f, Vector3(0, 1, 2), kFlat}, {0.4f, Vector3(1, -1, 2), kStepped},
                                     {1.0f, Vector3(3, 5, 2), kSmooth}});
        AddCurve<Quaternion>(a, "rot", {{0.0f, Quaternion(0, 0, 0, 1), kFlat}, {1.0f, kQuarterTurnY, kKnot}});
        AddCurve<float>(a, "f", {{0.0f, 0.25f}, {2.0f, 1.0f}});
        AddCurve<int32_t>(a, "i", {{0.0f, 3, kStepped}});
        AddCurve<bool>(a, "b", {{0.5f, true, kStepped}});
        AddCurve<String>(a, "s", {{0.0f, String("x"), kStepped}});
        AddCurve<Color>(a, "c", {{0.0f, Color(1, 0, 0, 1)}});
        // A second position curve placed last: it shows that curves of one class are brought
        // together in the file, and its single key takes the special packed form.
        AddCurve<Vector3>(a, "pos2", {{0.5f, Vector3(7, 8, 9)}});
    }

    MountedFolder mDir;
};

// The same animation goes through both forms. The plain file must give the keys back exactly,
// while the packed one may lose precision in times, positions and rotations, and turns flat
// tangents into unknown ones.
TEST_F(AnimationFile, SavedValuesComeBackGroupedByClassNameAsKeyframedValues) {
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        Animation a;
        a.mName = "walk";
        // This value has to survive the file without preventing compression, which the flag bit 1
        // would do.
        a.mFlags.mFlags = 0x10;
        // Set by hand because Finalize is not run here; it matches the last key of "f".
        a.mLength = 2.0f;
        Fill(a);
        Save(a, "walk.anm", compress);
        // The live values are never replaced by a save.
        EXPECT_NE(CurveOf<Vector3>(a, "pos"), nullptr);

        std::unique_ptr<Animation> b = Load("walk.anm");
        ASSERT_TRUE(b);
        EXPECT_EQ(b->mName, String("walk"));
        EXPECT_EQ(b->mFlags.mFlags, 0x10);
        EXPECT_FLOAT_EQ(b->mLength, 2.0f);
        // Grouped by the class names of the file, in byte order, array order within
        // a group; then compressed values are expanded in their places.
        const std::vector<std::string> order =
            compress ? std::vector<std::string>{"rot", "pos", "pos2", "b", "c", "s", "f", "i"}
                     : std::vector<std::string>{"b", "c", "rot", "s", "pos", "pos2", "f", "i"};
        // "class C..." sorts before "class K...", so a packed file starts with the rotation and
        // then the two positions. Among keyframed classes the text after "<" decides: "bool", then
        // "class Color" to "class Vector3", then "float" and "int". Expansion does not sort again,
        // which is why the two lists differ.
        ASSERT_EQ(b->mValues.mSize, int(order.size()));
        for (int i = 0; i < b->mValues.mSize; ++i)
            EXPECT_EQ(std::string(b->mValues[i]->mName.c_str()), order[size_t(i)]) << i;

        auto* p = CurveOf<Vector3>(*b, "pos");
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->GetNumKeys(), 3);
        // A packed time has 14 bits, so the curve's one second is split into 16383 steps. The
        // number is cut down, not rounded: 0.4 becomes step 6553, about 0.399988. The checks below
        // therefore allow a time to be early by less than one step, but not late.
        const float step = 1.0f / 16383.0f;
        const float times[3] = {0.0f, 0.4f, 1.0f};
        // The packed form has two bits for the tangent mode and there are five modes, so kFlat
        // shares a code with kUnknown and comes back as kUnknown.
        const int modes[3] = {compress ? kUnknown : kFlat, kStepped, kSmooth};
        const Vector3 values[3] = {Vector3(0, 1, 2), Vector3(1, -1, 2), Vector3(3, 5, 2)};
        for (int i = 0; i < 3; ++i) {
            EXPECT_LE(p->GetKeyTime(i), times[i] + 1e-6f);
            EXPECT_GT(p->GetKeyTime(i), times[i] - step - 1e-6f);
            EXPECT_EQ(p->GetKeyTangentMode(i), modes[i]);
            // The allowed error is one step of the axis range: 3 over 1023 for x and 6 over 2047
            // for y. A plain file has a tolerance of 0 and must match exactly.
            EXPECT_NEAR(p->mSamples[i].mValue.x, values[i].x, compress ? 3.0f / 1023 : 0.0f);
            EXPECT_NEAR(p->mSamples[i].mValue.y, values[i].y, compress ? 6.0f / 2047 : 0.0f);
            // An axis that does not move comes back exactly.
            EXPECT_EQ(p->mSamples[i].mValue.z, 2.0f);
        }
        auto* r = CurveOf<Quaternion>(*b, "rot");
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->GetNumKeys(), 2);
        // The identity is compared exactly in both forms, since it packs to a value word of 0 and
        // loses nothing.
        EXPECT_EQ(r->mSamples[0].mValue, Quaternion(0, 0, 0, 1));
        const Quaternion& q = r->mSamples[1].mValue;
        const float tolerance = compress ? 0.002f : 0.0f;
        EXPECT_NEAR(q.x, kQuarterTurnY.x, tolerance);
        EXPECT_NEAR(q.y, kQuarterTurnY.y, tolerance);
        EXPECT_NEAR(q.z, kQuarterTurnY.z, tolerance);
        EXPECT_NEAR(q.w, kQuarterTurnY.w, tolerance);
        EXPECT_EQ(r->GetKeyTangentMode(0), compress ? kUnknown : kFlat);
        // A one-key position curve: no samples, its key as the box and the range.
        auto* p2 = CurveOf<Vector3>(*b, "pos2");
        ASSERT_NE(p2, nullptr);
        ASSERT_EQ(p2->GetNumKeys(), 1);
        EXPECT_FLOAT_EQ(p2->GetKeyTime(0), 0.5f);
        EXPECT_EQ(p2->mSamples[0].mValue, Vector3(7, 8, 9));
        // Strings and colours have no packed form, so even the compressed file returns them
        // unchanged.
        EXPECT_EQ(CurveOf<String>(*b, "s")->mSamples[0].mValue, String("x"));
        EXPECT_EQ(CurveOf<Color>(*b, "c")->mSamples[0].mValue, Color(1, 0, 0, 1));
    }
}

// Another writer spells the class list from the member tables (a key is a class,
// the keyframe interface base is never stored): the engine writes the same list and
// reads such a file whole.
TEST_F(AnimationFile, AFileWhoseClassListIsSpelledByHandLoadsWhole) {
    // These strings are compared with the engine's own output, so a change to the serialised
    // members of one of these classes must be repeated here. The base member's name keeps the
    // generic "<T>" while its type is spelled out as "<float>". A sample's reciprocal time and the
    // animation's array of values do not appear, as neither is a listed member.
    const std::vector<SpelledClass> classes = {
        {"class Animation", true, {{"mFlags", "class Flags"}, {"mName", "class String"}, {"mLength", "float"}}},
        {"class Flags", false, {{"mFlags", "int"}}},
        {"class KeyframedValue<float>",
         true,
         {{"Baseclass_AnimatedValueInterface<T>", "class AnimatedValueInterface<float> *"},
          {"mMinVal", "float"},
          {"mMaxVal", "float"},
          {"mSamples", "class DCArray<class KeyframedValue<float>::Sample>"}}},
        {"class AnimatedValueInterface<float>",
         true,
         {{"Baseclass_AnimationValueInterfaceBase", "class AnimationValueInterfaceBase *"}}},
        {"class AnimationValueInterfaceBase", true, {{"mName", "class String"}, {"mFlags", "int"}}},
        {"class KeyframedValue<float>::Sample",
         true,
         {{"mTime", "float"}, {"mbInterpolateToNextKey", "bool"}, {"mTangentMode", "int"}, {"mValue", "float"}}},
    };
    Animation a;
    a.mName = "nod";
    a.mFlags.mFlags = 0x10;
    a.mLength = 2.0f;
    // One float curve keeps the list short: only the float variants of the keyframe classes are
    // needed.
    KeyframedValue<float>* curve = AddCurve<float>(a, "f", {{0.0f, 0.25f, kStepped}, {2.0f, 1.0f, kSmooth}});
    // Both limits lie outside the key values, 0.25 to 1, so a loader that worked them out from the
    // keys instead of reading them would fail the test.
    curve->mMinVal = -1.0f;
    curve->mMaxVal = 3.0f;
    Save(a, "engine.anm", false);
    const std::string file = mDir.ReadFile("engine.anm");
    EXPECT_EQ(ClassListIn(file), ClassListOf(classes));

    // Only the class list is exchanged; the data behind it is what the engine wrote. A load that
    // succeeds shows that the hand-spelled list describes those bytes fully.
    mDir.WriteFile("spelled.anm", WithSpelledClassList(file, classes));
    std::unique_ptr<Animation> b = Load("spelled.anm");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->mName, String("nod"));
    EXPECT_EQ(b->mFlags.mFlags, 0x10);
    EXPECT_FLOAT_EQ(b->mLength, 2.0f);
    KeyframedValue<float>* f = CurveOf<float>(*b, "f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mMinVal, -1.0f);
    EXPECT_EQ(f->mMaxVal, 3.0f);
    ASSERT_EQ(f->GetNumKeys(), 2);
    EXPECT_EQ(f->mSamples[1].mTime, 2.0f);
    EXPECT_EQ(f->mSamples[1].mValue, 1.0f);
    EXPECT_EQ(f->GetKeyTangentMode(0), kStepped);
    EXPECT_EQ(f->GetKeyTangentMode(1), kSmooth);
}

// Asking for compression when saving does not override the idle rule. Both passes save with
// compress set, and the class names found in the section show which form was written: "walk" has
// both packed classes, "walk_idle" has neither.
TEST_F(AnimationFile, CompressedFileHoldsThePackedClassesAndIdleOnesStayKeyframed) {
    for (const char* name : {"walk", "walk_idle"}) {
        SCOPED_TRACE(name);
        Animation a;
        a.mName = name;
        Fill(a);
        Save(a, "a.anm", true);
        const std::string section = SectionOf(mDir.ReadFile("a.anm"));
        const bool packed = std::string(name) == "walk";
        EXPECT_EQ(section.find("class CompressedVector3Keys") != std::string::npos, packed);
        EXPECT_EQ(section.find("class CompressedQuaternionKeys") != std::string::npos, packed);
    }
}

// The animation is saved with no name, and the loader fills in the last part of the path,
// extension included and folder left out.
TEST_F(AnimationFile, AnEmptyNameTakesTheFileNamePart) {
    Animation a;
    AddCurve<float>(a, "f", {{0.0f, 1.0f}});
    Save(a, "run.anm", false);
    std::unique_ptr<Animation> b = Load("run.anm");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->mName, String("run.anm"));

    // No values is a valid content, not damage: the load must give an animation, with its array
    // empty.
    Animation empty;
    empty.mName = "nothing";
    Save(empty, "nothing.anm", true);
    b = Load("nothing.anm");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->mValues.mSize, 0);
}

// The section with the group name `from` replaced (the length word before it
// included, and the value block's length mended); the class list at the start
// names it too, so the last one is the group's. `firstGroup` starts the block:
// two values in two groups.
std::string Renamed(const std::string& section, const std::string& firstGroup, const std::string& from,
                    const std::string& to) {
    std::string out = section;
    // The block is recognised by its head: two values, two groups, then the first group's name
    // with its length. The name alone would not do, because the class list contains it too.
    const size_t block = out.find(U32(2) + U32(2) + U32(uint32_t(firstGroup.size())) + firstGroup);
    const std::string a = U32(uint32_t(from.size())) + from;
    const size_t at = out.rfind(a);
    // An empty string tells the caller that the layout was not the expected one. The test for less
    // than 4 protects the read of the length word that stands just before the block.
    if (block == std::string::npos || block < 4 || at == std::string::npos) return std::string();
    // Only the name changes size. Going from "class KeyframedValue<float>" with 27 characters to
    // "class Vector3" with 13 makes the block 14 bytes shorter.
    const uint32_t length = ReadU32At(out, block - 4) + uint32_t(to.size()) - uint32_t(from.size());
    // Four bytes replace four, so the position in `at` is still right for the next line, which may
    // change the size of the text.
    out.replace(block - 4, 4, U32(length));
    out.replace(at, a.size(), U32(uint32_t(to.size())) + to);
    return out;
}

// Two kinds of damage with opposite results. A group whose class is misspelled, is no value class
// or is only the interface base costs that group alone, and the position curve still loads. A file
// that is cut short gives no animation at all.
TEST_F(AnimationFile, AGroupOfAnUnknownOrNonValueClassIsSkippedAndATruncatedFileGivesNothing) {
    Animation a;
    a.mName = "a";
    AddCurve<Vector3>(a, "pos", {{0.0f, Vector3(1, 2, 3)}});
    AddCurve<float>(a, "f", {{0.0f, 1.0f}});
    Save(a, "a.anm", false);
    const std::string file = mDir.ReadFile("a.anm");
    const std::string section = SectionOf(file);
    // "class KeyframedValue<Vector3>" sorts before "...<float>": that group is read first.
    for (const char* replacement : {"class KeyframedValue<flaot>", "class Vector3", "class Animation",
                                    "class AnimationValueInterfaceBase"}) {
        SCOPED_TRACE(replacement);
        std::string patched =
            Renamed(section, "class KeyframedValue<class Vector3>", "class KeyframedValue<float>", replacement);
        // Stops here if the patch found nothing to replace; otherwise a change in the file layout
        // would look like a loader error.
        ASSERT_FALSE(patched.empty());
        mDir.WriteFile("bad.anm", MakeFile(MetaStream::kTagPlain, patched, kSmallBlocks));
        std::unique_ptr<Animation> b = Load("bad.anm");
        ASSERT_TRUE(b);
        ASSERT_EQ(b->mValues.mSize, 1);
        EXPECT_NE(CurveOf<Vector3>(*b, "pos"), nullptr);
    }
    // The cuts take one byte, a few bytes and half of the file, so even the loss of the very last
    // byte must be noticed.
    for (size_t cut : {file.size() - 1, file.size() - 7, file.size() / 2}) {
        mDir.WriteFile("cut.anm", file.substr(0, cut));
        EXPECT_FALSE(Load("cut.anm"));
    }
}

// While a controller plays the animation, each edit that could delete a value has to leave it
// alone; once the controller is gone, the same Clear works.
TEST(AnimationLock, EditsThatDeleteValuesWaitUntilNoControllerPlaysTheAnimation) {
    ObjCache cache;
    auto* a = new Animation;
    // The first key lies at 1.0 on purpose: had Finalize run on the locked animation, it would
    // have moved the key to 0, and the time check below would show it.
    AddCurve<float>(*a, "f", {{1.0f, 1.0f}, {2.0f, 2.0f}});
    HandleBase handle = cache.Create(String("clip.anm"), a, GetMetaClassDescription<Animation>());
    ASSERT_EQ(handle.GetHandleObjectPointer(), a);
    // Console reports are swallowed while the locked edits run. The previous watcher is kept and
    // must be put back, since it is shared with other tests.
    ConsoleReportWatcher old = SetConsoleReportWatcher([](int, const char*, const String&) {});
    {
        Ptr<PlaybackController> c(new PlaybackController);
        c->AddResource(handle.mpHandleObjectInfo);
        EXPECT_TRUE(a->IsLocked());
        // Clear reports the refusal through its result, while the next three calls return nothing
        // the test could check, so their effect is judged by the value count and the key time.
        EXPECT_FALSE(a->Clear());
        a->Finalize();
        a->Compress();
        a->RemoveValue(a->mValues[0].Get());
        EXPECT_EQ(a->mValues.mSize, 1);
        EXPECT_FLOAT_EQ(CurveOf<float>(*a, "f")->GetKeyTime(0), 1.0f);
    }
    // The scope above has released the last reference to the controller. Unreferenced controllers
    // are collected here, and this has to happen before the lock is checked.
    PlaybackController::CollectUnreferenced();
    SetConsoleReportWatcher(old);
    EXPECT_FALSE(a->IsLocked());
    EXPECT_TRUE(a->Clear());
    EXPECT_EQ(a->mValues.mSize, 0);
    // Starts at -1 so that the 0 expected for a cleared animation can only come from the operation
    // writing it.
    float length = -1.0f;
    PerformMetaOperation(a, GetMetaClassDescription<Animation>(), nullptr, eMetaOpGetLength, nullptr, &length);
    EXPECT_FLOAT_EQ(length, 0.0f);
    // The handle lets go of its object before the cache that serves it is shut down.
    handle.Clear();
    cache.Shutdown();
}

// FindValueByName ignores the type, while FindValue needs both to match, and the type is that of
// the values, not of the curve class: asking for a float named "y" finds nothing because "y" holds
// vectors. A rename is refused when the new name is taken or the old one does not exist, so names
// stay unique.
TEST(Animation, ValueLookupsAndRenames) {
    Animation a;
    auto* f = AddCurve<float>(a, "x", {{0.0f, 1.0f}});
    auto* v = AddCurve<Vector3>(a, "y", {{0.0f, Vector3()}});
    EXPECT_EQ(a.FindValueByName(String("y")), v);
    EXPECT_EQ(a.FindValue(GetMetaClassDescription<float>(), String("y")), nullptr);
    EXPECT_EQ(a.FindValue(GetMetaClassDescription<Vector3>(), String("y")), v);
    EXPECT_FALSE(a.RenameValue(String("x"), String("y")));
    EXPECT_FALSE(a.RenameValue(String("nope"), String("z")));
    EXPECT_TRUE(a.RenameValue(String("x"), String("z")));
    EXPECT_EQ(f->mName, String("z"));
    // From here on `f` must not be used, as the animation has let go of it.
    a.RemoveValue(f);
    EXPECT_EQ(a.mValues.mSize, 1);

    // A copy takes the values; the source keeps its name and nothing else.
    a.mName = "src";
    Animation b(a);
    EXPECT_EQ(b.mValues.mSize, 1);
    EXPECT_EQ(a.mValues.mSize, 0);
    EXPECT_EQ(a.mName, String("src"));
}

// Curves are added by name only where they are missing. The time curve's upper limit is the
// resource length, 4, and the contribution's is 1; each carries exactly its own flag.
TEST(Animation, ChoreResourcesGetTheirTimeAndContributionCurvesOnce) {
    ChoreResource r;
    r.mResLength = 4.0f;
    MetaOp_AddToChoreDefault(nullptr, nullptr, nullptr, &r);
    auto* time = CurveOf<float>(r.mControlAnimation, "time");
    auto* contribution = CurveOf<float>(r.mControlAnimation, "contribution");
    ASSERT_NE(time, nullptr);
    ASSERT_NE(contribution, nullptr);
    EXPECT_EQ(time->mFlags, eValueFlag_TimeCurve);
    EXPECT_FLOAT_EQ(time->mMaxVal, 4.0f);
    EXPECT_EQ(contribution->mFlags, eValueFlag_ContributionCurve);
    EXPECT_FLOAT_EQ(contribution->mMaxVal, 1.0f);

    ChoreResource kept;
    // This curve exists before the operation runs. Its limit of 9 must survive, and only
    // "contribution" is added, which makes two values and not three.
    kept.AddKeyframedFloat(String("time"))->mMaxVal = 9.0f;
    MetaOp_AddToChoreDefault(nullptr, nullptr, nullptr, &kept);
    EXPECT_EQ(kept.mControlAnimation.mValues.mSize, 2);
    EXPECT_FLOAT_EQ(CurveOf<float>(kept.mControlAnimation, "time")->mMaxVal, 9.0f);
}

}  // namespace
