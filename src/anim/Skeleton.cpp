#include "anim/Skeleton.h"

#include <cmath>

#include "app/Console.h"
#include "core/MathUtil.h"
#include "meta/MetaClassDescription_Typed.h"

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

// The rest transforms in skeleton space of every joint, parents composed
// before their children whatever the order of the entries.
class RestPose {
public:
    RestPose(const Skeleton& skeleton, const DCArray<int>& parents) : mSkeleton(skeleton), mParents(parents) {
        const int count = skeleton.mEntries.GetSize();
        mWorld.Resize(count);
        mDone.Resize(count);
        for (int i = 0; i < count; ++i) {
            mWorld.Push(Transform());
            mDone.Push(false);
        }
    }

    // Collects the joints up to the first composed ancestor (or the root) and
    // composes them back down, without recursion: a file may chain any number
    // of joints.
    const Transform& World(int index) {
        mChain.Clear();
        for (int j = index; j >= 0 && !mDone[j]; j = mParents[j]) mChain.Push(j);
        for (int k = mChain.GetSize() - 1; k >= 0; --k) {
            const int j = mChain[k];
            const Skeleton::Entry& entry = mSkeleton.mEntries[j];
            Transform local(entry.mLocalQuat, entry.mLocalPos);
            mWorld[j] = mParents[j] < 0 ? local : mWorld[mParents[j]] * local;
            mDone[j] = true;
        }
        return mWorld[index];
    }

    // The world transform of the joint's parent; the identity of the root.
    Transform ParentWorld(int index) { return mParents[index] < 0 ? Transform() : World(mParents[index]); }

private:
    const Skeleton& mSkeleton;
    const DCArray<int>& mParents;
    DCArray<Transform> mWorld;
    DCArray<bool> mDone;
    DCArray<int> mChain;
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
    const DCArray<int> parents = TreeParents(*this);
    RestPose pose(*this, parents);
    for (int i = 0; i < mEntries.GetSize(); ++i) {
        Entry& entry = mEntries[i];
        const Transform& world = pose.World(i);
        entry.mRestXform = world;

        const float length = entry.mLocalPos.Length();
        entry.mBoneLength = length;
        entry.mRestOffset = entry.mLocalPos;
        if (length >= kTiny) entry.mRestOffset *= entry.mBoneLength / length;

        // The bone's direction in its parent's frame, and the same direction
        // as an animation made for the scaled proportions would give it.
        const Transform parent = pose.ParentWorld(i);
        Vector3 a = parent.mRot.Conjugate() * (world.mTrans - parent.mTrans);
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
    r.Resource("skl", "Skeleton File");
    r.Member<&Skeleton::mEntries>("mEntries");
    return r.Done();
}
