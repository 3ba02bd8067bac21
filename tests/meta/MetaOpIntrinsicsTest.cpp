/*
 * Checks the operations installed for the built-in value types: text conversion, mouse wheel
 * steps, checksums, equivalence, interpolation, conversion and the creation of animation values.
 * The fixture installs them before each test. Small helpers such as ToText and Wheel wrap one
 * value in the user data an operation expects, send it through Dispatch with the matching default,
 * and return what came out. They start from a recognisable value, so a test can tell an operation
 * that wrote its result from one that is absent and left the value alone.
 */
#include "meta/MetaOpIntrinsics.h"

#include <gtest/gtest.h>

#include <string>

#include <cmath>
#include <cstring>
#include <limits>

#include "anim/AnimOrChore.h"
#include "anim/AnimationValueInterfaceBase.h"
#include "anim/IntrinsicCreators.h"
#include "core/CRC32.h"
#include "core/Color.h"
#include "core/Console.h"
#include "core/Flags.h"
#include "core/Long.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/EnumBase.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpDefaults.h"
#include "platform/KeyboardState.h"

namespace {

// The defaults double as test data: ObjectStateChecksumsTheLeaves spells out the bytes of mCount
// and mWeight, so changing either default breaks the expected checksum.
struct Sample {
    int32_t mCount = 1;
    float mWeight = 1.0f;
    int32_t mSkipped = 99;
    unsigned int mUnchecked = 5;
    static MetaClassDescription* RegisterMetaMembers()
    {
        MetaRegistrar<Sample> r;
        r.Member<&Sample::mCount>("mCount");
        r.Member<&Sample::mWeight>("mWeight");
        r.Member<&Sample::mSkipped>("mSkipped", MemberFlag_NoObjectState);
        r.Member<&Sample::mUnchecked>("mUnchecked");
        return r.Done();
    }
};

// Each N makes a separate class with its own description and no registered members. A test can
// thus have a class that no other test has touched.
template <int N>
struct OnlyHere {
    int32_t mValue = N;
};

enum class Mode : int { eOff = 0, eOn = 3 };
struct EnumMode : EnumBase {
    // Starts at eOn, so a successful conversion to int gives 3 and cannot be mistaken for a zero
    // that was there before.
    Mode mVal = Mode::eOn;
    static MetaClassDescription* RegisterMetaMembers()
    {
        return RegisterEnumWrapper<EnumMode, &EnumMode::mVal>({{"eOff", 0}, {"eOn", 3}});
    }
};

} // namespace

template <> struct MetaTypeName<Sample> : MetaNamed<"struct IntrinsicsSample"> {};
template <> struct MetaTypeName<OnlyHere<1>> : MetaNamed<"struct OnlyHere1"> {};
template <> struct MetaTypeName<OnlyHere<2>> : MetaNamed<"struct OnlyHere2"> {};
template <> struct MetaTypeName<OnlyHere<3>> : MetaNamed<"struct OnlyHere3"> {};
template <> struct MetaTypeName<Mode> : MetaNamed<"enum IntrinsicsMode"> {};
template <> struct MetaTypeName<EnumMode> : MetaNamed<"struct IntrinsicsEnumMode"> {};

namespace {

template <class T>
MetaClassDescription* D()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// The class's own operation for the id runs if there is one, otherwise the fallback; with a null
// fallback and no operation nothing happens.
template <class T>
void Dispatch(T& object, int32_t id, MetaOperation fallback, void* userData, MetaMemberDescription* member = nullptr)
{
    PerformMetaOperation(&object, D<T>(), member, id, fallback, userData);
}

// The text starts as "untouched", which is what comes back when neither the type's operation nor
// the default writes to it.
template <class T>
String ToText(T value)
{
    String out = "untouched";
    Dispatch(value, eMetaOpToString, MetaOp_ToStringDefault, &out);
    return out;
}

// The start value is what the object holds before the read. Tests choose one that differs from the
// expected result, so a value that was never written shows up.
template <class T>
T FromText(const char* text, T start = T())
{
    String in = text;
    Dispatch(start, eMetaOpFromString, MetaOp_FromStringDefault, &in);
    return start;
}

// callerResult is the answer already in the info when the operation starts, and it comes back
// unchanged if the type has no equivalence. Tests pass the opposite of what they expect to prove
// that the operation wrote it.
template <class T>
bool Equivalent(T a, T b, bool callerResult = false)
{
    MetaEquivalenceInfo info{callerResult, &b};
    Dispatch(a, eMetaOpEquivalence, MetaOp_EquivalenceDefault, &info);
    return info.mbEqual;
}

// Only a is changed, in this function's own copy; b is the target and is passed by address.
template <class T>
T Interpolated(T a, T b, float fraction)
{
    MetaInterpolateInfo info{fraction, &b};
    Dispatch(a, eMetaOpInterpolate, MetaOp_InterpolateDefault, &info);
    return a;
}

// The direction travels in the user data pointer itself, not in something it points to, so the
// operation must never dereference it. The optional member carries the limits.
template <class T>
T Wheel(T value, int direction, MetaMemberDescription* member = nullptr)
{
    Dispatch(value, eMetaOpMouseWheel, nullptr, reinterpret_cast<void*>(intptr_t(direction)), member);
    return value;
}

// Reports the three modifier keys from plain flags, so a test can press and release them between
// steps. Any other key reads as up.
struct HeldKeys : KeyboardState {
    bool shift = false, ctrl = false, alt = false;
    bool IsKeyDown(int key) const override
    {
        return (key == VK_Shift && shift) || (key == VK_Control && ctrl) || (key == VK_Alt && alt);
    }
};

class MetaOpIntrinsics : public ::testing::Test {
protected:
    // What start-up installs.
    void SetUp() override
    {
        InstallIntrinsicOperations();
        InstallIntrinsicCreators();
    }
    // The keyboard a test installs is one of its own locals and is gone by now, so the global
    // pointer must be cleared before another test reads it.
    void TearDown() override { KeyboardState::Set(nullptr); }
};

} // namespace

TEST_F(MetaOpIntrinsics, ToStringOfEachType)
{
    EXPECT_EQ(ToText(true), "True");
    EXPECT_EQ(ToText(false), "False");
    EXPECT_EQ(ToText(int32_t(-5)), "-5");
    // The unsigned types print through a signed 32-bit format: 4294967295 is 0xFFFFFFFF, which
    // reads as -1.
    EXPECT_EQ(ToText(ULong(4294967295u)), "-1");
    EXPECT_EQ(ToText(4294967295u), "-1");
    EXPECT_EQ(ToText(0.5f), "0.500000");
    // Bounded whatever the magnitude: every digit of the largest float.
    EXPECT_EQ(ToText(-std::numeric_limits<float>::max()),
              "-340282346638528859811704183484516925440.000000");
    // Text is passed on without quotes or escapes.
    EXPECT_EQ(ToText(String("as is")), "as is");
    // Types without the operation leave the caller's text.
    EXPECT_EQ(ToText(Long(3)), "untouched");
    EXPECT_EQ(ToText(1.0), "untouched");
}

TEST_F(MetaOpIntrinsics, FromStringOfEachType)
{
    // The start value is false, so each true must have been written. Capitals are not simply
    // ignored: "TRUE" and "True" are accepted, but "tRUE" in the next list is not.
    for (const char* yes : {"true", "1", "True", "TRUE", "t", "T"})
        EXPECT_TRUE(FromText<bool>(yes, false)) << yes;
    // Starting from true shows that unrecognised text writes false and does not leave the old
    // value. "True " fails on its trailing blank, because the whole text has to match.
    for (const char* no : {"True ", "", "yes", "tRUE", "0"})
        EXPECT_FALSE(FromText<bool>(no, true)) << '"' << no << '"';

    struct IntCase {
        const char* text;
        int32_t value;
    };
    // Leading white space and one sign are taken, then digits up to the first other character. No
    // digits give 0, not the start value 77. Too large a number wraps to 32 bits: 4294967295
    // becomes -1, and for the unsigned types "-17" becomes 4294967279.
    for (IntCase c : {IntCase{"42abc", 42}, {"abc", 0}, {"  -17", -17}, {"+5", 5}, {"\t\n12 3", 12},
                      {"--4", 0}, {"4294967295", -1}, {"", 0}}) {
        EXPECT_EQ(FromText<int32_t>(c.text, 77), c.value) << c.text;
        EXPECT_EQ(FromText<unsigned int>(c.text, 77), uint32_t(c.value)) << c.text;
        EXPECT_EQ(uint32_t(FromText<ULong>(c.text, 77)), uint32_t(c.value)) << c.text;
    }

    struct FloatCase {
        const char* text;
        float value;
    };
    // Parsing stops at the first character that does not fit, so "1,5" gives 1 and the unfinished
    // exponent in "+7e" is dropped. Without digits the result is 0, and "nan" counts as such.
    for (FloatCase c : {FloatCase{"  -2.5e2xyz", -250.0f}, {"abc", 0.0f}, {".5", 0.5f}, {"3.", 3.0f},
                        {"1,5", 1.0f}, {"+7e", 7.0f}, {"-.", 0.0f}, {"1e-60", 0.0f}, {"nan", 0.0f},
                        // read as a double first: a hair above the midpoint of two floats lands on
                        // the midpoint and then on the even neighbour
                        {"1.00000005960464477539062500001", 1.0f}, {"3.4028235e38", 3.40282347e38f}})
        EXPECT_EQ(FromText<float>(c.text, 9.0f), c.value) << c.text;
    // 1e99 fits in a double but not in a float, so narrowing it gives infinity; no clamping to the
    // largest float takes place.
    EXPECT_EQ(FromText<float>("1e99", 0.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(FromText<float>("-1e99", 0.0f), -std::numeric_limits<float>::infinity());

    EXPECT_EQ(FromText<String>("copied", String("old")), "copied");
    EXPECT_EQ(FromText<double>("2.5", 1.0), 1.0);  // no operation: unchanged
}

TEST_F(MetaOpIntrinsics, MouseWheelSteps)
{
    // Only the sign of the direction matters: a positive one steps up by 1, while 0 and -3 alike
    // step down by 1.
    EXPECT_EQ(Wheel<int32_t>(10, 1), 11);
    EXPECT_EQ(Wheel<int32_t>(10, 0), 9);
    EXPECT_EQ(Wheel<int32_t>(10, -3), 9);

    // The limits are held as text and read at each step. Stepping 10 up gives 11, which is cut
    // back to 10; stepping 5 down gives 4, which is raised to 5.
    MetaMemberDescription limits;
    limits.mpMinText = "5";
    limits.mpMaxText = "10";
    EXPECT_EQ(Wheel<int32_t>(10, 1, &limits), 10);
    EXPECT_EQ(Wheel<int32_t>(5, -1, &limits), 5);

    // Headless: no key is held.
    EXPECT_FLOAT_EQ(Wheel(1.0f, 1), 1.05f);
    // Without modifiers a float moves by 0.05. Shift makes that 1.0, while shift with control, or
    // alt alone, makes it 0.001.
    HeldKeys keys;
    KeyboardState::Set(&keys);
    keys.shift = true;
    EXPECT_FLOAT_EQ(Wheel(1.0f, 1), 2.0f);
    keys.ctrl = true;
    EXPECT_FLOAT_EQ(Wheel(1.0f, -1), 0.999f);
    keys.shift = keys.ctrl = false;
    keys.alt = true;
    EXPECT_FLOAT_EQ(Wheel(1.0f, 1), 1.001f);

    MetaMemberDescription floatLimits;
    floatLimits.mpMinText = "0.5";
    floatLimits.mpMaxText = "junk";  // reads as 0
    keys.alt = false;
    // The step gives 0.45, the lower limit raises it to 0.5 and the upper limit of 0 then cuts it
    // to 0. Where the limits contradict each other the upper one wins; applied in the other order
    // they would give 0.5.
    EXPECT_FLOAT_EQ(Wheel(0.5f, -1, &floatLimits), 0.0f);
}

TEST_F(MetaOpIntrinsics, ObjectStateChecksumsTheLeaves)
{
    Sample s;
    // 0x1234 is a seed: the operation continues the checksum it finds and does not start over,
    // which lets values be chained.
    MetaObjectStateInfo state{0x1234u, false};
    Dispatch(s, eMetaOpObjectState, MetaOp_ObjectStateDefault, &state);
    // mCount as 1 and mWeight as 1.0f (0x3F800000), both little-endian and in registration order,
    // with nothing between them.
    const unsigned char bytes[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(state.mChecksum, CRC32(0x1234u, bytes, sizeof bytes));

    // The skipped member and the unsigned int (no operation, no members) add nothing.
    Sample changed;
    // Both members change, yet the checksum must stay the same: mSkipped is excluded by its flag,
    // mUnchecked by its type.
    changed.mSkipped = -1;
    changed.mUnchecked = 6;
    MetaObjectStateInfo again{0x1234u, false};
    Dispatch(changed, eMetaOpObjectState, MetaOp_ObjectStateDefault, &again);
    EXPECT_EQ(again.mChecksum, state.mChecksum);

    String text = "abc";
    MetaObjectStateInfo ofText{0, false};
    Dispatch(text, eMetaOpObjectState, MetaOp_ObjectStateDefault, &ofText);
    // Only the three characters count; neither a length nor the closing zero is added.
    EXPECT_EQ(ofText.mChecksum, CRC32(0, "abc", 3));

    double d = 1.5;
    MetaObjectStateInfo ofDouble{0, false};
    Dispatch(d, eMetaOpObjectState, MetaOp_ObjectStateDefault, &ofDouble);
    EXPECT_EQ(ofDouble.mChecksum, CRC32(0, &d, 8));
}

TEST_F(MetaOpIntrinsics, EquivalenceIsBitwise)
{
    // The == operator calls these two equal, but their bits differ in the sign (0x00000000 against
    // 0x80000000). The reverse holds for the NaN below, which is never == to itself but has the
    // same bits.
    EXPECT_FALSE(Equivalent(0.0f, -0.0f, true));
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Equivalent(nan, nan));
    EXPECT_TRUE(Equivalent(2.5, 2.5));
    // The two values would be the same number as floats, so this also shows that all eight bytes
    // are compared.
    EXPECT_FALSE(Equivalent(2.5, 2.5000000001, true));
    EXPECT_TRUE(Equivalent<short>(-3, -3));
    EXPECT_FALSE(Equivalent(ULong(1), ULong(2), true));
    EXPECT_TRUE(Equivalent(String("same"), String("same")));
    EXPECT_FALSE(Equivalent(String("same"), String("same "), true));
    EXPECT_FALSE(Equivalent(String("Same"), String("same"), true));
    // No operation for unsigned int: the caller's result stands.
    EXPECT_TRUE(Equivalent(1u, 2u, true));
    EXPECT_FALSE(Equivalent(1u, 1u, false));
}

TEST_F(MetaOpIntrinsics, MissingEquivalenceIsReportedOncePerClass)
{
    // A report sets the console's level; a level nobody uses shows whether one came.
    ConsoleBase console;
    ConsoleBase::SetGlobal(&console);
    // Returns whether comparing a and b produced a report: the level is set to -7 first, and a
    // report moves it away from that.
    auto compared = [&](auto a, auto b) {
        console.SetLevel(-7);
        Equivalent(a, b, true);
        return console.GetLevel() != -7;
    };
    // Types compared nowhere else in this program. The classes reported are kept for
    // the whole process, so each run of this test gives them names no run before used.
    static int run = 0;
    ++run;
    MetaClassDescription* types[] = {D<OnlyHere<1>>(), D<OnlyHere<2>>()};
    std::string names[2];
    const char* kept[2];
    for (int i = 0; i < 2; ++i) {
        names[i] = "struct OnlyHere" + std::to_string(i + 1) + " (run " + std::to_string(run) + ")";
        kept[i] = types[i]->mpTypeName;
        // The description now points into names[i], so that string must neither change nor be
        // destroyed until the kept pointer is put back.
        types[i]->mpTypeName = names[i].c_str();
    }
    // The first comparison of a class reports and the second stays silent, and a report for one
    // class does not silence the other. Keep these checks as EXPECT: an ASSERT would return before
    // the names and the global console are restored.
    EXPECT_TRUE(compared(OnlyHere<1>(), OnlyHere<1>()));
    EXPECT_FALSE(compared(OnlyHere<1>(), OnlyHere<1>()));
    EXPECT_TRUE(compared(OnlyHere<2>(), OnlyHere<2>()));
    EXPECT_FALSE(compared(1.0f, 1.0f));  // has its own operation
    for (int i = 0; i < 2; ++i)
        types[i]->mpTypeName = kept[i];
    // The console is a local of this test, so the global pointer has to go before it does.
    ConsoleBase::SetGlobal(nullptr);
}

TEST_F(MetaOpIntrinsics, InterpolateTowardTheTarget)
{
    // Halfway between 10 and 5 lies 7.5, and the fraction is dropped, giving 7 from either
    // direction. The third case is -10 + 20 * 0.25 = -5.
    EXPECT_EQ(Interpolated<int32_t>(10, 5, 0.5f), 7);
    EXPECT_EQ(Interpolated<int32_t>(5, 10, 0.5f), 7);
    EXPECT_EQ(Interpolated<int32_t>(-10, 10, 0.25f), -5);
    EXPECT_EQ(uint32_t(Interpolated<ULong>(10, 5, 0.5f)), 7u);
    // 4000000000 lies above the signed 32-bit range, so a path through int32_t would spoil it. It
    // is exact as a float (1953125 * 2048), so no rounding blurs the check.
    EXPECT_EQ(uint32_t(Interpolated<ULong>(0, 4000000000u, 1.0f)), 4000000000u);
    EXPECT_FLOAT_EQ(Interpolated(1.0f, 3.0f, 0.25f), 1.5f);
    // Values with nothing in between switch over at a fraction of one half: 0.49 keeps the start,
    // 0.5 takes the target. Text below follows the same rule.
    EXPECT_FALSE(Interpolated(false, true, 0.49f));
    EXPECT_TRUE(Interpolated(false, true, 0.5f));
    EXPECT_EQ(Interpolated(String("a"), String("b"), 0.49f), "a");
    EXPECT_EQ(Interpolated(String("a"), String("b"), 0.5f), "b");
    // Each component moves on its own: x is 0 + 4 * 0.25 = 1 and z is -4 + 8 * 0.25 = -2, while y
    // has no distance to cover.
    Vector3 v = Interpolated(Vector3(0, 2, -4), Vector3(4, 2, 4), 0.25f);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_FLOAT_EQ(v.z, -2.0f);
    EXPECT_EQ(Interpolated(2.0, 4.0, 0.5f), 2.0);  // no operation: unchanged
}

TEST_F(MetaOpIntrinsics, ConvertFromPairs)
{
    int32_t fromInt = -2;
    unsigned int fromUnsigned = 40;
    float fromFloat = 2.5f;

    ULong ul = 9;
    MetaConvertFromInfo intSource{&fromInt, D<int32_t>()};
    Dispatch(ul, eMetaOpConvertFrom, MetaOp_ConvertFromDefault, &intSource);
    // The bits are kept, so -2 becomes 0xFFFFFFFE.
    EXPECT_EQ(uint32_t(ul), 0xFFFFFFFEu);
    MetaConvertFromInfo floatSource{&fromFloat, D<float>()};
    Dispatch(ul, eMetaOpConvertFrom, MetaOp_ConvertFromDefault, &floatSource);
    // There is no conversion from float, and the target keeps the result of the previous step; it
    // is not reset to zero.
    EXPECT_EQ(uint32_t(ul), 0xFFFFFFFEu);

    int32_t i = 9;
    MetaConvertFromInfo unsignedSource{&fromUnsigned, D<unsigned int>()};
    Dispatch(i, eMetaOpConvertFrom, MetaOp_ConvertFromDefault, &unsignedSource);
    EXPECT_EQ(i, 40);
    Dispatch(i, eMetaOpConvertFrom, MetaOp_ConvertFromDefault, &floatSource);
    EXPECT_EQ(i, 40);
    Flags flags;
    // The top bit is set to show that the flags arrive in the int bit for bit.
    flags.mFlags = int32_t(0x80000005u);
    MetaConvertFromInfo flagsSource{&flags, D<Flags>()};
    Dispatch(i, eMetaOpConvertFrom, MetaOp_ConvertFromDefault, &flagsSource);
    EXPECT_EQ(uint32_t(i), 0x80000005u);

    // An enumeration wrapper reaches int through the default, not through
    // int's own operation.
    EnumMode mode;
    MetaConvertFromInfo enumSource{&mode, D<EnumMode>()};
    int32_t viaDefault = 0;
    MetaOp_ConvertFromDefault(&viaDefault, D<int32_t>(), nullptr, &enumSource);
    EXPECT_EQ(viaDefault, 3);
    int32_t viaDispatch = 0;
    Dispatch(viaDispatch, eMetaOpConvertFrom, MetaOp_ConvertFromDefault, &enumSource);
    // Dispatch picks int's own operation, which does not handle the wrapper, and the default is
    // not tried afterwards. The value stays 0.
    EXPECT_EQ(viaDispatch, 0);
}

TEST_F(MetaOpIntrinsics, CreatorsMakeKeyframedValuesAndMixersOfTheirType)
{
    for (MetaClassDescription* type : {D<float>(), D<int32_t>(), D<Vector3>(), D<Quaternion>(), D<bool>(), D<String>(),
                                       D<Color>(), D<AnimOrChore>()}) {
        for (int op : {eMetaOpCreateAnimMixer, eMetaOpCreateKeyFramedValue}) {
            ASSERT_NE(type->mOperations[op], nullptr) << type->mpTypeName;
            AnimationValueInterfaceBase* made = nullptr;
            // A creator needs no object, only the type; the new value comes back through the
            // pointer in the user data and belongs to the caller, who deletes it below.
            PerformMetaOperation(nullptr, type, nullptr, op, nullptr, &made);
            ASSERT_NE(made, nullptr) << type->mpTypeName;
            EXPECT_EQ(made->GetValueType(), type);
            EXPECT_EQ(made->GetContribution(0.0f), 1.0f);
            // Both creators return the same interface, so the class name of the result is what
            // tells a mixer from a keyframed value.
            const bool isMixer = std::string(made->GetClassDescription()->mpTypeName).starts_with("class AnimationMixer<");
            EXPECT_EQ(isMixer, op == eMetaOpCreateAnimMixer) << made->GetClassDescription()->mpTypeName;
            delete made;
        }
    }
    // A creator given no result slot makes nothing.
    PerformMetaOperation(nullptr, D<float>(), nullptr, eMetaOpCreateAnimMixer, nullptr, nullptr);
    EXPECT_STREQ(D<int32_t>()->mOperations[eMetaOpCreateAnimMixer]->mpName, "MetaOp_CreateAnimMixer - int");
    EXPECT_STREQ(D<Color>()->mOperations[eMetaOpCreateKeyFramedValue]->mpName,
                 "MetaOp_CreateKeyFramedValue - Color");

    // Starts away from 0 to show that the default length operation writes a length of 0 and does
    // not leave the caller's value.
    float length = 3.0f;
    PerformMetaOperation(nullptr, D<Sample>(), nullptr, eMetaOpGetLength, MetaOp_GetLengthDefault, &length);
    EXPECT_EQ(length, 0.0f);
}

TEST_F(MetaOpIntrinsics, ScriptEnumerationsBehaveAsTheirText)
{
    // Stands in for a run-time description: any description of a String-sized value.
    struct ScriptValue {
        String mCurValue;
    };
    MetaClassDescription* type = D<OnlyHere<3>>();
    // From here on this description treats its objects as Strings although OnlyHere<3> itself
    // holds an int. It must therefore be given only ScriptValue objects, and no other test uses
    // it.
    InstallScriptEnumOperations(type);
    ScriptValue a{String("eWalk")}, b{String("ewalk")};

    // Each info starts with the opposite of the expected answer. The first pair differs only in
    // the case of one letter, which is enough to make the values unequal.
    MetaEquivalenceInfo eq{true, &b};
    PerformMetaOperation(&a, type, nullptr, eMetaOpEquivalence, MetaOp_EquivalenceDefault, &eq);
    EXPECT_FALSE(eq.mbEqual);
    ScriptValue c{String("eWalk")};
    eq = {false, &c};
    PerformMetaOperation(&a, type, nullptr, eMetaOpEquivalence, MetaOp_EquivalenceDefault, &eq);
    EXPECT_TRUE(eq.mbEqual);

    String text;
    PerformMetaOperation(&a, type, nullptr, eMetaOpToString, MetaOp_ToStringDefault, &text);
    EXPECT_EQ(text, "eWalk");
    // The text is taken over as it stands, without a check against any list of known values.
    String unknown = "not a value";
    PerformMetaOperation(&a, type, nullptr, eMetaOpFromString, MetaOp_FromStringDefault, &unknown);
    EXPECT_EQ(a.mCurValue, "not a value");
    EXPECT_STREQ(type->mOperations[eMetaOpToString]->mpName, "MetaOp_ToStringID");
}
