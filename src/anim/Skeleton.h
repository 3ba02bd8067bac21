#pragma once
// A skeleton ("skl" files): the ordered joint list an agent's bones are made
// from. An entry's position in mEntries is its bone index everywhere (skeleton
// instances, mesh palettes; scripts show it plus one). Each joint keeps its
// rest pose relative to its parent, the translation scales that fit animations
// made for other proportions, and its weights in named resource groups.
//
// The file is the generic member-wise form of the reflected members; the
// derived rest data (mBoneLength, mRestOffset, mAnimScaleRotation, mRestXform)
// is recomputed by Prepare before the skeleton is used.
#include <cstdint>

#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Quaternion.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Transform.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"

class Skeleton {
public:
    class Entry {
    public:
        String mJointName;
        // As given when the parent was set; mParentIndex is what counts.
        String mParentName;
        // Negative: the joint hangs directly under the skeleton's root.
        int32_t mParentIndex = -1;
        float mBoneLength = 1.0f;
        Vector3 mRestOffset;
        Quaternion mAnimScaleRotation;
        Vector3 mLocalPos;
        // Stored as given, never normalised here.
        Quaternion mLocalQuat;
        // Skeleton space (relative to the skeleton's root node).
        Transform mRestXform;
        Vector3 mGlobalTranslationScale{1.0f, 1.0f, 1.0f};
        Vector3 mLocalTranslationScale{1.0f, 1.0f, 1.0f};
        Vector3 mAnimTranslationScale{1.0f, 1.0f, 1.0f};
        Map<String, float> mResourceGroupMembership;

        static MetaClassDescription* RegisterMetaMembers();
    };

    // The first entry of exactly that name (bytes, letter case counts); -1 when none.
    int FindEntry(const String& name) const;
    // Appends a joint whose parent is the first entry named `parentName` before
    // the append (so a joint never becomes its own parent here).
    void AddEntry(const String& jointName, const String& parentName, const Vector3& localPos,
                  const Quaternion& localQuat);
    // Recomputes every entry's rest transform in skeleton space and its derived
    // bone data. A parent index that names no other entry, or that closes a
    // cycle, is reported and the joint is treated as a root joint.
    void Prepare();
    // Adds the name of every group any entry belongs to.
    void CollectResourceGroups(Set<String>& groups) const;

    // The parent index of entry `index` that is safe to follow: its own index
    // when that names another entry, else -1 (a root joint).
    int ParentOf(int index) const;

    DCArray<Entry> mEntries;

    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<Skeleton> : MetaNamed<"class Skeleton"> {};
template <> struct MetaTypeName<Skeleton::Entry> : MetaNamed<"class Skeleton::Entry"> {};
