// The stored form of the math value types inside a reflected record.
#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/Quaternion.h"
#include "core/Rect.h"
#include "core/Transform.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/StreamTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One member for each math type under test. The hand-built bytes in the test follow the order of
// registration below, so a member added or moved here needs the same change there.
struct Placed {
    Vector3 mPos;
    Quaternion mRot;
    Color mColor;
    Transform mPlace;
    BoundingBox mBox;
    Rect mRect;
    static MetaClassDescription* RegisterMetaMembers();
};

}  // namespace

template <> struct MetaTypeName<Placed> : MetaNamed<"class SerializePlaced"> {};

namespace {

MetaClassDescription* Placed::RegisterMetaMembers() {
    MetaRegistrar<Placed> r;
    r.Member<&Placed::mPos>("mPos");
    r.Member<&Placed::mRot>("mRot");
    r.Member<&Placed::mColor>("mColor");
    r.Member<&Placed::mPlace>("mPlace");
    r.Member<&Placed::mBox>("mBox");
    r.Member<&Placed::mRect>("mRect");
    return r.Done();
}

// Stream bytes of a float. memcpy takes the bit pattern without the undefined behaviour of reading
// a float through an integer pointer, and U32 writes it like an integer: F(1) gives
// U32(0x3F800000).
std::string F(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
}

}  // namespace

TEST(MathSerialize, ValuesAreRawFloatsAndOnlyTransformTakesABlock) {
    RegisterIntrinsicSerialize();
    MountedFolder dir;
    Placed p;
    p.mPos = Vector3(1, -2, 3.5f);
    p.mRot = Quaternion(0.5f, -0.5f, 0.5f, 0.5f);
    p.mColor = Color(1, 0.5f, 0, 0.25f);
    p.mPlace = Transform(Quaternion(0, 1, 0, 0), Vector3(7, 8, 9));
    p.mBox = BoundingBox(Vector3(-1, -2, -3), Vector3(4, 5, 6));
    p.mRect = Rect{20, 800, 124, 600};
    {
        // The scope ends the writing stream before the file is read back, and a failed Close stops
        // the test here.
        MetaStream s;
        ASSERT_TRUE(s.Open(dir.Path("placed.bin"), MetaStream::eMode_Write));
        PerformSerialize(&p, GetMetaClassDescription<Placed>(), s);
        ASSERT_TRUE(s.Close());
    }
    // The 32 in front of Transform's floats counts its own four bytes too: 4 + 7 x 4 = 32.
    const std::string body = F(1) + F(-2) + F(3.5f) +                           // Vector3: 12 bytes
                             F(0.5f) + F(-0.5f) + F(0.5f) + F(0.5f) +           // Quaternion: 16
                             F(1) + F(0.5f) + F(0) + F(0.25f) +                 // Color, unblocked
                             U32(32) + F(0) + F(1) + F(0) + F(0) + F(7) + F(8) + F(9) +  // Transform
                             F(-1) + F(-2) + F(-3) + F(4) + F(5) + F(6) +       // BoundingBox
                             U32(20) + U32(800) + U32(124) + U32(600);          // Rect: left, right, top, bottom
    std::string section = SectionOf(dir.ReadFile("placed.bin"));
    ASSERT_GE(section.size(), body.size());
    // Compares just the tail, so whatever the section holds ahead of these bytes need not be
    // spelled out. The size assert above keeps the subtraction from wrapping.
    EXPECT_EQ(section.substr(section.size() - body.size()), body);

    MetaStream header;
    ASSERT_TRUE(header.Open(dir.Path("placed.bin"), MetaStream::eMode_Read));
    EXPECT_EQ(header.FindVersionInfo("class Vector3"), nullptr);  // own form: no class entry
    EXPECT_EQ(header.FindVersionInfo("class Quaternion"), nullptr);
    // Color has an entry although it is stored without a block, so the two properties are
    // separate.
    EXPECT_NE(header.FindVersionInfo("class Color"), nullptr);
    EXPECT_NE(header.FindVersionInfo("class Transform"), nullptr);
    header.Close();

    MetaLoadRequest request;
    request.mName = dir.Path("placed.bin");
    MetaOp_LoadDefault(nullptr, GetMetaClassDescription<Placed>(), nullptr, &request);
    auto* back = static_cast<Placed*>(request.mpObject);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mPos, p.mPos);
    EXPECT_EQ(back->mRot, p.mRot);
    EXPECT_EQ(back->mColor, p.mColor);
    EXPECT_EQ(back->mPlace.mRot, p.mPlace.mRot);
    EXPECT_EQ(back->mPlace.mTrans, p.mPlace.mTrans);
    EXPECT_EQ(back->mBox.mMin, p.mBox.mMin);
    EXPECT_EQ(back->mBox.mMax, p.mBox.mMax);
    EXPECT_EQ(back->mRect.right, 800);
    EXPECT_EQ(back->mRect.top, 124);
    // The loaded object is the test's to free, and goes back through the description that knows
    // its destructor.
    GetMetaClassDescription<Placed>()->Delete(back);
}

TEST(MathSerialize, ShortFileLeavesTheRestAndFails) {
    RegisterIntrinsicSerialize();
    MountedFolder dir;
    // An empty class list, then only two of the three floats.
    dir.WriteFile("short.bin", MakeFile(MetaStream::kTagPlain, U32(0) + F(4) + F(5), kSmallBlocks));
    MetaStream s;
    ASSERT_TRUE(s.Open(dir.Path("short.bin"), MetaStream::eMode_Read));
    // The nines mark floats that the read has not touched: the body holds 4 and 5, so x and y
    // change, z keeps its 9 and the operation reports failure.
    Vector3 v(9, 9, 9);
    EXPECT_EQ(PerformMetaOperation(&v, GetMetaClassDescription<Vector3>(), nullptr, eMetaOpSerialize, nullptr, &s),
              eMetaOpFail);
    EXPECT_EQ(v, Vector3(4, 5, 9));
}
