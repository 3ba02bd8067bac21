// Skeletons: the joint list's file form byte for byte, joint lookup, and the
// rest data Prepare derives, against Eigen's composition of the same joints.
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/Skeleton.h"
#include "core/Console.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/StreamTestSupport.h"

namespace {

std::string F(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
}
std::string Str(const std::string& s) { return U32(uint32_t(s.size())) + s; }
std::string V(const Vector3& v) { return F(v.x) + F(v.y) + F(v.z); }
std::string Q(const Quaternion& q) { return F(q.x) + F(q.y) + F(q.z) + F(q.w); }
std::string Block(const std::string& inside) { return U32(uint32_t(inside.size() + 4)) + inside; }

// The body after the class list of a file's plain section; the class names listed.
std::string BodyOf(const std::string& section, std::string* names) {
    size_t at = 4;
    for (uint32_t n = ReadU32At(section, 0); n > 0; --n) {
        uint32_t length = ReadU32At(section, at);
        if (names) *names += section.substr(at + 4, length) + ";";
        at += 4 + length + 4;
    }
    return section.substr(at);
}

void Write(const Skeleton& skeleton, const MountedFolder& dir, const std::string& name) {
    MetaStream out;
    ASSERT_TRUE(out.Open(dir.Path(name), MetaStream::eMode_Write));
    PerformSerialize(const_cast<Skeleton*>(&skeleton), GetMetaClassDescription<Skeleton>(), out);
    ASSERT_TRUE(out.Close());
}

Skeleton* Read(const MountedFolder& dir, const std::string& name) {
    MetaLoadRequest request;
    request.mName = dir.Path(name);
    MetaOp_LoadDefault(nullptr, GetMetaClassDescription<Skeleton>(), nullptr, &request);
    return static_cast<Skeleton*>(request.mpObject);
}

struct SkeletonFile : ::testing::Test {
    void SetUp() override { RegisterIntrinsicSerialize(); }
    MountedFolder dir;
};

TEST_F(SkeletonFile, EmptySkeletonIsOneBlockHoldingCountZero) {
    Skeleton empty;
    Write(empty, dir, "empty.skl");
    std::string names;
    EXPECT_EQ(BodyOf(SectionOf(dir.ReadFile("empty.skl")), &names), U32(8) + U32(0));
    EXPECT_EQ(names, "class Skeleton;");

    Skeleton* back = Read(dir, "empty.skl");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mEntries.GetSize(), 0);
    EXPECT_EQ(back->FindEntry(String("")), -1);
    back->Prepare();
    GetMetaClassDescription<Skeleton>()->Delete(back);
}

TEST_F(SkeletonFile, TwoJointsWrittenAndReadBackByteForByte) {
    Skeleton s;
    s.AddEntry(String("root"), String("nobody"), Vector3(0, 1, 0), Quaternion(0, 0, 0, 1));
    s.AddEntry(String("arm"), String("root"), Vector3(1.5f, 0, -2), Quaternion(0, 0.6f, 0, 0.8f));
    Skeleton::Entry& arm = s.mEntries[1];
    arm.mRestXform = Transform(Quaternion(0.5f, 0.5f, -0.5f, 0.5f), Vector3(3, 4, 5));
    arm.mGlobalTranslationScale = Vector3(2, 3, 4);
    arm.mLocalTranslationScale = Vector3(0.5f, 1, 1);
    arm.mAnimTranslationScale = Vector3(1, 3, 4);
    arm.mResourceGroupMembership.Insert(String("upper"), 0.25f);
    arm.mResourceGroupMembership.Insert(String("Body"), 1.0f);
    // Derived data that no file holds.
    arm.mBoneLength = 9.0f;
    arm.mRestOffset = Vector3(7, 7, 7);
    arm.mAnimScaleRotation = Quaternion(0, 1, 0, 0);
    Write(s, dir, "two.skl");

    const Vector3 one(1, 1, 1);
    const std::string identity = Block(Q(Quaternion()) + V(Vector3()));
    const std::string root = Block(Str("root")) + Block(Str("nobody")) + U32(uint32_t(-1)) + V(Vector3(0, 1, 0)) +
                             Q(Quaternion()) + identity + V(one) + V(one) + V(one) + Block(U32(0));
    const std::string armBytes =
        Block(Str("arm")) + Block(Str("root")) + U32(0) + V(Vector3(1.5f, 0, -2)) + Q(Quaternion(0, 0.6f, 0, 0.8f)) +
        Block(Q(Quaternion(0.5f, 0.5f, -0.5f, 0.5f)) + V(Vector3(3, 4, 5))) + V(Vector3(2, 3, 4)) +
        V(Vector3(0.5f, 1, 1)) + V(Vector3(1, 3, 4)) +
        Block(U32(2) + Str("Body") + F(1.0f) + Str("upper") + F(0.25f));  // key order
    std::string names;
    const std::string body = BodyOf(SectionOf(dir.ReadFile("two.skl")), &names);
    EXPECT_EQ(body, Block(U32(2) + root + armBytes));
    EXPECT_EQ(identity.size(), 32u);
    EXPECT_EQ(names, "class Skeleton;class Skeleton::Entry;class Transform;");

    Skeleton* back = Read(dir, "two.skl");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->mEntries.GetSize(), 2);
    const Skeleton::Entry& a = back->mEntries[1];
    EXPECT_EQ(back->mEntries[0].mParentIndex, -1);
    EXPECT_EQ(a.mJointName, "arm");
    EXPECT_EQ(a.mParentName, "root");
    EXPECT_EQ(a.mParentIndex, 0);
    EXPECT_EQ(a.mRestXform.mTrans, Vector3(3, 4, 5));
    EXPECT_EQ(a.mAnimTranslationScale, Vector3(1, 3, 4));
    EXPECT_EQ(a.mResourceGroupMembership.size(), 2u);
    EXPECT_EQ(a.mBoneLength, 1.0f);
    EXPECT_EQ(a.mRestOffset, Vector3());
    EXPECT_EQ(a.mAnimScaleRotation, Quaternion());
    // Written again, the file says the same (the writer picks its scrambling tag).
    Write(*back, dir, "again.skl");
    EXPECT_EQ(SectionOf(dir.ReadFile("again.skl")), SectionOf(dir.ReadFile("two.skl")));
    GetMetaClassDescription<Skeleton>()->Delete(back);
}

TEST(Skeleton, FindAddAndCollect) {
    Skeleton s;
    EXPECT_EQ(s.FindEntry(String("a")), -1);
    // A parent named as the joint itself is looked up before the joint exists.
    s.AddEntry(String("a"), String("a"), Vector3(), Quaternion());
    EXPECT_EQ(s.mEntries[0].mParentIndex, -1);
    EXPECT_EQ(s.mEntries.mCapacity, 10);
    s.AddEntry(String("b"), String("a"), Vector3(), Quaternion());
    s.AddEntry(String("a"), String("b"), Vector3(), Quaternion());
    EXPECT_EQ(s.mEntries[1].mParentIndex, 0);
    EXPECT_EQ(s.mEntries[2].mParentIndex, 1);
    EXPECT_EQ(s.FindEntry(String("a")), 0);  // the lower of two equal names
    EXPECT_EQ(s.FindEntry(String("A")), -1);

    Skeleton::Entry defaulted;
    EXPECT_EQ(defaulted.mParentIndex, -1);

    s.mEntries[0].mResourceGroupMembership.Insert(String("legs"), 1.0f);
    s.mEntries[2].mResourceGroupMembership.Insert(String("arms"), 0.5f);
    s.mEntries[2].mResourceGroupMembership.Insert(String("legs"), 0.5f);
    Set<String> groups;
    groups.insert(String("kept"));
    s.CollectResourceGroups(groups);
    EXPECT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups.count(String("arms")), 1u);
    EXPECT_EQ(groups.count(String("kept")), 1u);
}

Eigen::Quaternionf E(const Quaternion& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }
Eigen::Vector3f E(const Vector3& v) { return Eigen::Vector3f(v.x, v.y, v.z); }

void ExpectNear(const Vector3& got, const Eigen::Vector3f& want) {
    EXPECT_NEAR(got.x, want.x(), 1e-5f);
    EXPECT_NEAR(got.y, want.y(), 1e-5f);
    EXPECT_NEAR(got.z, want.z(), 1e-5f);
}
// The same rotation (q and -q alike).
void ExpectNear(const Quaternion& got, const Eigen::Quaternionf& want) {
    EXPECT_NEAR(std::fabs(E(got).dot(want)), 1.0f, 1e-5f) << got.x << " " << got.y << " " << got.z << " " << got.w;
}

Quaternion Unit(float x, float y, float z, float w) {
    Quaternion q(x, y, z, w);
    q.Normalize();
    return q;
}

TEST(SkeletonPrepare, ChainWithAParentListedAfterItsChild) {
    Skeleton s;
    s.AddEntry(String("hand"), String(), Vector3(0, 0, 0.5f), Unit(0.1f, 0.7f, 0, 0.7f));
    s.AddEntry(String("root"), String(), Vector3(1, 2, 3), Unit(0, 0, 0.38f, 0.92f));
    s.AddEntry(String("arm"), String("root"), Vector3(2, 0, 0), Unit(0.3f, -0.2f, 0.1f, 0.9f));
    s.mEntries[0].mParentIndex = 2;  // hand hangs under arm, listed after it

    s.Prepare();

    // Eigen's composition: world = parent * local.
    const Eigen::Quaternionf rRoot = E(s.mEntries[1].mLocalQuat);
    const Eigen::Vector3f tRoot = E(s.mEntries[1].mLocalPos);
    const Eigen::Quaternionf rArm = rRoot * E(s.mEntries[2].mLocalQuat);
    const Eigen::Vector3f tArm = tRoot + rRoot * E(s.mEntries[2].mLocalPos);
    const Eigen::Quaternionf rHand = rArm * E(s.mEntries[0].mLocalQuat);
    const Eigen::Vector3f tHand = tArm + rArm * E(s.mEntries[0].mLocalPos);
    ExpectNear(s.mEntries[1].mRestXform.mRot, rRoot);
    ExpectNear(s.mEntries[1].mRestXform.mTrans, tRoot);
    ExpectNear(s.mEntries[2].mRestXform.mRot, rArm);
    ExpectNear(s.mEntries[2].mRestXform.mTrans, tArm);
    ExpectNear(s.mEntries[0].mRestXform.mRot, rHand);
    ExpectNear(s.mEntries[0].mRestXform.mTrans, tHand);

    EXPECT_FLOAT_EQ(s.mEntries[1].mBoneLength, std::sqrt(14.0f));
    EXPECT_FLOAT_EQ(s.mEntries[0].mBoneLength, 0.5f);
    ExpectNear(s.mEntries[2].mRestOffset, Eigen::Vector3f(2, 0, 0));

    // Unchanged joints prepare to the same values again.
    const Transform first = s.mEntries[0].mRestXform;
    s.Prepare();
    EXPECT_EQ(s.mEntries[0].mRestXform.mRot, first.mRot);
    EXPECT_EQ(s.mEntries[0].mRestXform.mTrans, first.mTrans);
}

TEST(SkeletonPrepare, AnimScaleRotationTurnsTheScaledDirectionOntoTheBone) {
    Skeleton s;
    s.AddEntry(String("root"), String(), Vector3(0, 1, 0), Unit(0, 0, 0.38f, 0.92f));
    s.AddEntry(String("still"), String("root"), Vector3(), Quaternion());
    s.AddEntry(String("uniform"), String("root"), Vector3(1, 2, 2), Quaternion());
    s.AddEntry(String("stretched"), String("root"), Vector3(1, 1, 0), Unit(0, 0.3f, 0, 0.95f));
    s.mEntries[1].mAnimTranslationScale = Vector3(2, 1, 1);
    s.mEntries[3].mAnimTranslationScale = Vector3(2, 1, 1);
    s.Prepare();

    // A zero bone: zero directions, d = 0, the zero axis normalises to the identity.
    EXPECT_EQ(s.mEntries[1].mBoneLength, 0.0f);
    EXPECT_EQ(s.mEntries[1].mRestOffset, Vector3());
    const Quaternion& still = s.mEntries[1].mAnimScaleRotation;
    EXPECT_EQ(Vector3(still.x, still.y, still.z), Vector3());
    EXPECT_FLOAT_EQ(still.w, 1.0f);
    // Scale 1: the identity, up to rounding.
    ExpectNear(s.mEntries[2].mAnimScaleRotation, Eigen::Quaternionf::Identity());
    // Non-uniform: b (the direction over the scale) turns onto a (the bone's direction).
    const Eigen::Vector3f a = Eigen::Vector3f(1, 1, 0).normalized();
    const Eigen::Vector3f b = Eigen::Vector3f(0.5f, 1, 0).normalized();
    const Eigen::Vector3f turned = E(s.mEntries[3].mAnimScaleRotation) * b;
    EXPECT_NEAR((turned - a).norm(), 0.0f, 1e-5f);
    ExpectNear(s.mEntries[3].mAnimScaleRotation, Eigen::Quaternionf::FromTwoVectors(b, a));
}

// Parent indices that name no other joint, or run in a circle, hang the joint
// under the root with a report instead of indexing past the joints or looping.
TEST(SkeletonPrepare, BadParentIndicesMakeRootJoints) {
    int reports = 0;
    static int* sCount;
    sCount = &reports;
    auto old = SetConsoleReportWatcher([](int, const char*, const String&) { ++*sCount; });
    Skeleton s;
    s.AddEntry(String("far"), String(), Vector3(1, 0, 0), Quaternion());
    s.AddEntry(String("self"), String(), Vector3(0, 2, 0), Quaternion());
    s.AddEntry(String("ring1"), String(), Vector3(0, 0, 3), Quaternion());
    s.AddEntry(String("ring2"), String(), Vector3(0, 0, 4), Quaternion());
    s.mEntries[0].mParentIndex = 99;
    s.mEntries[1].mParentIndex = 1;
    s.mEntries[2].mParentIndex = 3;
    s.mEntries[3].mParentIndex = 2;
    s.Prepare();
    SetConsoleReportWatcher(old);

    EXPECT_EQ(reports, 3);
    EXPECT_EQ(s.mEntries[0].mRestXform.mTrans, Vector3(1, 0, 0));
    EXPECT_EQ(s.mEntries[1].mRestXform.mTrans, Vector3(0, 2, 0));
    // The first joint of the ring becomes the root; the second stays its child.
    EXPECT_EQ(s.mEntries[2].mRestXform.mTrans, Vector3(0, 0, 3));
    EXPECT_EQ(s.mEntries[3].mRestXform.mTrans, Vector3(0, 0, 7));
    // The stored indices are left as they were.
    EXPECT_EQ(s.mEntries[0].mParentIndex, 99);
    EXPECT_EQ(s.mEntries[3].mParentIndex, 2);
}

}  // namespace

namespace {

// More joints than the node pool's first block, each the child of the next:
// composed and taken apart without recursing down the chain.
TEST(SkeletonPrepare, LongChainListedChildFirst) {
    constexpr int kCount = 5000;
    Skeleton s;
    for (int i = 0; i < kCount; ++i) {
        s.AddEntry(String("j"), String(), Vector3(0, 0, 1), Quaternion());
        s.mEntries[i].mParentIndex = i + 1 < kCount ? i + 1 : -1;
    }
    s.Prepare();
    EXPECT_EQ(s.mEntries[0].mRestXform.mTrans, Vector3(0, 0, float(kCount)));
    EXPECT_EQ(s.mEntries[kCount - 1].mRestXform.mTrans, Vector3(0, 0, 1));
}

}  // namespace

namespace {

// A negative scale turns b against a; d may round just below -1, where the arc
// cosine gives no number: the rotation stays a real one (a half turn).
TEST(SkeletonPrepare, OppositeScaledDirectionsGiveAFiniteRotation) {
    Skeleton s;
    const Vector3 bones[] = {{1, 2, 3}, {0.1f, 0.7f, 0.3f}, {3, -1, 0.25f}, {0.577f, 0.577f, 0.577f}, {5, 5, 1e-3f}};
    for (const Vector3& bone : bones) {
        s.AddEntry(String("j"), String(), bone, Quaternion());
        s.mEntries[s.mEntries.GetSize() - 1].mAnimTranslationScale = Vector3(-1, -1, -1);
    }
    s.Prepare();
    for (const Skeleton::Entry& e : s.mEntries) {
        const Quaternion& q = e.mAnimScaleRotation;
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    }
}

}  // namespace
