#include "anim/Skeleton.h"

#include <cmath>

#include "core/Console.h"
#include "core/MathUtil.h"
#include "meta/MetaClassDescription_Typed.h"
#include "scene/Node.h"
#include "script/ScriptConversions.h"

namespace {

constexpr float kTiny = 1e-20f;

// The parent each joint is hung under while its rest pose is composed: the
// stored index when it names another entry and no cycle runs back through the
// joint, else -1. Checked in array order, so of a cycle the first joint listed
// becomes the root. Files and scripts can store any index; composing with
// them as they stand would index past the array or never end.
DCArray<int> TreeParents(const Skeleton& skeleton) {
    const int count = skeleton.mEntries.GetSize();
    DCArray<int> parents;
    parents.Resize(count);
    for (int i = 0; i < count; ++i) parents.Push(skeleton.ParentOf(i));
    for (int i = 0; i < count; ++i) {
        const Skeleton::Entry& entry = skeleton.mEntries[i];
        if (entry.mParentIndex >= 0 && parents[i] < 0) {
            ConsoleReportf(0, nullptr, "Skeleton joint \"%s\": parent index %d names no joint", entry.mJointName.c_str(),
                           int(entry.mParentIndex));
            continue;
        }
        // A walk of more steps than there are joints is caught in a cycle of
        // joints listed later; that cycle is broken when its first joint comes.
        int step = 0;
        for (int p = parents[i]; p >= 0 && step <= count; p = parents[p], ++step) {
            if (p != i) continue;
            ConsoleReportf(0, nullptr, "Skeleton joint \"%s\": its parents lead back to it", entry.mJointName.c_str());
            parents[i] = -1;
            break;
        }
    }
    return parents;
}

// Every joint after its parent, whatever the order of the entries, found
// without recursion: a file may chain any number of joints.
DCArray<int> ParentsFirst(const DCArray<int>& parents) {
    const int count = parents.GetSize();
    DCArray<int> order;
    DCArray<bool> placed;
    DCArray<int> chain;
    order.Resize(count);
    placed.Resize(count);
    for (int i = 0; i < count; ++i) placed.Push(false);
    for (int i = 0; i < count; ++i) {
        chain.Clear();
        for (int j = i; j >= 0 && !placed[j]; j = parents[j]) chain.Push(j);
        for (int k = chain.GetSize() - 1; k >= 0; --k) {
            order.Push(chain[k]);
            placed[chain[k]] = true;
        }
    }
    return order;
}

// The joints as nodes, the same tree a skeleton instance hangs under an
// agent: a root, "Skeleton Instance" below it, and one node per entry under
// its parent's node or under "Skeleton Instance". It belongs to no agent and
// is taken apart again when it goes.
class RestTree {
public:
    RestTree(const Skeleton& skeleton, const DCArray<int>& parents)
        : mOrder(ParentsFirst(parents)), mRoot(Node::Create()), mInstance(Node::Create()) {
        mInstance->mName = "Skeleton Instance";
        mInstance->AttachTo(mRoot.Get(), false);
        const int count = skeleton.mEntries.GetSize();
        mNodes.Resize(count);
        for (const Skeleton::Entry& entry : skeleton.mEntries) {
            Ptr<Node> node = Node::Create();
            node->mName = entry.mJointName;
            node->SetLocalPosition(entry.mLocalPos);
            node->SetLocalRotation(entry.mLocalQuat);
            mNodes.Push(node);
        }
        for (int i = 0; i < count; ++i)
            mNodes[i]->AttachTo(parents[i] < 0 ? mInstance.Get() : mNodes[parents[i]].Get(), false);
        // Parents before children: each world transform composes one step.
        for (int i : mOrder) mNodes[i]->GetWorldTransform();
    }

    ~RestTree() {
        // Children before parents, so no node goes while it has children to move.
        for (int k = mOrder.GetSize() - 1; k >= 0; --k) mNodes[mOrder[k]]->Detach(false);
        mInstance->Detach(false);
    }

    Node& operator[](int index) { return *mNodes[index]; }

private:
    DCArray<int> mOrder;
    Ptr<Node> mRoot;
    Ptr<Node> mInstance;
    DCArray<Ptr<Node>> mNodes;
};

}  // namespace

int Skeleton::FindEntry(const String& name) const {
    for (int i = 0; i < mEntries.GetSize(); ++i)
        if (mEntries[i].mJointName == name) return i;
    return -1;
}

void Skeleton::AddEntry(const String& jointName, const String& parentName, const Vector3& localPos,
                        const Quaternion& localQuat) {
    Entry entry;
    entry.mJointName = jointName;
    entry.mParentName = parentName;
    entry.mParentIndex = FindEntry(parentName);
    entry.mLocalPos = localPos;
    entry.mLocalQuat = localQuat;
    mEntries.Push(entry);
}

int Skeleton::ParentOf(int index) const {
    const int parent = mEntries[index].mParentIndex;
    return parent >= 0 && parent < mEntries.GetSize() ? parent : -1;
}

void Skeleton::Prepare() {
    if (mEntries.GetSize() == 0) return;
    RestTree tree(*this, TreeParents(*this));
    for (int i = 0; i < mEntries.GetSize(); ++i) {
        Entry& entry = mEntries[i];
        Node& node = tree[i];
        const Transform& world = node.GetWorldTransform();
        entry.mRestXform = world;

        const float length = entry.mLocalPos.Length();
        entry.mBoneLength = length;
        entry.mRestOffset = entry.mLocalPos;
        if (length >= kTiny) entry.mRestOffset *= entry.mBoneLength / length;

        // The bone's direction in its parent's frame, and the same direction
        // as an animation made for the scaled proportions would give it.
        Vector3 a = world.mTrans;
        if (Node* parent = node.GetParent()) {
            const Transform& p = parent->GetWorldTransform();
            a = p.mRot.Conjugate() * (world.mTrans - p.mTrans);
        }
        a.Normalize();
        const Vector3& scale = entry.mAnimTranslationScale;
        Vector3 b(a.x / scale.x, a.y / scale.y, a.z / scale.z);
        b.Normalize();

        const float d = Dot(a, b);
        if (d < 1.0f) {
            Vector3 axis = Cross(b, a);
            axis.Normalize();
            // Rounding can take opposite directions' product just below -1.
            const float half = std::acos(ClampFloat(d, -1.0f, 1.0f)) * 0.5f;
            const float s = std::sin(half);
            Quaternion rotation(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
            rotation.Normalize();
            entry.mAnimScaleRotation = rotation;
        }
    }
}

void Skeleton::CollectResourceGroups(Set<String>& groups) const {
    for (const Entry& entry : mEntries)
        for (const auto& membership : entry.mResourceGroupMembership) groups.insert(membership.first);
}

MetaClassDescription* Skeleton::Entry::RegisterMetaMembers() {
    MetaRegistrar<Entry> r;
    r.Member<&Entry::mJointName>("mJointName");
    r.Member<&Entry::mParentName>("mParentName");
    r.Member<&Entry::mParentIndex>("mParentIndex");
    r.Member<&Entry::mBoneLength>("mBoneLength", MemberFlag_NotSerialized);
    r.Member<&Entry::mLocalPos>("mLocalPos");
    r.Member<&Entry::mLocalQuat>("mLocalQuat");
    r.Member<&Entry::mRestXform>("mRestXform");
    r.Member<&Entry::mGlobalTranslationScale>("mGlobalTranslationScale");
    r.Member<&Entry::mLocalTranslationScale>("mLocalTranslationScale");
    r.Member<&Entry::mAnimTranslationScale>("mAnimTranslationScale");
    r.Member<&Entry::mResourceGroupMembership>("mResourceGroupMembership");
    return r.Done();
}

MetaClassDescription* Skeleton::RegisterMetaMembers() {
    MetaRegistrar<Skeleton> r;
    ScriptManager::AddHandleKeyType<Skeleton>();  // a skeleton key takes a skeleton's script table
    r.Resource("skl", "Skeleton File");
    r.Member<&Skeleton::mEntries>("mEntries");
    return r.Done();
}
