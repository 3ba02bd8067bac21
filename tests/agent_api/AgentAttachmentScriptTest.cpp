// The hierarchy functions as scripts call them: attaching with and without the
// world placement kept, to named nodes (joints built by hand below an agent),
// children newest first, ancestors through joints, and cycles refused.
#include "AgentFunctionsFixture.h"

namespace {

class AgentAttachmentTest : public AgentFunctionsFixture {
protected:
    static Node* NodeOf(const char* agent) { return Find(agent)->GetNode().Get(); }
    static Vector3 World(const char* agent) { return Find(agent)->GetWorldPosition(); }
    // show() of each of `expressions`, joined by blanks.
    std::string Shows(const std::string& expressions) {
        EXPECT_EQ(Run("r = ''  for _, v in ipairs({" + expressions + "}) do r = r .. ' ' .. v end"), "");
        return Text("r");
    }
};

TEST_F(AgentAttachmentTest, AttachAndDetachKeepTheWorldPlacementOrTheLocalOne) {
    OpenScene("room.scene", {{"a", Vector3(1, 0, 0)}, {"b", Vector3(10, 0, 0)}, {"lone", Vector3(3, 4, 5)}});
    ASSERT_EQ(Run("AgentAttach('a', 'b')"), "");
    EXPECT_EQ(NodeOf("a")->GetParent(), NodeOf("b"));
    EXPECT_TRUE(Near(World("a"), Vector3(1, 0, 0)));
    EXPECT_TRUE(Near(NodeOf("a")->mLocal.mTrans, Vector3(-9, 0, 0)));
    ASSERT_EQ(Run("AgentDetach('a', false)"), "");
    EXPECT_EQ(NodeOf("a")->GetParent(), nullptr);
    EXPECT_TRUE(Near(World("a"), Vector3(-9, 0, 0)));

    ASSERT_EQ(Run("AgentAttach('a', 'b', false)"), "");
    EXPECT_TRUE(Near(World("a"), Vector3(1, 0, 0)));
    ASSERT_EQ(Run("AgentDetach('a')"), "");
    EXPECT_TRUE(Near(World("a"), Vector3(1, 0, 0)));
    EXPECT_TRUE(Near(NodeOf("a")->mLocal.mTrans, Vector3(1, 0, 0)));

    // Given, nil is false, as false is: the local placement is kept, and the agent jumps.
    ASSERT_EQ(Run("AgentAttach('a', 'b', nil)"), "");
    EXPECT_TRUE(Near(NodeOf("a")->mLocal.mTrans, Vector3(1, 0, 0)));
    EXPECT_TRUE(Near(World("a"), Vector3(11, 0, 0)));
    ASSERT_EQ(Run("AgentDetach('a', nil)"), "");
    EXPECT_TRUE(Near(World("a"), Vector3(1, 0, 0)));

    // No parent, no agent: nothing changes; only the names of no agent are reported.
    ASSERT_EQ(Run("AgentDetach('lone', false)  AgentDetach('nobody')  AgentAttach('a', 'nobody')"), "");
    EXPECT_TRUE(Near(World("lone"), Vector3(3, 4, 5)));
    EXPECT_EQ(NodeOf("a")->GetParent(), nullptr);
    EXPECT_EQ(Errors(), 2u);
}

TEST_F(AgentAttachmentTest, ChildrenComeNewestFirstWithGapsForNodesWithoutAgent) {
    OpenScene("room.scene", {{"b", Vector3()}, {"c", Vector3()}, {"d", Vector3()}, {"e", Vector3()},
                             {"s", Vector3()}});
    ASSERT_EQ(Run("AgentAttach('c', 'b')"), "");
    MakeNode("bare", nullptr, NodeOf("b"));
    ASSERT_EQ(Run("AgentAttach('d', 'b')"), "");
    ASSERT_EQ(Run("kids = AgentGetChildren('b')  n = 0  for k, v in pairs(kids) do n = n + 1 end"), "");
    EXPECT_EQ(Number("n"), 2);
    EXPECT_EQ(Shows("show(kids[1]), show(kids[2]), show(kids[3]), show(AgentGetChild('b'))"),
              " agent:d nil agent:c agent:d");

    // A bare node as the only child: a child, but no child agent.
    MakeNode("bare", nullptr, NodeOf("e"));
    EXPECT_EQ(Shows("show(AgentHasChild('e')), show(AgentGetChild('e')), show(AgentGetChildren('e')),"
                    "show(AgentHasChild('c')), show(AgentGetChildren('c'))"),
              " true nil nil false nil");

    // A skeleton root first: the agent is its own first child.
    MakeNode("Skeleton Instance", Find("s"), NodeOf("s"));
    EXPECT_EQ(Shows("show(AgentGetChild('s')), show(AgentGetChildren('s')[1])"), " agent:s agent:s");

    // Unresolved agents: nil, for the flags too; each name of no agent, and nil, is reported.
    EXPECT_EQ(Shows("show(AgentHasChild('nobody')), show(AgentGetChild(nil)), show(AgentGetChildren('nobody')),"
                    "show(AgentGetParent('nobody')), show(AgentIsAncestor('c', 'nobody'))"),
              " nil nil nil nil nil");
    EXPECT_EQ(Errors(), 5u);
}

TEST_F(AgentAttachmentTest, NamedNodesAncestorsThroughJointsAndParents) {
    OpenScene("room.scene", {{"a", Vector3(0, 1, 0)}, {"b", Vector3(5, 0, 0)}, {"c", Vector3()},
                             {"rider", Vector3(0, 0, 2)}, {"orphan", Vector3()}});
    Node* skeleton = MakeNode("Skeleton Instance", Find("b"), NodeOf("b"));
    Node* hand = MakeNode("Hand", Find("b"), skeleton);
    hand->SetLocalPosition(Vector3(0, 3, 0));

    // Names compare exactly: a name of no joint or node attaches nothing and is said.
    ASSERT_EQ(Run("AgentAttachToNode('a', 'b', 'hand')"), "");
    EXPECT_EQ(NodeOf("a")->GetParent(), nullptr);
    ASSERT_EQ(Errors(), 1u);
    EXPECT_EQ(On("ScriptError")[0].text,
              "test:1: AgentAttachToNode: the agent \"b\" has no joint or node named \"hand\"; nothing is attached");
    // The local placement is kept.
    ASSERT_EQ(Run("AgentAttachToNode('a', 'b', 'Hand')"), "");
    EXPECT_EQ(NodeOf("a")->GetParent(), hand);
    EXPECT_TRUE(Near(World("a"), Vector3(5, 4, 0)));
    // The target's own name is its own node.
    ASSERT_EQ(Run("AgentAttachToNode('rider', 'a', 'a')"), "");
    EXPECT_EQ(NodeOf("rider")->GetParent(), NodeOf("a"));
    EXPECT_TRUE(Near(World("rider"), Vector3(5, 4, 2)));
    ASSERT_EQ(Run("AgentAttach('b', 'c')"), "");

    EXPECT_EQ(Shows("show(AgentIsAncestor('a', 'b')), show(AgentGetParent('a')), show(AgentIsAncestor('rider', 'c')),"
                    "show(AgentIsAncestor('c', 'rider')), show(AgentIsAncestor('a', 'a')), show(AgentGetParent('c'))"),
              " true agent:b true false false nil");

    // A node without agent stops the climb and is no parent.
    Node* bare = MakeNode("bare", nullptr, NodeOf("c"));
    ASSERT_EQ(Run("AgentAttachToNode('orphan', 'c', 'bare')"), "");
    EXPECT_EQ(NodeOf("orphan")->GetParent(), bare);
    EXPECT_EQ(Shows("show(AgentGetParent('orphan')), show(AgentIsAncestor('orphan', 'c'))"), " nil false");
    EXPECT_EQ(Errors(), 1u) << "only the misspelt name is said";
}

TEST_F(AgentAttachmentTest, CyclesAreRefusedWithAReportAndChangeNothing) {
    OpenScene("room.scene", {{"a", Vector3()}, {"b", Vector3()}, {"t", Vector3()}, {"p", Vector3()}});
    Node* hand = MakeNode("Hand", Find("b"), NodeOf("b"));
    ASSERT_EQ(Run("AgentAttach('a', 'b')"), "");
    // b's children: a, then its hand; a's children: t, then p.
    ASSERT_EQ(Run("AgentAttach('p', 'a')  AgentAttach('t', 'a')"), "");
    struct Case {
        const char* call;
        Node* node;
        Node* parent; // the node's parent, unchanged
    };
    const Case cases[] = {
        {"AgentAttach('a', 'a')", NodeOf("a"), NodeOf("b")},
        {"AgentAttach('b', 'p')", NodeOf("b"), nullptr},
        {"AgentAttachToNode('b', 'b', 'Hand')", NodeOf("b"), nullptr},
        // The name search walks on from a to its later sibling, b's own hand,
        // and from t to its later sibling p.
        {"AgentAttachToNode('b', 'a', 'Hand')", NodeOf("b"), nullptr},
        {"AgentAttachToNode('p', 't', 'p')", NodeOf("p"), NodeOf("a")},
    };
    for (const Case& c : cases) {
        Reports().clear();
        ASSERT_EQ(Run(c.call), "") << c.call;
        EXPECT_EQ(c.node->GetParent(), c.parent) << c.call;
        const std::vector<Report> errors = On("ScriptError");
        ASSERT_EQ(errors.size(), 1u) << c.call;
        EXPECT_EQ(errors[0].text.rfind("test:1: Agent", 0), 0u) << errors[0].text;
    }
    EXPECT_EQ(NodeOf("b")->GetFirstChild(), NodeOf("a"));
    EXPECT_EQ(NodeOf("a")->GetNextSibling(), hand);
}

} // namespace
