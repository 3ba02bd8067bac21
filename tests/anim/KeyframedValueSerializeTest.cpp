// Keyframed values written through MetaStream and read back: the key's stored
// fields, and what exists only in memory.
#include <gtest/gtest.h>

#include <cstring>

#include "KeyedValues.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/StreamTestSupport.h"

namespace {

// Three sample values for one key value type. The round trip takes all three as key values and
// reuses entries 1 and 2 as the curve's minimum and maximum, so a type added to ValueTypes needs
// its own specialisation or its tests do not compile.
template <class T> struct Fill;

template <> struct Fill<float> { static constexpr float kValues[3] = {0.5f, -2.0f, 7.25f}; };
template <> struct Fill<int32_t> { static constexpr int32_t kValues[3] = {3, -40, 7}; };
template <> struct Fill<bool> { static constexpr bool kValues[3] = {true, false, true}; };
template <> struct Fill<String> {
    static inline const String kValues[3] = {String("one"), String(""), String("three")};
};
template <> struct Fill<Color> {
    static constexpr Color kValues[3] = {Color(1, 0.5f, 0, 1), Color(0, 0, 0, 0),
                                         Color(0.25f, 1, 1, 0.5f)};
};
template <> struct Fill<Vector3> {
    static constexpr Vector3 kValues[3] = {Vector3(1, 2, 3), Vector3(-4, 0, 0.5f),
                                           Vector3(0, 0, 0)};
};
template <> struct Fill<Quaternion> {
    static constexpr Quaternion kValues[3] = {
        Quaternion(0, 0, 0, 1), Quaternion(0.5f, -0.5f, 0.5f, 0.5f), Quaternion(0, 1, 0, 0)};
};

template <class T> class KeyframedSerialize : public ::testing::Test {};

using ValueTypes = ::testing::Types<float, int32_t, bool, String, Color, Vector3, Quaternion>;
TYPED_TEST_SUITE(KeyframedSerialize, ValueTypes);

TYPED_TEST(KeyframedSerialize, RoundTripKeepsTheStoredFieldsOnly) {
    RegisterIntrinsicSerialize();
    MountedFolder dir;
    const auto& v = Fill<TypeParam>::kValues;
    KeyframedValue<TypeParam> written =
        Keyed<TypeParam>({{0.0f, v[0], kStepped}, {0.5f, v[1], kSmooth}, {2.0f, v[2], kFlat}});
    written.mName = "curve";
    written.mFlags = 0x120;
    written.mMinVal = v[1];
    written.mMaxVal = v[2];
    written.SetKeySelected(1, true);
    written.mSamples[2].mbInterpolateToNextKey = false;
    // The key times 0 and 0.5 give a reciprocal of 2, so 123 is plainly a value that did not come
    // from the times. After reading, Finalize has to produce 2 again.
    written.mSamples[0].mRecipTimeToNextSample = 123.0f;
    // The edit count must differ from 0 here, or finding 0 in the curve read back would not show
    // that the count stays out of the file.
    ASSERT_GT(written.mTransaction, 0);
    MetaClassDescription* description = written.GetClassDescription();
    {
        // The scope ends the writing stream before the same path is opened for reading.
        MetaStream out;
        ASSERT_TRUE(out.Open(dir.Path("curve.bin"), MetaStream::eMode_Write));
        PerformSerialize(written.GetObject(), description, out);
        ASSERT_TRUE(out.Close());
    }

    // The description creates the object untyped, so the cast is right only because the
    // description came from a KeyframedValue of the same T. The object goes back through
    // description->Delete.
    auto* read = static_cast<KeyframedValue<TypeParam>*>(description->New());
    ASSERT_NE(read, nullptr);
    {
        MetaStream in;
        ASSERT_TRUE(in.Open(dir.Path("curve.bin"), MetaStream::eMode_Read));
        PerformSerialize(read, description, in);
        EXPECT_FALSE(in.HasFailed());
    }
    EXPECT_EQ(read->mTransaction, 0);
    EXPECT_EQ(read->mName, "curve");
    EXPECT_EQ(read->mFlags, 0x120);
    EXPECT_EQ(read->mMinVal, v[1]);
    EXPECT_EQ(read->mMaxVal, v[2]);
    ASSERT_EQ(read->GetNumKeys(), 3);
    const float times[3] = {0.0f, 0.5f, 2.0f};
    const int modes[3] = {kStepped, kSmooth, kFlat};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read->GetKeyTime(i), times[i]);
        EXPECT_EQ(read->GetKeyTangentMode(i), modes[i]);
        EXPECT_EQ(read->mSamples[i].mValue, v[i]);
        EXPECT_EQ(read->mSamples[i].mbInterpolateToNextKey, i != 2);
        // Key 1 was selected when written, so a clear selection on all three keys shows that
        // selection is not stored.
        EXPECT_FALSE(read->IsKeySelected(i));
    }
    // Reading does not finalise. This call raises the count from 0 to 1 and works out 1 / (0.5 -
    // 0) = 2 and 1 / (2 - 0.5); the last key has no successor and gets 1.
    read->Finalize();
    EXPECT_EQ(read->mTransaction, 1);
    EXPECT_EQ(read->mSamples[0].mRecipTimeToNextSample, 2.0f);
    EXPECT_EQ(read->mSamples[1].mRecipTimeToNextSample, 1.0f / 1.5f);
    EXPECT_EQ(read->mSamples[2].mRecipTimeToNextSample, 1.0f);
    description->Delete(read);
}

std::string Bytes(const void* p, size_t n) {
    return std::string(static_cast<const char*>(p), n);
}
// The float's four bytes as they lie in memory, for comparing with file content.
std::string F(float f) {
    return Bytes(&f, 4);
}

// Pins the bytes of a key: time, flag, mode, value. The flag is the character 1 or 0, not a byte
// of that value. Key 0 is selected, yet nothing in the expected bytes stands for it.
TEST(KeyframedSerialize, AKeyIsTimeInterpolateFlagModeAndValue) {
    RegisterIntrinsicSerialize();
    MountedFolder dir;
    KeyframedValue<float> curve = Keyed<float>({{0.25f, 3.0f, kFlat}, {1.0f, -1.0f, kStepped}});
    curve.mSamples[1].mbInterpolateToNextKey = false;
    curve.SetKeySelected(0, true);
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(dir.Path("keys.bin"), MetaStream::eMode_Write));
        PerformSerialize(&curve, GetMetaClassDescription<KeyframedValue<float>>(), out);
        ASSERT_TRUE(out.Close());
    }
    // The keys close the body: the count, then each key without a block.
    const std::string keys =
        U32(2) + F(0.25f) + "1" + U32(kFlat) + F(3.0f) + F(1.0f) + "0" + U32(kStepped) + F(-1.0f);
    const std::string section = SectionOf(dir.ReadFile("keys.bin"));
    // The sizes are unsigned, so without this check a short section would make the subtraction
    // below wrap around.
    ASSERT_GE(section.size(), keys.size());
    EXPECT_EQ(section.substr(section.size() - keys.size()), keys);
}

} // namespace
