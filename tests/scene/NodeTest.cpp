/*
 * Exercises scene-graph nodes through small trees: how local and world transforms relate, how
 * parent and sibling links change, how names are found, and how nodes and their object data are
 * created and released. Trees are built with Make and AttachTo, then read back through ChildNames
 * and the ExpectNear overloads. World transforms are cached behind a validity flag, so several
 * tests must first read a transform to fill the cache before they can show that a change empties
 * it. Nodes come from one shared pool and live as long as a Ptr holds them. Tests that install a
 * global console remove it before that local object goes out of scope.
 */
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"

namespace {

// Absolute tolerance per component. The largest coordinate compared is 48, where neighbouring
// floats lie about 3.8e-6 apart, so much larger test positions would fail on rounding alone.
constexpr float kEps = 1e-5f;

// A unit quaternion holds the sine and cosine of half the angle: a quarter turn gives y = w =
// 0.7071. Components are in x, y, z, w order.
Quaternion AboutY(float radians) {
    return {0.0f, std::sin(radians / 2), 0.0f, std::cos(radians / 2)};
}

void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, kEps);
    EXPECT_NEAR(a.y, b.y, kEps);
    EXPECT_NEAR(a.z, b.z, kEps);
}
// A negative dot product means the two lie in opposite halves, so b is flipped first. For w = 1
// against w = -1 the dot is -1, and 1 is compared with 1.
void ExpectNear(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation.
    float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, kEps);
    EXPECT_NEAR(a.y, sign * b.y, kEps);
    EXPECT_NEAR(a.z, sign * b.z, kEps);
    EXPECT_NEAR(a.w, sign * b.w, kEps);
}

Ptr<Node> Make(const char* name, const Vector3& position = {}, const Quaternion& rotation = {}) {
    Ptr<Node> node = Node::Create();
    node->mName = name;
    node->SetLocalPosition(position);
    node->SetLocalRotation(rotation);
    return node;
}

// Checks the links while walking them, so each call also verifies parent pointers and both sibling
// directions. These are EXPECTs because gtest's ASSERT macros need a function returning void.
std::vector<std::string> ChildNames(const Node& parent) {
    std::vector<std::string> names;
    for (Node* c = parent.GetFirstChild(); c; c = c->GetNextSibling()) {
        EXPECT_EQ(c->GetParent(), &parent);
        // The node before c must point forward to c; when there is none, c must be the parent's
        // first child.
        EXPECT_EQ(c->GetPrevSibling() ? c->GetPrevSibling()->GetNextSibling()
                                      : parent.GetFirstChild(),
                  c);
        names.push_back(c->mName.c_str());
    }
    return names;
}

TEST(NodeTest, ARootsWorldIsItsLocalAndIsRecomputedAfterInvalidation) {
    Ptr<Node> root = Make("root", {1, 2, 3}, AboutY(0.5f));
    EXPECT_EQ(root->GetRefCount(), 1);
    EXPECT_FALSE(root->IsWorldTransformValid());
    ExpectNear(root->GetWorldTransform().mTrans, {1, 2, 3});
    EXPECT_TRUE(root->IsWorldTransformValid());
    // Writing the field directly bypasses the setter, so the valid flag stays set and the old
    // result is still served. Code that does this must invalidate the node itself.
    root->mLocal.mTrans = {4, 5, 6};
    ExpectNear(root->GetWorldTransform().mTrans, {1, 2, 3}); // cached until invalidated
    root->InvalidateWorldTransform();
    ExpectNear(root->GetWorldTransform().mTrans, {4, 5, 6});
    ExpectNear(root->GetWorldTransform().mRot, AboutY(0.5f));
}

TEST(NodeTest, AttachKeepsTheWorldTransformOrTheLocalOne) {
    for (bool keepWorld : {true, false}) {
        SCOPED_TRACE(keepWorld);
        Ptr<Node> parent = Make("parent", {10, 0, 0}, AboutY(float(M_PI) / 2));
        Ptr<Node> child = Make("child", {0, 0, 1}, AboutY(0.25f));
        // Taken by value, so the recomputation after attaching cannot alter what is compared.
        Transform before = child->GetWorldTransform();
        child->AttachTo(parent.Get(), keepWorld);
        ASSERT_EQ(child->GetParent(), parent.Get());
        Transform after = child->GetWorldTransform();
        if (keepWorld) {
            ExpectNear(after.mTrans, before.mTrans);
            ExpectNear(after.mRot, before.mRot);
        } else {
            ExpectNear(child->mLocal.mTrans, {0, 0, 1});
            // (0,0,1) turned a quarter about Y is (1,0,0), then moved by the parent.
            ExpectNear(after.mTrans, {11, 0, 0});
            // Turns about the same axis add up, so the parent's quarter turn and the child's 0.25
            // combine into one angle.
            ExpectNear(after.mRot, AboutY(float(M_PI) / 2 + 0.25f));
        }
        // Moving the parent moves the child either way.
        parent->SetLocalPosition({20, 0, 0});
        EXPECT_FALSE(child->IsWorldTransformValid());
        // The parent goes from x = 10 to x = 20. The child's x goes from 0 to 10 when the world
        // was kept, and from 11 to 21 when the local was kept.
        EXPECT_NEAR(child->GetWorldTransform().mTrans.x, after.mTrans.x + 10, kEps);
        child->Detach(false);
    }
}

TEST(NodeTest, ChildrenReadNewestFirstAndDetachingTheMiddleRelinksItsNeighbours) {
    Ptr<Node> parent = Make("parent");
    Ptr<Node> a = Make("a"), b = Make("b"), c = Make("c");
    a->AttachTo(parent.Get(), false);
    b->AttachTo(parent.Get(), false);
    c->AttachTo(parent.Get(), false);
    EXPECT_EQ(ChildNames(*parent), (std::vector<std::string>{"c", "b", "a"}));

    b->Detach(false);
    EXPECT_EQ(ChildNames(*parent), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(b->GetPrevSibling(), nullptr);
    EXPECT_EQ(b->GetNextSibling(), nullptr);

    // Re-attaching to the same parent moves a node to the front.
    a->AttachTo(parent.Get(), false);
    // The node was still linked as the last child when attached again, so the old link has to go
    // first, or the list would show it twice.
    EXPECT_EQ(ChildNames(*parent), (std::vector<std::string>{"a", "c"}));
    a->Detach(false);
    c->Detach(false);
    EXPECT_EQ(parent->GetFirstChild(), nullptr);
}

TEST(NodeTest, DetachKeepingTheWorldMakesItTheLocalTransform) {
    Ptr<Node> parent = Make("parent", {0, 5, 0}, AboutY(1.0f));
    Ptr<Node> child = Make("child", {2, 0, 0});
    child->AttachTo(parent.Get(), false);
    Transform world = child->GetWorldTransform();
    child->Detach(true);
    // The local translation was (2, 0, 0) under the parent; after detaching it holds the former
    // world value, about (1.08, 5, -1.68).
    ExpectNear(child->mLocal.mTrans, world.mTrans);
    ExpectNear(child->mLocal.mRot, world.mRot);
    // This read also fills the cache, which the check after the second Detach depends on.
    ExpectNear(child->GetWorldTransform().mTrans, world.mTrans);
    // Detaching a node without parent changes nothing, not even the cache.
    child->Detach(true);
    EXPECT_TRUE(child->IsWorldTransformValid());
}

// The same bits as Transform::operator* applied down the chain, however the
// world transforms are computed; a chain longer than one pass holds.
TEST(NodeTest, WorldTransformsAreTheLocalsComposedDownTheChainToTheBit) {
    std::vector<Ptr<Node>> chain;
    for (int i = 0; i < 70; ++i) {
        Quaternion q;
        q.SetEuler(0.3f * float(i % 7) - 1.0f, 0.11f * float(i), -0.05f * float(i % 5));
        // Off unit length, a computation that normalizes where operator* does not, or the reverse,
        // gives different bits.
        if (i % 4 == 1) q = q * 1.001f;  // not quite unit length
        // Negative zero equals zero under ==, but its bits differ, so memcmp notices a path that
        // loses the sign.
        const Vector3 p(i % 3 == 0 ? -0.0f : 0.25f * float(i), 1.5f - 0.1f * float(i), i % 2 ? 3.0f : -2.0f);
        chain.push_back(Make("link", p, q));
        if (i > 0) chain.back()->AttachTo(chain[size_t(i) - 1].Get(), false);
    }
    // Multiplies from the root downward, one link at a time. Float products are not associative,
    // so grouping the same links differently could change the last bits.
    const auto expectChain = [&] {
        Transform expected = chain[0]->mLocal;
        for (size_t i = 0; i < chain.size(); ++i) {
            if (i > 0) expected = expected * chain[i]->mLocal;
            const Transform& got = chain[i]->GetWorldTransform();
            // Rotation and translation are compared separately, which keeps any padding in
            // Transform out of the result.
            EXPECT_EQ(std::memcmp(&got.mRot, &expected.mRot, sizeof(Quaternion)), 0) << i;
            EXPECT_EQ(std::memcmp(&got.mTrans, &expected.mTrans, sizeof(Vector3)), 0) << i;
        }
    };
    chain.back()->GetWorldTransform();  // the whole chain from its leaf
    expectChain();
    // Only links 40 to 69 depend on this position; 0 to 39 must stay valid.
    chain[40]->SetLocalPosition({-1.0f, 0.5f, 2.0f});
    EXPECT_TRUE(chain[39]->IsWorldTransformValid());
    EXPECT_FALSE(chain[69]->IsWorldTransformValid());
    expectChain();
    for (size_t i = chain.size() - 1; i > 0; --i) chain[i]->Detach(false);
}

// A spine whose every node also carries a leaf after the next spine node
// (children read newest first), so every step down leaves a sibling to come
// back to: moving the root reaches them all.
TEST(NodeTest, InvalidationReachesEveryNodeOfADeepBushyTree) {
    std::vector<Ptr<Node>> spine, leaves;
    for (int i = 0; i < 50; ++i) {
        spine.push_back(Make("spine", {0, 1, 0}));
        if (i == 0) continue;
        leaves.push_back(Make("leaf", {1, 0, 0}));
        // The leaf goes in before the next spine node, so the spine node ends up ahead of it in
        // the list.
        leaves.back()->AttachTo(spine[size_t(i) - 1].Get(), false);
        spine.back()->AttachTo(spine[size_t(i) - 1].Get(), false);
    }
    // Every node must be valid before the root moves, otherwise the checks for staleness would
    // pass without any propagation.
    for (auto& n : spine) n->GetWorldTransform();
    for (auto& n : leaves) n->GetWorldTransform();
    spine[0]->SetLocalPosition({2, 0, 0});
    for (auto& n : spine) EXPECT_FALSE(n->IsWorldTransformValid());
    for (auto& n : leaves) EXPECT_FALSE(n->IsWorldTransformValid());
    // The last leaf hangs from spine node 48: the root gives x = 2, 48 spine steps give y = 48,
    // and the leaf adds 1 to x.
    ExpectNear(leaves.back()->GetWorldTransform().mTrans, {3, 48, 0});
    for (auto& n : leaves) n->Detach(false);
    for (size_t i = spine.size() - 1; i > 0; --i) spine[i]->Detach(false);
}

TEST(NodeTest, InvalidationStopsAtANodeAlreadyStale) {
    Ptr<Node> parent = Make("parent");
    Ptr<Node> child = Make("child");
    child->AttachTo(parent.Get(), false);
    child->GetWorldTransform();
    // Clearing the flag by hand puts a stale parent above a valid child. Stopping early is sound
    // only while stale nodes have no valid descendants, so the child staying valid here shows that
    // the walk ended at the parent.
    parent->mFlags &= ~uint32_t(Node::eWorldTransformValid);
    parent->InvalidateWorldTransform();
    EXPECT_TRUE(child->IsWorldTransformValid());
    child->Detach(false);
}

TEST(NodeTest, FindByNameCoversTheSubtreeAndLaterSiblingsOnly) {
    Ptr<Node> root = Make("root");
    Ptr<Node> first = Make("first"), second = Make("second"), third = Make("third");
    Ptr<Node> underFirst = Make("underFirst"), underThird = Make("underThird");
    // Newest first: root's children read third, second, first.
    first->AttachTo(root.Get(), false);
    second->AttachTo(root.Get(), false);
    third->AttachTo(root.Get(), false);
    underFirst->AttachTo(first.Get(), false);
    underThird->AttachTo(third.Get(), false);

    EXPECT_EQ(root->FindByName("underFirst"), underFirst.Get());
    EXPECT_EQ(root->FindByName("root"), root.Get());
    EXPECT_EQ(root->FindByName("UNDERFIRST"), nullptr); // exact case
    // The search goes on to siblings after the starting node: first follows second, so its child
    // is found. third comes before second and the root lies above it, so neither is reached.
    EXPECT_EQ(second->FindByName("underFirst"), underFirst.Get());
    EXPECT_EQ(second->FindByName("underThird"), nullptr);
    EXPECT_EQ(second->FindByName("root"), nullptr);
    EXPECT_EQ(root->FindByName("nobody"), nullptr);
}

TEST(NodeTest, ACyclicAttachIsRefusedWithAReportAndChangesNothing) {
    ConsoleBase console;
    ConsoleBase::SetGlobal(&console);
    // Static because a lambda without captures can still use it; it is reset on the next line so
    // that repeated runs start from zero.
    static int reports;
    reports = 0;
    ConsoleReportWatcher old =
        SetConsoleReportWatcher([](int, const char*, const String&) { ++reports; });

    Ptr<Node> top = Make("top"), mid = Make("mid"), leaf = Make("leaf");
    mid->AttachTo(top.Get(), false);
    leaf->AttachTo(mid.Get(), false);
    // Asks whether the argument is neither the node itself nor one of its ancestors. It is false
    // for exactly the parent and child pairs that would close a loop.
    EXPECT_FALSE(top->IsNotAncestorOrSelf(top.Get()));
    EXPECT_FALSE(leaf->IsNotAncestorOrSelf(top.Get()));
    EXPECT_TRUE(top->IsNotAncestorOrSelf(leaf.Get()));

    // One attempt closes a loop through two levels, the other attaches a node to itself; each must
    // report once.
    top->AttachTo(leaf.Get(), true);
    mid->AttachTo(mid.Get(), false);
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(top->GetParent(), nullptr);
    EXPECT_EQ(mid->GetParent(), top.Get());
    EXPECT_EQ(leaf->GetParent(), mid.Get());
    EXPECT_EQ(ChildNames(*mid), std::vector<std::string>{"leaf"});
    top->GetWorldTransform();
    leaf->GetWorldTransform();

    SetConsoleReportWatcher(old);
    // The console is a local object, so the global pointer must not outlive it.
    ConsoleBase::SetGlobal(nullptr);
    leaf->Detach(false);
    mid->Detach(false);
}

TEST(NodeTest, AReleasedNodeWithChildrenLeavesNoLinkToItsSlot) {
    Ptr<Node> top = Make("top", {0, 0, 10});
    Ptr<Node> mid = Make("mid", {1, 0, 0}, AboutY(0.5f));
    Ptr<Node> leafA = Make("leafA", {0, 1, 0}), leafB = Make("leafB", {0, 0, 1});
    Ptr<Node> sibling = Make("sibling");
    sibling->AttachTo(top.Get(), false);
    // Attached last, mid heads the list. Its release must therefore update both top's first child
    // and the back link of sibling.
    mid->AttachTo(top.Get(), false);
    leafA->AttachTo(mid.Get(), false);
    leafB->AttachTo(mid.Get(), false);
    Transform worldB = leafB->GetWorldTransform();

    mid.Clear(); // the last holder: the node goes while still linked

    EXPECT_EQ(ChildNames(*top), std::vector<std::string>{"sibling"});
    for (Node* leaf : {leafA.Get(), leafB.Get()}) {
        EXPECT_EQ(leaf->GetParent(), nullptr);
        EXPECT_EQ(leaf->GetPrevSibling(), nullptr);
        EXPECT_EQ(leaf->GetNextSibling(), nullptr);
    }
    // Losing the parent keeps the world position, about (1.48, 0, 10.88), rather than falling back
    // to the local (0, 0, 1).
    ExpectNear(leafB->GetWorldTransform().mTrans, worldB.mTrans);
    ExpectNear(leafB->GetWorldTransform().mRot, worldB.mRot);
    // Walks over the remaining trees touch only live nodes (ASan watches).
    top->InvalidateWorldTransform();
    EXPECT_EQ(top->FindByName("mid"), nullptr);
    sibling->Detach(false);
}

// Counts live instances to show when object data is destroyed. A copy would be subtracted without
// having been added, so instances must not be copied.
struct Tracked {
    static int sAlive;
    Tracked() { ++sAlive; }
    ~Tracked() { --sAlive; }
    int mTag = 0;
};
int Tracked::sAlive = 0;

} // namespace

// A specialization cannot be declared inside the unnamed namespace when its template lives
// outside, so that namespace is closed here and reopened below.
template <> struct MetaTypeName<Tracked> : MetaNamed<"struct NodeTestTracked"> {};

namespace {

TEST(NodeTest, TheLastHolderDestroysTheNodeWithItsObjectData) {
    Ptr<Node> node = Node::Create();
    node->GetObjData<Tracked>("", true);
    // The node takes ownership of the raw pointer, as the count falling to zero at the end shows.
    node->AddObjData(new Tracked, String("second"));
    EXPECT_EQ(Tracked::sAlive, 2);
    Ptr<Node> other = node;
    EXPECT_EQ(node->GetRefCount(), 2);
    node.Clear();
    EXPECT_EQ(Tracked::sAlive, 2);
    other = nullptr;
    EXPECT_EQ(Tracked::sAlive, 0);
}

TEST(NodeTest, LookAtTurnsTheLocalRotationTowardAWorldPosition) {
    Ptr<Node> parent = Make("parent", {0, 0, 0}, AboutY(float(M_PI) / 2));
    Ptr<Node> node = Make("node", {0, 0, 0}, AboutY(1.0f));
    node->AttachTo(parent.Get(), false);
    // The parent faces +X; a target on world +X lies straight ahead.
    node->LookAt({5, 0, 0});
    // The parent's quarter turn already maps local +Z to world +X, so no local rotation remains.
    ExpectNear(node->mLocal.mRot, Quaternion());
    ExpectNear(node->GetWorldTransform().mRot * Vector3(0, 0, 1), {1, 0, 0});
    // A target at the node's own position gives the identity.
    node->SetLocalRotation(AboutY(1.0f));
    node->LookAt({0, 0, 0});
    ExpectNear(node->mLocal.mRot, Quaternion());
    node->Detach(false);

    Ptr<Node> root = Make("root", {1, 1, 1});
    root->LookAt({1, 1, -4});
    // The target lies directly behind, a half turn. Many axes give that same direction, so the
    // check compares the facing vector rather than the quaternion.
    ExpectNear(root->GetWorldTransform().mRot * Vector3(0, 0, 1), {0, 0, -1});
    ExpectNear(root->mLocal.mTrans, {1, 1, 1});
}

TEST(NodeTest, InsertIntermediateChildMovesEveryChildBelowTheNewOne) {
    Ptr<Node> parent = Make("parent", {0, 3, 0});
    Ptr<Node> a = Make("a", {1, 0, 0}), b = Make("b");
    Ptr<Node> middle = Make("middle", {0, 0, 2});
    a->AttachTo(parent.Get(), false);
    b->AttachTo(parent.Get(), false);
    parent->InsertIntermediateChild(middle.Get());
    EXPECT_EQ(ChildNames(*parent), std::vector<std::string>{"middle"});
    EXPECT_EQ(a->GetParent(), middle.Get());
    EXPECT_EQ(b->GetParent(), middle.Get());
    // The children keep their local transforms, so the new node's offset is added: (1, 0, 0) + (0,
    // 0, 2) + (0, 3, 0). Keeping the world position would have left z at 0.
    ExpectNear(a->GetWorldTransform().mTrans, {1, 3, 2});
    a->Detach(false);
    b->Detach(false);
    middle->Detach(false);
}

TEST(NodeTest, ThePoolGrowsPastItsBlocksAndNeverHandsOutNull) {
    ConsoleBase console;
    ConsoleBase::SetGlobal(&console);
    // The pool is shared with the other tests, so the starting figures are measured instead of
    // assumed.
    Node::Pool& pool = Node::Pool::GetPool();
    int slots = pool.GetTotalBytes() / int(sizeof(Node));
    int free = slots - pool.GetUsedBytes() / int(sizeof(Node));
    int blocks = pool.GetBlockCount();
    EXPECT_GE(slots, 4096);

    std::vector<Ptr<Node>> nodes;
    nodes.reserve(size_t(free) + 1);
    // Runs one time more than there are free slots. With 4096 slots and 10 in use, 4086 nodes fit
    // and the 4087th forces a new block.
    for (int i = 0; i <= free; ++i) {
        nodes.push_back(Node::Create());
        ASSERT_TRUE(nodes.back());
    }
    EXPECT_EQ(pool.GetBlockCount(), blocks + 1);
    EXPECT_EQ(console.GetLevel(), 2); // the pools' growth report
    // Every node is usable, the ones from the new block too.
    nodes.back()->AttachTo(nodes.front().Get(), false);
    EXPECT_EQ(nodes.front()->FindByName(""), nodes.front().Get());
    nodes.back()->Detach(false);
    nodes.clear();
    // slots - free is the number in use at the start, so every node made here must have gone back.
    EXPECT_EQ(pool.GetUsedBytes(), (slots - free) * int(sizeof(Node)));
    ConsoleBase::SetGlobal(nullptr);
}

} // namespace
