/*
 * Checks the comma-separated text of vectors, colours and rotations in both directions: exact
 * output, tolerant reading and the round trip between them. Rotations pass through Euler angles,
 * so their text has three numbers.
 */
#include "core/MathText.h"

#include <gtest/gtest.h>

#include "support/CommaLocale.h"

TEST(MathText, FormsUseSixDecimalsWithoutBlanks) {
    EXPECT_EQ(ToText(Vector3(1, -2.5f, 0.125f)), "1.000000,-2.500000,0.125000");
    EXPECT_EQ(ToText(Color(1, 0.5f, 0, 1)), "1.000000,0.500000,0.000000,1.000000");
    EXPECT_EQ(ToText(Quaternion::Identity), "0.000000,0.000000,0.000000");
    Quaternion q;
    q.SetEuler(0.25f, -0.5f, 1.0f);
    EXPECT_EQ(ToText(q), "0.250000,-0.500000,1.000000");
}

TEST(MathText, FromTextRepeatsTheLastValueAndReadsLeadingNumbers) {
    struct Case { const char* text; Vector3 want; };
    // An item without a leading number counts as 0, and that 0 can be followed by real values, as
    // in ",7". An exponent without digits is dropped, so "2e" reads as 2, and a fourth number is
    // ignored.
    const Case cases[] = {
        {"1,2,3", {1, 2, 3}},
        {"1,2", {1, 2, 2}},
        {"5", {5, 5, 5}},
        {"a,b,c", {0, 0, 0}},
        {"  1.5 , 2 ,3", {1.5f, 2, 3}},
        {"", {0, 0, 0}},
        {"1e2,-.5,+3x", {100, -0.5f, 3}},
        {"0x10,inf,nan", {0, 0, 0}},  // decimal forms only
        {"1,2,3,4", {1, 2, 3}},
        {",7", {0, 7, 7}},
        {"2e,3", {2, 3, 3}},
    };
    for (const Case& c : cases) {
        Vector3 v = Vector3FromText(c.text);
        EXPECT_EQ(v, c.want) << '"' << c.text << '"';
    }
    EXPECT_EQ(ColorFromText("0.5,1"), Color(0.5f, 1, 1, 1));
}

TEST(MathText, RotationTextRoundTrips) {
    EXPECT_EQ(QuaternionFromText("0.000000,0.000000,0.000000"), Quaternion::Identity);
    Quaternion q;
    q.SetEuler(0.3f, -0.7f, 1.9f);
    Quaternion back = QuaternionFromText(ToText(q).c_str());
    // Six decimals lose some precision, and a quaternion and its negative are the same rotation.
    // The absolute dot product is near 1 in both cases.
    EXPECT_TRUE(Quaternion::IsSameRotation(q, back) ||
                std::abs(q.Dot(back)) > 0.999999f);
    // One angle repeats for all three axes.
    Quaternion all;
    all.SetEuler(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(QuaternionFromText("0.5"), all);
}

// Property files and editors share these texts: a decimal comma in the process locale
// must change neither the text written nor the value read.
TEST(MathText, FormsIgnoreTheProcessLocale) {
    CommaLocale comma;
    // Without an active comma locale the checks below would pass without proving anything, so the
    // test stops here.
    ASSERT_TRUE(comma.Active());
    EXPECT_EQ(ToText(Vector3(1, -2.5f, 0.125f)), "1.000000,-2.500000,0.125000");
    EXPECT_EQ(ToText(Color(1, 0.5f, 0, 1)), "1.000000,0.500000,0.000000,1.000000");
    Quaternion q;
    q.SetEuler(0.25f, -0.5f, 1.0f);
    EXPECT_EQ(ToText(q), "0.250000,-0.500000,1.000000");
    // Only the comma separates items and only the point marks decimals, whatever the locale says.
    EXPECT_EQ(Vector3FromText("1.5,-2.25,3e-1"), Vector3(1.5f, -2.25f, 0.3f));
    EXPECT_EQ(ColorFromText("0.5,0.25,0.125,1"), Color(0.5f, 0.25f, 0.125f, 1));
    Quaternion all;
    all.SetEuler(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(QuaternionFromText("0.5"), all);
}
