/*
 * Checks how an ObjOwner stores, finds, creates and deletes the objects handed to it, where an
 * entry is matched by the type it was added as together with its exact name. The Mover globals
 * record construction and destruction, so a test can see when the owner deletes a Mover and in
 * which order; the fixture resets them before each test. The owner works through the meta type
 * system, so the structs are registered there by template specialisations placed between the two
 * unnamed namespaces.
 */
#include "resource/ObjOwner.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int gMoversAlive = 0;
// Tags of destroyed Movers, earliest destruction first. gDeleted is the next free slot and stops
// at 8, so later destructions still lower the alive count but leave no tag.
int gDeleteOrder[8];
int gDeleted = 0;

struct Mover {
    Mover() { ++gMoversAlive; }
    ~Mover() {
        --gMoversAlive;
        if (gDeleted < 8) gDeleteOrder[gDeleted++] = mTag;
    }
    int mTag = 0;
};

struct Style {
    int mTag = 0;
};

struct Uncreatable {
    int mTag = 0;
};

// A polymorphic object, added as its base.
int gCamsDerivedAlive = 0;
struct CamBase {
    virtual ~CamBase() = default;
};
struct CamDerived : CamBase {
    CamDerived() { ++gCamsDerivedAlive; }
    ~CamDerived() override { --gCamsDerivedAlive; }
    int mTag = 0;
};

} // namespace

// An explicit specialisation has to sit in a namespace that encloses its template, and the unnamed
// one does not, so that one is closed above and opened again below.
template <> struct MetaTypeName<Mover> : MetaNamed<"class Mover"> {};
template <> struct MetaTypeName<Style> : MetaNamed<"class Style"> {};
template <> struct MetaTypeName<Uncreatable> : MetaNamed<"class Uncreatable"> {};
// This is what bars creation; the struct itself has an ordinary default constructor.
template <> struct MetaLifecycleOf<Uncreatable> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
template <> struct MetaTypeName<CamBase> : MetaNamed<"class CamBase"> {};
template <> struct MetaTypeName<CamDerived> : MetaNamed<"class CamDerived"> {};

namespace {

class ObjOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gMoversAlive = 0;
        gDeleted = 0;
    }
};

TEST_F(ObjOwnerTest, FindsByTypeAndExactNameAndCreatesOnce) {
    ObjOwner owner;
    Mover* created = owner.GetObjData<Mover>("", true);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(owner.GetObjData<Mover>("", true), created);
    EXPECT_EQ(owner.GetObjDataCount(), 1);

    Style* style = owner.AddObjData(new Style, String("N"));
    Mover* mover = owner.AddObjData(new Mover, String("N"));
    EXPECT_EQ(owner.GetObjData<Mover>("N", false), mover);
    EXPECT_EQ(owner.GetObjData<Style>("N", false), style);
    // Names differ by case, and in the next check the empty name is no wildcard: the one Style is
    // stored under N.
    EXPECT_EQ(owner.GetObjData<Mover>("n", false), nullptr);
    EXPECT_EQ(owner.GetObjData<Style>("", false), nullptr);

    // Same type and name twice: the earlier one is found.
    owner.AddObjData(new Mover, String("N"));
    EXPECT_EQ(owner.GetObjData<Mover>("N", false), mover);
}

TEST_F(ObjOwnerTest, AnEntryWithoutObjectEndsTheSearch) {
    ObjOwner owner;
    owner.AddObjData<Mover>(nullptr, "M");
    Mover* later = owner.AddObjData(new Mover, String("M"));
    EXPECT_EQ(owner.GetObjData<Mover>("M", false), nullptr);
    Mover* made = owner.GetObjData<Mover>("M", true);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, later);
    // The null entry, the one added after it and the one just made; the search without the create
    // flag added nothing.
    EXPECT_EQ(owner.GetObjDataCount(), 3);
}

TEST_F(ObjOwnerTest, CreatingAnUncreatableTypeAddsNothing) {
    ObjOwner owner;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(owner.GetObjData<Uncreatable>("U", true), nullptr);
    EXPECT_EQ(owner.GetObjDataCount(), 0);
}

TEST_F(ObjOwnerTest, DeletesObjectsNewestFirstWithTheOwner) {
    {
        ObjOwner owner;
        for (int tag = 1; tag <= 3; ++tag) owner.AddObjData(new Mover, String("m"))->mTag = tag;
        // Style has no counting destructor, so it leaves gDeleted at the three Movers.
        owner.AddObjData(new Style, String("s"));
        EXPECT_EQ(gMoversAlive, 3);
    }
    EXPECT_EQ(gMoversAlive, 0);
    ASSERT_EQ(gDeleted, 3);
    EXPECT_EQ(gDeleteOrder[0], 3);
    EXPECT_EQ(gDeleteOrder[2], 1);
}

TEST_F(ObjOwnerTest, RemovesOnlyTheFirstEntryOfTypeAndName) {
    ObjOwner owner;
    owner.AddObjData(new Mover, String("m"))->mTag = 1;
    owner.AddObjData(new Style, String("m"));
    Mover* second = owner.AddObjData(new Mover, String("m"));
    second->mTag = 2;
    owner.RemoveObjData<Mover>("m");
    ASSERT_EQ(gDeleted, 1);
    EXPECT_EQ(gDeleteOrder[0], 1);
    EXPECT_EQ(owner.GetObjData<Mover>("m", false), second);
    EXPECT_NE(owner.GetObjData<Style>("m", false), nullptr);
    owner.RemoveObjData<Mover>("other");
    owner.RemoveObjData<Style>("m");
    // Three were added; the first Mover and the Style are gone, and removing an absent name
    // changed nothing.
    EXPECT_EQ(owner.GetObjDataCount(), 1);
    EXPECT_EQ(gMoversAlive, 1);
}

TEST_F(ObjOwnerTest, AnonymousNamesAreDistinctAndHexShaped) {
    ObjOwner owner;
    owner.AddAnonymousObjData(new Style);
    owner.AddAnonymousObjData(new Style);
    const ObjNode* a = owner.GetObjDataList().mpHead;
    const ObjNode* b = LinkedList<ObjNode>::Next(const_cast<ObjNode*>(a));
    EXPECT_NE(a->mName, b->mName);
    for (const ObjNode* n : {a, b}) {
        // The four characters of the prefix leave at least eight hex digits.
        ASSERT_GE(n->mName.size(), 12u);
        EXPECT_EQ(std::strncmp(n->mName.c_str(), "anon", 4), 0);
        for (size_t i = 4; i < n->mName.size(); ++i)
            EXPECT_TRUE(std::strchr("0123456789ABCDEF", n->mName.c_str()[i])) << n->mName.c_str();
    }
}

// The entry records the type the object was added as, and only that type finds it.
TEST_F(ObjOwnerTest, AnObjectIsFoundAsTheTypeItWasAddedAs) {
    {
        ObjOwner owner;
        // The pointer's static type decides which type is recorded; declared as CamDerived*, the
        // lookups below would swap their results.
        CamBase* derived = new CamDerived;
        owner.AddObjData(derived, String("cam"));
        EXPECT_EQ(owner.GetObjDataList().mpHead->mpType, GetMetaClassDescription<CamBase>());
        EXPECT_EQ(owner.GetObjData<CamBase>("cam", false), derived);
        EXPECT_EQ(owner.GetObjData<CamDerived>("cam", false), nullptr);
        EXPECT_EQ(gCamsDerivedAlive, 1);
    }
    EXPECT_EQ(gCamsDerivedAlive, 0);  // deleted as its base, through the virtual destructor
}

} // namespace
