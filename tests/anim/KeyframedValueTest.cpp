// Keyframed values: key insertion and order, finalisation, the key interface
// with its index checks, copying, the create operations and the description
// that is the file form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "KeyedValues.h"
#include "anim/IntrinsicCreators.h"
#include "app/StartupTypes.h"
#include "core/Console.h"
#include "meta/EnumBase.h"

namespace {

// The enumeration has a gap between 1 and 3, so a curve made from eAngry must hold the value 3 and
// not the position 1 in the list.
struct Mood {
    enum Value { eCalm = 1, eAngry = 3 };
    struct EnumMood : EnumBase {
        Value mVal;
        static MetaClassDescription* RegisterMetaMembers() {
            return RegisterEnumWrapper<EnumMood, &EnumMood::mVal>({{"eCalm", 1}, {"eAngry", 3}});
        }
    };
};

} // namespace

// An explicit specialisation has to stand in a namespace that encloses its template, which the
// unnamed one does not, so that namespace is closed here and opened again below. It must also come
// before the first use that would instantiate the general template.
template <> struct MetaTypeName<Mood::EnumMood> : MetaNamed<"struct Mood::EnumMood"> {};
template <> struct MetaTypeName<Mood::Value> : MetaNamed<"enum Mood::Value"> {};

namespace {

// Reports leave their level on the console: a level nothing reports at shows
// whether anything was reported since.
class ReportWatch {
public:
    // Remembers the console in place before installing its own, and the destructor puts that one
    // back. Watches must therefore end in the reverse order of their creation, as local objects
    // do.
    ReportWatch() : mOld(ConsoleBase::GetGlobal()) { ConsoleBase::SetGlobal(&mConsole); }
    ~ReportWatch() { ConsoleBase::SetGlobal(mOld); }
    // Sets the marker level 7. A report replaces it and nothing resets it, so arm again before
    // watching the next step.
    void Arm() { mConsole.SetLevel(7); }
    bool Reported() const { return mConsole.GetLevel() != 7; }

private:
    ConsoleBase mConsole;
    ConsoleBase* mOld;
};

std::vector<float> Times(KeyframedValue<float>& curve) {
    std::vector<float> times;
    for (int i = 0; i < curve.GetNumKeys(); ++i)
        times.push_back(curve.GetKeyTime(i));
    return times;
}

std::vector<float> Reciprocals(KeyframedValue<float>& curve) {
    std::vector<float> r;
    for (const auto& key : curve.mSamples)
        r.push_back(key.mRecipTimeToNextSample);
    return r;
}

// The keys arrive at 1, 0.5 and 0.75 and must end up in time order. The gaps of 0.25 give
// reciprocals of 1 / 0.25 = 4, and the last key gets 1. AddKey raises mTransaction by one per
// call, its finalisation included, and a key given kUnknown is stored as kKnot.
TEST(KeyframedValue, AddKeySortsFinalisesAndStoresModeZeroAsKnot) {
    KeyframedValue<float> curve;
    curve.AddKey(1.0f, 10.0f, kSmooth);
    curve.AddKey(0.5f, 5.0f, kUnknown);
    EXPECT_EQ(curve.mTransaction, 2);
    curve.AddKey(0.75f, 7.5f, kFlat);
    EXPECT_EQ(curve.mTransaction, 3);
    EXPECT_EQ(Times(curve), (std::vector<float>{0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(Reciprocals(curve), (std::vector<float>{4.0f, 4.0f, 1.0f}));
    EXPECT_EQ(curve.GetKeyTangentMode(0), kKnot);
    EXPECT_EQ(curve.GetKeyTangentMode(1), kFlat);
    EXPECT_EQ(curve.mSamples[0].mValue, 5.0f);
    // A new key is set to interpolate and is not selected.
    EXPECT_TRUE(curve.mSamples[1].mbInterpolateToNextKey);
    EXPECT_FALSE(curve.IsKeySelected(1));
    EXPECT_EQ(curve.GetStartTime(), 0.5f);
    EXPECT_EQ(curve.GetEndTime(), 1.0f);
    EXPECT_FALSE(curve.HasFewerThanTwoKeys());
}

// The key at 2 is a full unit from both neighbours and goes in silently. The one at 1.0001 lies
// 0.0001 after the key at 1: it is reported, but still inserted at index 1 with its own value, so
// a report does not mean that the key was refused.
TEST(KeyframedValue, AKeyNearAnotherIsKeptAndReportedWithoutText) {
    ReportWatch watch;
    KeyframedValue<Vector3> curve;
    curve.AddKey(1.0f, Vector3(1, 0, 0), kKnot);
    curve.AddKey(3.0f, Vector3(3, 0, 0), kKnot);
    watch.Arm();
    curve.AddKey(2.0f, Vector3(2, 0, 0), kKnot);
    EXPECT_FALSE(watch.Reported());
    curve.AddKey(1.0001f, Vector3(9, 0, 0), kKnot);
    EXPECT_TRUE(watch.Reported());
    // The report changed the level but left no channel on the console.
    EXPECT_EQ(ConsoleBase::GetGlobal()->GetChannel(), nullptr);
    EXPECT_EQ(curve.GetNumKeys(), 4);
    EXPECT_EQ(curve.GetKeyTime(1), 1.0001f);
    EXPECT_EQ(curve.mSamples[1].mValue, Vector3(9, 0, 0));
}

// With no keys both finalising calls leave the count at 0. With one key each finalisation counts,
// the reciprocal is 1, and start and end are both that key's time.
TEST(KeyframedValue, FinalisingCountsOnlyWithKeys) {
    KeyframedValue<String> curve;
    curve.FinalizeKeys();
    curve.Finalize();
    EXPECT_EQ(curve.mTransaction, 0);

    curve.AddKey(2.0f, String("a"), kStepped);
    EXPECT_EQ(curve.mTransaction, 1);
    EXPECT_EQ(curve.mSamples[0].mRecipTimeToNextSample, 1.0f);
    EXPECT_EQ(curve.GetStartTime(), 2.0f);
    EXPECT_EQ(curve.GetEndTime(), 2.0f);
    EXPECT_TRUE(curve.HasFewerThanTwoKeys());
    curve.Finalize();
    EXPECT_EQ(curve.mTransaction, 2);

    KeyframedValue<String> empty;
    // An empty curve starts at 1000000 and ends at 0. Its start lies after its end, so code that
    // uses the two as a range has to look at the number of keys first.
    EXPECT_EQ(empty.GetStartTime(), 1000000.0f);
    EXPECT_EQ(empty.GetEndTime(), 0.0f);
    EXPECT_TRUE(empty.HasFewerThanTwoKeys());
}

// Two keys at time 1 are both kept, and 1 / (1 - 1) is stored as infinity without a guard. Code
// that multiplies by the reciprocal has to cope with that. The second key still gets 1 / (2 - 1) =
// 1.
TEST(KeyframedValue, EqualTimesGiveAnInfiniteReciprocal) {
    KeyframedValue<float> curve = Keyed<float>({{1.0f, 1.0f}, {1.0f, 2.0f}, {2.0f, 3.0f}});
    EXPECT_TRUE(std::isinf(curve.mSamples[0].mRecipTimeToNextSample));
    EXPECT_EQ(curve.mSamples[1].mRecipTimeToNextSample, 1.0f);
}

// NaN compares false with every number, so a plain less-than gives no consistent order once NaN
// times are among the keys. Sorting needs a rule of its own for them, and the one expected here
// puts them at the end.
TEST(KeyframedValue, NaNTimesSortAfterEveryNumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    KeyframedValue<float> curve;
    for (float t : {3.0f, nan, 1.0f, nan, 2.0f, nan,  0.0f, -1.0f, nan,  5.0f,
                    4.0f, nan, 0.5f, nan, 6.0f, 7.0f, 8.0f, nan,   9.0f, 10.0f})
        curve.AddKey(t, t, kKnot);
    ASSERT_EQ(curve.GetNumKeys(), 20);
    // Thirteen of the twenty times are numbers, at indices 0 to 12 in rising order; the seven NaNs
    // fill 13 to 19.
    for (int i = 0; i < 12; ++i)
        EXPECT_LT(curve.GetKeyTime(i), curve.GetKeyTime(i + 1)) << i;
    for (int i = 13; i < 20; ++i)
        EXPECT_TRUE(std::isnan(curve.GetKeyTime(i))) << i;
}

// The indices cover one below the range, the first one past the two keys, and one far outside.
// Pointer results are null, the getters give 0, kUnknown and false, and neither the keys nor the
// edit count change.
TEST(KeyframedValue, KeyAccessOutsideTheKeysChangesNothing) {
    ReportWatch watch;
    KeyframedValue<int32_t> curve = Keyed<int32_t>({{0.0f, 1}, {1.0f, 2}});
    const int before = curve.mTransaction;
    for (int index : {-1, 2, 1000}) {
        // Armed again on every pass, because the report from the previous index has already
        // replaced the marker level.
        watch.Arm();
        EXPECT_EQ(curve.GetSample(index), nullptr);
        EXPECT_TRUE(watch.Reported());
        curve.RemoveKey(index);
        EXPECT_EQ(curve.SetKeyTangentMode(index, kFlat), nullptr);
        EXPECT_EQ(curve.SetKeyTime(index, 5.0f), nullptr);
        EXPECT_EQ(curve.SetKeySelected(index, true), nullptr);
        EXPECT_EQ(curve.GetKeyTime(index), 0.0f);
        EXPECT_EQ(curve.GetKeyTangentMode(index), kUnknown);
        EXPECT_FALSE(curve.IsKeySelected(index));
    }
    EXPECT_EQ(curve.mTransaction, before);
    EXPECT_EQ(curve.GetNumKeys(), 2);
    EXPECT_EQ(curve.mSamples[1].mValue, 2);

    KeyframedValue<int32_t> empty;
    // Removing from an empty curve is not counted either, neither as a removal nor as a
    // finalisation.
    empty.RemoveKey(0);
    EXPECT_EQ(empty.mTransaction, 0);
}

// Each setter returns the key it changed and adds one to the edit count. None of them sorts or
// finalises, so whoever moves a key has to bring order and reciprocals up to date afterwards.
TEST(KeyframedValue, KeySettersChangeOneFieldAndCountAnEdit) {
    KeyframedValue<float> curve = Keyed<float>({{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 4.0f}});
    int count = curve.mTransaction;
    EXPECT_EQ(curve.SetKeyTime(2, 0.5f), curve.GetSample(2));
    EXPECT_EQ(curve.SetKeySelected(1, true), curve.GetSample(1));
    EXPECT_EQ(curve.SetKeyTangentMode(0, kSmooth), curve.GetSample(0));
    EXPECT_EQ(curve.mTransaction, count + 3);
    // Neither re-sorted nor re-finalised.
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 1.0f, 0.5f}));
    // Key 1 still holds 1 / (2 - 1) = 1 from before the move. Worked out from the new times it
    // would be 1 / (0.5 - 1) = -2.
    EXPECT_EQ(curve.mSamples[1].mRecipTimeToNextSample, 1.0f);
    EXPECT_TRUE(curve.IsKeySelected(1));
    EXPECT_EQ(curve.GetKeyTangentMode(0), kSmooth);

    count = curve.mTransaction;
    curve.RemoveKey(2);
    EXPECT_EQ(curve.mTransaction, count + 2); // the removal and the finalisation
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(curve.GetName(), "");
    curve.mName = "time";
    curve.mFlags = 0x6;
    EXPECT_EQ(curve.GetName(), "time");
    // 0x6 contains the bit 0x4 and shares no bit with 0x10F0.
    EXPECT_TRUE(curve.HasFlags(0x4));
    EXPECT_FALSE(curve.HasFlags(0x10F0));
}

// A copy takes over the edit count and the evaluated state as well as name, flags, range and keys.
// Its array is allocated for exactly the three keys and is its own, so changing a key of the
// original afterwards leaves the copy as it was.
TEST(KeyframedValue, CopiesHoldExactlyTheKeys) {
    KeyframedValue<String> curve =
        Keyed<String>({{0.0f, String("a")}, {1.0f, String("b")}, {2.0f, String("c")}});
    curve.mName = "texture";
    curve.mFlags = 0x40;
    curve.mMinVal = "a";
    curve.mMaxVal = "z";
    // Evaluates the curve between "b" at 1 and "c" at 2, which leaves "c" as the current value.
    // The copy must show this value without being evaluated itself.
    curve.SetTime(1.5f);
    KeyframedValue<String> copy(curve);
    EXPECT_EQ(copy.mTransaction, curve.mTransaction);
    EXPECT_EQ(copy.mName, "texture");
    EXPECT_EQ(copy.mFlags, 0x40);
    EXPECT_EQ(copy.mCurrentValue, "c");
    EXPECT_EQ(copy.mCurrentContribution, 1.0f);
    EXPECT_EQ(copy.mMinVal, "a");
    EXPECT_EQ(copy.mMaxVal, "z");
    ASSERT_EQ(copy.GetNumKeys(), 3);
    EXPECT_EQ(copy.mSamples.mCapacity, 3);
    EXPECT_EQ(copy.mSamples[2].mValue, "c");
    curve.mSamples[2].mValue = "changed";
    EXPECT_EQ(copy.mSamples[2].mValue, "c");
}

// The starting values depend on the type and are not simply zeroed memory: a rotation starts as
// the identity with w = 1 and a colour as black with alpha 1, while a float starts at 0.
TEST(KeyframedValue, StartsEmptyWithTheTypesOwnValues) {
    KeyframedValue<Quaternion> rotation;
    EXPECT_EQ(rotation.mCurrentValue, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(rotation.mMinVal, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(rotation.mMaxVal, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(rotation.mCurrentContribution, 1.0f);
    KeyframedValue<Color> colour;
    EXPECT_EQ(colour.mMinVal, Color(0, 0, 0, 1));
    KeyframedValue<float> number;
    EXPECT_EQ(number.mMinVal, 0.0f);
    EXPECT_EQ(number.mMaxVal, 0.0f);
    EXPECT_EQ(number.mCurrentValue, 0.0f);
    // A new key of a colour holds opaque black until given its value.
    EXPECT_EQ(KeyframedValue<Color>::Sample().mValue, Color(0, 0, 0, 1));
    EXPECT_EQ(KeyframedValue<Quaternion>::Sample().mRecipTimeToNextSample, 1.0f);
}

// The creators of the seven value types, as start-up installs them.
template <class T> class KeyframedCreator : public ::testing::Test {};

using ValueTypes = ::testing::Types<float, int32_t, bool, String, Color, Vector3, Quaternion>;
TYPED_TEST_SUITE(KeyframedCreator, ValueTypes);

TYPED_TEST(KeyframedCreator, MakesAnEmptyKeyframedValue) {
    RegisterIntrinsicCreateKeyFramedValue();
    MetaClassDescription* type = GetMetaClassDescription<TypeParam>();
    // The operation hands its result back through this pointer. It has to be of the base type,
    // because the value part does not sit at the start of a curve, as the description test below
    // checks by offset.
    AnimationValueInterfaceBase* made = nullptr;
    PerformMetaOperation(nullptr, type, nullptr, eMetaOpCreateKeyFramedValue, nullptr, &made);
    ASSERT_NE(made, nullptr);
    auto* curve = dynamic_cast<KeyframedValue<TypeParam>*>(made);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(static_cast<AnimationValueInterfaceBase*>(curve), made);
    EXPECT_EQ(curve->GetNumKeys(), 0);
    EXPECT_EQ(made->GetValueType(), type);
    EXPECT_EQ(curve->mTransaction, 0);
    // The creator gives float curves the range 0 to 1 and integer curves 0 to 10. A float curve
    // constructed directly has 0 for both ends, so the range comes from the creator.
    if constexpr (std::is_same_v<TypeParam, float>) {
        EXPECT_EQ(curve->mMinVal, 0.0f);
        EXPECT_EQ(curve->mMaxVal, 1.0f);
    } else if constexpr (std::is_same_v<TypeParam, int32_t>) {
        EXPECT_EQ(curve->mMinVal, 0);
        EXPECT_EQ(curve->mMaxVal, 10);
    }
    // The caller owns the created curve and deletes it through the base pointer.
    delete made;
}

// An enumeration has no curve type of its own: its wrapper yields an int32_t curve with one knot
// key at time 0 holding the wrapped number. The range stays 0 to 0, unlike the 0 to 10 of the
// plain integer creator.
TEST(KeyframedCreator, EnumerationWrappersMakeOneKnotKeyOfTheirValue) {
    MetaClassDescription* type = GetMetaClassDescription<Mood::EnumMood>();
    Mood::EnumMood mood;
    mood.mVal = Mood::eAngry;
    AnimationValueInterfaceBase* made = nullptr;
    PerformMetaOperation(&mood, type, nullptr, eMetaOpCreateKeyFramedValue, nullptr, &made);
    auto* curve = dynamic_cast<KeyframedValue<int32_t>*>(made);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->GetNumKeys(), 1);
    EXPECT_EQ(curve->GetKeyTime(0), 0.0f);
    EXPECT_EQ(curve->GetKeyTangentMode(0), kKnot);
    EXPECT_EQ(curve->mSamples[0].mValue, 3);
    EXPECT_EQ(curve->mMinVal, 0);
    EXPECT_EQ(curve->mMaxVal, 0);
    delete made;

    // Without a wrapper: no key.
    made = nullptr;
    // With no object there is no value to take, so the result is an empty curve and not null.
    PerformMetaOperation(nullptr, type, nullptr, eMetaOpCreateKeyFramedValue, nullptr, &made);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->HasFewerThanTwoKeys());
    // The value interface and the key interface are separate bases of the curve, so getting from
    // one to the other needs a dynamic_cast.
    EXPECT_EQ(dynamic_cast<KeyframedValueInterface*>(made)->GetNumKeys(), 0);
    delete made;
}

// Checks the members by name, type, flags and order, since a changed name or order would change
// the described file form. Both walks follow the linked list and end by expecting null, so an
// extra member fails the test as much as a missing one.
TEST(KeyframedValueDescription, ListsTheFileForm) {
    MetaClassDescription* d = GetMetaClassDescription<KeyframedValue<float>>();
    EXPECT_STREQ(d->mpTypeName, "class KeyframedValue<float>");
    EXPECT_STREQ(GetMetaClassDescription<KeyframedValue<String>>()->mpTypeName,
                 "class KeyframedValue<class String>");
    struct Expected {
        const char* name;
        const char* declared;
        uint32_t flags;
    };
    const Expected members[] = {
        {"Baseclass_AnimatedValueInterface<T>", "class AnimatedValueInterface<float> *",
         MemberFlag_BaseClass},
        {"Baseclass_KeyframedValueInterface", "class KeyframedValueInterface *",
         MemberFlag_BaseClass},
        {"mMinVal", "float", 0},
        {"mMaxVal", "float", 0},
        {"mSamples", "class DCArray<class KeyframedValue<float>::Sample>", 0},
    };
    MetaMemberDescription* m = d->mpFirstMember;
    for (const Expected& e : members) {
        ASSERT_NE(m, nullptr) << e.name;
        EXPECT_STREQ(m->mpName, e.name);
        EXPECT_STREQ(m->mpDeclaredType->name(), e.declared);
        EXPECT_EQ(m->mFlags, e.flags) << e.name;
        m = m->mpNextMember;
    }
    EXPECT_EQ(m, nullptr);
    // The value part follows the key part.
    EXPECT_NE(d->mpFirstMember->mOffset, 0);
    EXPECT_EQ(d->mpFirstMember->mpNextMember->mOffset, 0);

    MetaClassDescription* sample = GetMetaClassDescription<KeyframedValue<Quaternion>::Sample>();
    EXPECT_STREQ(sample->mpTypeName, "class KeyframedValue<class Quaternion>::Sample");
    // The first four fields are the ones a stored key consists of, in that order. The reciprocal
    // and the selection carry 0x21 and are the two fields that do not survive writing and reading.
    const Expected fields[] = {
        {"mTime", "float", 0},
        {"mbInterpolateToNextKey", "bool", 0},
        {"mTangentMode", "int", MemberFlag_EnumValues},
        {"mValue", "class Quaternion", 0},
        {"mRecipTimeToNextSample", "float", 0x21},
        {"mbSelected", "bool", 0x21},
    };
    m = sample->mpFirstMember;
    for (const Expected& e : fields) {
        ASSERT_NE(m, nullptr) << e.name;
        EXPECT_STREQ(m->mpName, e.name);
        EXPECT_STREQ(m->mpDeclaredType->name(), e.declared);
        EXPECT_EQ(m->mFlags, e.flags) << e.name;
        if (std::strcmp(e.name, "mTangentMode") == 0) {
            // Listed last registered first.
            const char* names[] = {"eTangentFlat", "eTangentSmooth", "eTangentKnot",
                                   "eTangentStepped", "eTangentUnknown"};
            // The list runs from the last registered value to the first, so entry i holds 4 - i:
            // flat is 4 and unknown is 0.
            MetaEnumValue* v = m->mpEnumValues;
            for (int i = 0; i < 5; ++i, v = v->mpNext) {
                ASSERT_NE(v, nullptr);
                EXPECT_STREQ(v->mpName, names[i]);
                EXPECT_EQ(v->mValue, 4 - i);
            }
            EXPECT_EQ(v, nullptr);
        }
        m = m->mpNextMember;
    }
    EXPECT_EQ(m, nullptr);
    // Each field sits where the key keeps it.
    KeyframedValue<Quaternion>::Sample key;
    MetaMemberDescription* selected = sample->FindMember(String("mbSelected"));
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(&key) + selected->mOffset,
              reinterpret_cast<char*>(&key.mbSelected));
    MetaMemberDescription* value = sample->FindMember(String("mValue"));
    EXPECT_EQ(reinterpret_cast<char*>(&key) + value->mOffset, reinterpret_cast<char*>(&key.mValue));
}

// Looks the types up by their written names, which works only for descriptions that have been
// registered. The template arguments carry their own "class" prefix where they are classes, and
// the names must match to the letter.
TEST(KeyframedValueDescription, StartUpNamesEveryCurveAndKeyArray) {
    DescribeStartupTypes();
    for (const char* name :
         {"class KeyframedValue<bool>", "class KeyframedValue<int>", "class KeyframedValue<float>",
          "class KeyframedValue<class Vector3>", "class KeyframedValue<class Quaternion>",
          "class KeyframedValue<class String>", "class KeyframedValue<class Color>",
          "class DCArray<class KeyframedValue<float>::Sample>",
          "class DCArray<class KeyframedValue<class Quaternion>::Sample>"})
        EXPECT_NE(MetaClassDescription::FindByName(name), nullptr) << name;
    // The lookup by name and the lookup by type must lead to the same description object, not to
    // two equal ones.
    EXPECT_EQ(MetaClassDescription::FindByName("class KeyframedValue<class Color>"),
              GetMetaClassDescription<KeyframedValue<Color>>());
}

} // namespace
