// Skeleton files read from arbitrary bytes, then prepared as attaching one to an
// agent prepares it: parent indices may name no joint, the joint itself or a
// cycle, and poses and scales may be any floats.
//
// The seeds in corpus/skeleton are files the serialiser wrote; run with
// SKELETON_WRITE_SEEDS=<folder> to write them again. One is made by hand:
// joints_past_the_data.skl, 43 bytes whose joint count (917,504) runs far past them,
// the joints' class missing from its class list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "anim/Skeleton.h"
#include "support/FuzzDataFolder.h"

namespace {

void WriteSeeds(const std::string& folder)
{
    // What SkeletonCreate writes.
    Skeleton skeleton;
    FuzzDataFolder::WriteSeed("empty.skl", skeleton, folder);

    skeleton.AddEntry(String("root"), String(), Vector3(0, 1, 0), Quaternion(0, 0, 0.38f, 0.92f));
    skeleton.AddEntry(String("arm"), String("root"), Vector3(1, 0, 0), Quaternion(0.3f, -0.2f, 0.1f, 0.9f));
    skeleton.AddEntry(String("hand"), String("arm"), Vector3(0, 0, 0.5f), Quaternion());
    skeleton.mEntries[1].mAnimTranslationScale = Vector3(2, 1, 1);
    skeleton.mEntries[2].mResourceGroupMembership.Insert(String("hands"), 1.0f);
    skeleton.mEntries[2].mResourceGroupMembership.Insert(String("arms"), 0.5f);
    FuzzDataFolder::WriteSeed("chain.skl", skeleton, folder);

    // A parent listed after its child.
    skeleton.mEntries[0].mParentIndex = 2;
    skeleton.mEntries[2].mParentIndex = -1;
    FuzzDataFolder::WriteSeed("later_parent.skl", skeleton, folder);

    // Parent indices no joint list should hold: past the end, and a cycle.
    skeleton.mEntries[0].mParentIndex = 99;
    FuzzDataFolder::WriteSeed("parent_99.skl", skeleton, folder);
    skeleton.mEntries[0].mParentIndex = 1;
    skeleton.mEntries[1].mParentIndex = 0;
    FuzzDataFolder::WriteSeed("cycle.skl", skeleton, folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::Start("SKELETON_WRITE_SEEDS", &WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Skeleton skeleton;
    if (FuzzDataFolder::ReadInput(data, size, skeleton)) {
        // Every joint read took bytes of the input: more joints than bytes were made up
        // from a count alone.
        if (size_t(skeleton.mEntries.GetSize()) > size)
            std::abort();
        skeleton.Prepare();
        skeleton.Prepare();
        Set<String> groups;
        skeleton.CollectResourceGroups(groups);
        if (skeleton.mEntries.GetSize() > 0)
            skeleton.FindEntry(skeleton.mEntries[skeleton.mEntries.GetSize() - 1].mJointName);
    }
    return 0;
}
