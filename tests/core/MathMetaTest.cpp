/*
 * Checks how the math types are described to the meta system, then uses those descriptions to act
 * on real values. The first tests read the description data: member chains, labels, flags, sizes
 * and the table of operations indexed by id. The later ones go through Perform, which hands an
 * object, an operation id and an operation-specific argument to PerformMetaOperation, and then
 * look at the object or the argument for the result. The descriptions are shared by all tests in
 * the process, and the last test adds intrinsic operations to them.
 */
#include "anim/IntrinsicCreators.h"
#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/Flags.h"
#include "core/Polar.h"
#include "core/Quaternion.h"
#include "core/Range.h"
#include "core/Rect.h"
#include "core/TRange.h"
#include "core/TRect.h"
#include "core/Transform.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaOpIntrinsics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One expected description. The members are compared as a whole list, so a missing, extra or
// reordered member fails the row.
struct Shape {
    MetaClassDescription* cls;
    const char* name;
    uint32_t flags;
    size_t size;
    std::vector<std::string> members;  // "name:type"
};

// Follows the chain from mpFirstMember until the next pointer is null, so the result keeps the
// chain's order and is empty for a type without members. The type name comes from the member's own
// description, which also checks that nested types such as Quaternion inside Transform are linked
// to the right class.
std::vector<std::string> MembersOf(MetaClassDescription* cls) {
    std::vector<std::string> out;
    for (MetaMemberDescription* m = cls->mpFirstMember; m; m = m->mpNextMember)
        out.push_back(std::string(m->mpName) + ":" + m->GetTypeDescription()->mpTypeName);
    return out;
}

// What userData must point to depends on the id: a String for the text operations, a
// MetaEquivalenceInfo, MetaConvertFromInfo or MetaInterpolateInfo for the others used here. It
// travels as void*, so the compiler can't catch a wrong pairing.
MetaOpResult Perform(MetaClassDescription* cls, void* object, int32_t id, void* userData) {
    return PerformMetaOperation(object, cls, nullptr, id, nullptr, userData);
}

}  // namespace

TEST(MathMeta, DescriptionsListMembersInOrderWithFlagsAndSizes) {
    // Apart from Vector2, sizes are written as plain numbers, so a new field or padding shows up
    // here. Nested types add up: Transform is 16 + 12 = 28 bytes and BoundingBox is 2 * 12 = 24.
    const Shape shapes[] = {
        {GetMetaClassDescription<Vector2>(), "class Vector2", 0x6, sizeof(Vector2), {"x:float", "y:float"}},
        {GetMetaClassDescription<Vector3>(), "class Vector3", 0x6, 12, {"x:float", "y:float", "z:float"}},
        {GetMetaClassDescription<Quaternion>(), "class Quaternion", 0x6, 16,
         {"x:float", "y:float", "z:float", "w:float"}},
        {GetMetaClassDescription<Transform>(), "class Transform", 0x0, 28,
         {"mRot:class Quaternion", "mTrans:class Vector3"}},
        {GetMetaClassDescription<Color>(), "class Color", 0x6, 16, {"r:float", "g:float", "b:float", "a:float"}},
        {GetMetaClassDescription<Rect>(), "class Rect", 0x2, 16, {"left:int", "right:int", "top:int", "bottom:int"}},
        {GetMetaClassDescription<TRect<float>>(), "class TRect<float>", 0x2, 16,
         {"left:float", "right:float", "top:float", "bottom:float"}},
        {GetMetaClassDescription<Range>(), "class Range", 0x2, 8, {"min:int", "max:int"}},
        {GetMetaClassDescription<TRange<float>>(), "class TRange<float>", 0x6, 8, {"min:float", "max:float"}},
        {GetMetaClassDescription<Polar>(), "class Polar", 0x0, 12, {"mR:float", "mTheta:float", "mPhi:float"}},
        {GetMetaClassDescription<BoundingBox>(), "class BoundingBox", 0x2, 24,
         {"mMin:class Vector3", "mMax:class Vector3"}},
        {GetMetaClassDescription<Flags>(), "class Flags", 0x2, 4, {"mFlags:int"}},
    };
    for (const Shape& s : shapes) {
        EXPECT_STREQ(s.cls->mpTypeName, s.name);
        EXPECT_EQ(s.cls->mFlags, s.flags) << s.name;
        EXPECT_EQ(s.cls->mClassSize, static_cast<int32_t>(s.size)) << s.name;
        EXPECT_EQ(MembersOf(s.cls), s.members) << s.name;
        // Members carry flags of their own, separate from those of the class, and here they stay
        // zero even where the class flags are not.
        for (MetaMemberDescription* m = s.cls->mpFirstMember; m; m = m->mpNextMember)
            EXPECT_EQ(m->mFlags, 0u) << s.name << " " << m->mpName;
    }
    // The pointers are compared, not the contents: a lookup by name must lead to the one
    // description that the template returns.
    EXPECT_EQ(MetaClassDescription::FindByName("class Vector3"), GetMetaClassDescription<Vector3>());
}

TEST(MathMeta, LabelsAndRanges) {
    const char* colour[] = {"Red", "Green", "Blue", "Alpha"};
    int i = 0;
    // The counter picks the label by position, so the array has to keep the member order r, g, b,
    // a and hold one entry for each member.
    for (MetaMemberDescription* m = GetMetaClassDescription<Color>()->mpFirstMember; m; m = m->mpNextMember, ++i) {
        EXPECT_STREQ(m->mpLabel, colour[i]);
        EXPECT_STREQ(m->mpMinText, "0.0");
        EXPECT_STREQ(m->mpMaxText, "1.0");
    }
    const char* polar[] = {"Distance (r)", "Yaw Radians (theta)", "Pitch Radians (phi)"};
    i = 0;
    for (MetaMemberDescription* m = GetMetaClassDescription<Polar>()->mpFirstMember; m; m = m->mpNextMember, ++i) {
        EXPECT_STREQ(m->mpLabel, polar[i]);
        // Polar has labels but no range. A missing text is a null pointer, not an empty string.
        EXPECT_EQ(m->mpMinText, nullptr);
    }
    EXPECT_EQ(GetMetaClassDescription<Vector3>()->mpFirstMember->mpLabel, nullptr);
}

TEST(MathMeta, OwnOperationsAndTheirNames) {
    struct Op { MetaClassDescription* cls; int32_t id; const char* name; };
    // The expected names contain the double quotes as characters of the string, so they are part
    // of the comparison. The intrinsic names in the last test have none.
    const Op ops[] = {
        {GetMetaClassDescription<Vector3>(), eMetaOpSerialize, "\"MetaOp_Serialize\""},
        {GetMetaClassDescription<Quaternion>(), eMetaOpSerialize, "\"MetaOp_Serialize\""},
        {GetMetaClassDescription<Vector3>(), eMetaOpToString, "\"MetaOp_ToStringID\""},
        {GetMetaClassDescription<Vector3>(), eMetaOpFromString, "\"MetaOp_FromStringID\""},
        {GetMetaClassDescription<Vector3>(), eMetaOpEquivalence, "\"MetaOp_EquivalenceID\""},
        {GetMetaClassDescription<Quaternion>(), eMetaOpToString, "\"MetaOp_ToStringID\""},
        {GetMetaClassDescription<Color>(), eMetaOpFromString, "\"MetaOp_FromStringID\""},
        {GetMetaClassDescription<Polar>(), eMetaOpEquivalence, "\"MetaOp_EquivalenceID\""},
        {GetMetaClassDescription<Flags>(), eMetaOpConvertFrom, "\"MetaOp_ConvertFrom\""},
        {GetMetaClassDescription<Flags>(), eMetaOpAddToPanel, "\"MetaOp_AddToPanel\""},
    };
    for (const Op& op : ops) {
        // The id is the index into the table, and the entry repeats it in mId, so an entry stored
        // in the wrong slot is noticed.
        MetaOperationEntry* e = op.cls->mOperations[op.id];
        // An empty slot ends the test here, before the entry is dereferenced below.
        ASSERT_NE(e, nullptr) << op.cls->mpTypeName << " " << op.id;
        EXPECT_EQ(e->mId, op.id);
        EXPECT_STREQ(e->mpName, op.name);
    }
    // A null slot means that the type has no entry of its own for the operation. Color has text
    // operations but no serializer, unlike Vector3 and Quaternion.
    EXPECT_EQ(GetMetaClassDescription<Transform>()->mOperations[eMetaOpToString], nullptr);
    EXPECT_EQ(GetMetaClassDescription<Color>()->mOperations[eMetaOpSerialize], nullptr);
}

TEST(MathMeta, TextOperations) {
    MetaClassDescription* v3 = GetMetaClassDescription<Vector3>();
    Vector3 v(1, 2, 3);
    // The old contents must be gone afterwards: the operation replaces the string and doesn't
    // append to it.
    String text = "stale";
    Perform(v3, &v, eMetaOpToString, &text);
    EXPECT_EQ(text, "1.000000,2.000000,3.000000");
    // With two numbers for three components the last one repeats, so z becomes 2 and does not keep
    // its earlier 3.
    String in = "1,2";
    Perform(v3, &v, eMetaOpFromString, &in);
    EXPECT_EQ(v, Vector3(1, 2, 2));

    MetaClassDescription* qd = GetMetaClassDescription<Quaternion>();
    Quaternion q = Quaternion::Identity;
    Perform(qd, &q, eMetaOpToString, &text);
    // A rotation is written as three angles, not as its four components, so the identity gives
    // three zeros and its w of 1 doesn't appear.
    EXPECT_EQ(text, "0.000000,0.000000,0.000000");
    // Moves q away from the identity first, so that reading the zeros back has to change it for
    // the check to pass.
    q = Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
    Perform(qd, &q, eMetaOpFromString, &text);
    EXPECT_EQ(q, Quaternion::Identity);

    MetaClassDescription* cd = GetMetaClassDescription<Color>();
    Color c;
    in = "0.25, 0.5";
    // The blank after the comma is skipped, and 0.5 fills blue and then alpha as well.
    Perform(cd, &c, eMetaOpFromString, &in);
    EXPECT_EQ(c, Color(0.25f, 0.5f, 0.5f, 0.5f));
    Perform(cd, &c, eMetaOpToString, &text);
    EXPECT_EQ(text, "0.250000,0.500000,0.500000,0.500000");
}

TEST(MathMeta, Equivalence) {
    // The second object travels inside the info and the answer comes back in mbEqual. It starts as
    // false, so an operation that never ran can't pass for equal.
    auto equal = [](MetaClassDescription* cls, void* a, void* b) {
        MetaEquivalenceInfo info{false, b};
        MetaOpResult r = Perform(cls, a, eMetaOpEquivalence, &info);
        // The answer is given twice, as the result code and as the flag, and the two must agree
        // for equal and unequal pairs alike.
        EXPECT_EQ(r == eMetaOpSuccess, info.mbEqual);
        return info.mbEqual;
    };
    // The two offsets lie on either side of the tolerance: 0.00005 still counts as equal, 0.001
    // does not.
    Vector3 a(0, 0, 0), b(0.00005f, 0, 0), c(0.001f, 0, 0);
    EXPECT_TRUE(equal(GetMetaClassDescription<Vector3>(), &a, &b));
    EXPECT_FALSE(equal(GetMetaClassDescription<Vector3>(), &a, &c));
    // Minus zero equals zero as a number though its bits differ, so a byte comparison would fail
    // here. The flipped quaternion describes the same rotation as q, yet its w is 1 against -1:
    // components are compared, not rotations.
    Quaternion q(0, 0, 0, 1), negZero(-0.0f, 0, 0, 1), flipped(0, 0, 0, -1);
    EXPECT_TRUE(equal(GetMetaClassDescription<Quaternion>(), &q, &negZero));
    EXPECT_FALSE(equal(GetMetaClassDescription<Quaternion>(), &q, &flipped));
    Color w = Color::White, grey(0.5f, 0.5f, 0.5f, 1);
    EXPECT_FALSE(equal(GetMetaClassDescription<Color>(), &w, &grey));
    // The angles differ by about 0.0000005, which is within the tolerance.
    Polar p1(5, 0.1f, 0.2f), p2(5, 0.1f, 0.2000005f);
    EXPECT_TRUE(equal(GetMetaClassDescription<Polar>(), &p1, &p2));
}

TEST(MathMeta, FlagsConvertOnlyFromInt) {
    MetaClassDescription* fd = GetMetaClassDescription<Flags>();
    Flags f;
    int bits = 0x1234;
    // The source is passed as an untyped pointer together with its description, which is how the
    // operation tells an int from a float.
    MetaConvertFromInfo fromInt{&bits, GetMetaClassDescription<int>()};
    Perform(fd, &f, eMetaOpConvertFrom, &fromInt);
    EXPECT_EQ(f.mFlags, 0x1234);
    float other = 7.0f;
    MetaConvertFromInfo fromFloat{&other, GetMetaClassDescription<float>()};
    // A refused source type reports failure and leaves the earlier bits in the target, as the next
    // check shows.
    EXPECT_EQ(Perform(fd, &f, eMetaOpConvertFrom, &fromFloat), eMetaOpFail);
    EXPECT_EQ(f.mFlags, 0x1234);
}

TEST(MathMeta, NewGivesTheDefaultValues) {
    // New returns void*, and the object goes back through Delete of the same description, which
    // knows the type to destroy.
    auto* q = static_cast<Quaternion*>(GetMetaClassDescription<Quaternion>()->New());
    EXPECT_EQ(*q, Quaternion::Identity);
    GetMetaClassDescription<Quaternion>()->Delete(q);
    auto* c = static_cast<Color*>(GetMetaClassDescription<Color>()->New());
    // An alpha of 1 shows that New gives the type's default value and not just zeroed memory.
    EXPECT_EQ(*c, Color(0, 0, 0, 1));
    GetMetaClassDescription<Color>()->Delete(c);
    auto* p = static_cast<Polar*>(GetMetaClassDescription<Polar>()->New());
    EXPECT_EQ(p->mR, 1.0f);
    GetMetaClassDescription<Polar>()->Delete(p);
}

TEST(MathMeta, IntrinsicRegistrationsCoverTheMathTypes) {
    // These calls come before the tables are read, because the creator and interpolation slots
    // checked below are expected to be filled by then.
    RegisterIntrinsicCreateKeyFramedValue();
    RegisterIntrinsicCreateAnimMixer();
    RegisterIntrinsicInterpolate();
    RegisterIntrinsicConvertFrom();
    struct Named { MetaClassDescription* cls; const char* keyframed; const char* mixer; };
    const Named named[] = {
        {GetMetaClassDescription<Vector3>(), "MetaOp_CreateKeyFramedValue - Vector3", "MetaOp_CreateAnimMixer - Vector3"},
        {GetMetaClassDescription<Quaternion>(), "MetaOp_CreateKeyFramedValue - Quaternion",
         "MetaOp_CreateAnimMixer - Quaternion"},
        {GetMetaClassDescription<Color>(), "MetaOp_CreateKeyFramedValue - Color", "MetaOp_CreateAnimMixer - Color"},
    };
    for (const Named& n : named) {
        ASSERT_NE(n.cls->mOperations[eMetaOpCreateKeyFramedValue], nullptr);
        EXPECT_STREQ(n.cls->mOperations[eMetaOpCreateKeyFramedValue]->mpName, n.keyframed);
        ASSERT_NE(n.cls->mOperations[eMetaOpCreateAnimMixer], nullptr);
        EXPECT_STREQ(n.cls->mOperations[eMetaOpCreateAnimMixer]->mpName, n.mixer);
    }
    // The type's own operations stay in place.
    EXPECT_STREQ(GetMetaClassDescription<Vector3>()->mOperations[eMetaOpToString]->mpName, "\"MetaOp_ToStringID\"");

    Vector3 a(0, 10, -4), b(2, 0, 4);
    MetaInterpolateInfo info{0.25f, &b};
    // The result is written into a, while b is only the target. At 0.25 of the way x is 0 + 0.25 *
    // 2 = 0.5, y is 10 - 0.25 * 10 = 7.5 and z is -4 + 0.25 * 8 = -2.
    Perform(GetMetaClassDescription<Vector3>(), &a, eMetaOpInterpolate, &info);
    EXPECT_EQ(a, Vector3(0.5f, 7.5f, -2));
    // Registering interpolation leaves Quaternion's slot empty, so callers can't expect to find it
    // in the table for every animated type.
    EXPECT_EQ(GetMetaClassDescription<Quaternion>()->mOperations[eMetaOpInterpolate], nullptr);

    Flags f;
    f.mFlags = 0x55;
    int target = 0;
    MetaConvertFromInfo fromFlags{&f, GetMetaClassDescription<Flags>()};
    // The opposite direction to the Flags test: here int is the target, and its own conversion
    // accepts Flags as a source.
    Perform(GetMetaClassDescription<int>(), &target, eMetaOpConvertFrom, &fromFlags);
    EXPECT_EQ(target, 0x55);
}
