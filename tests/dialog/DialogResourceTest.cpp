// The dialog file: its form, the round trip, and crafted files that load or
// fail cleanly.
#include <algorithm>
#include <cstring>
#include <set>

#include "DialogFixture.h"

namespace {

class DialogResourceFile : public DialogFixture {};

// The plain class list and body of a written file.
std::string Plain(const std::vector<uint8_t>& bytes) { return SectionOf(std::string(bytes.begin(), bytes.end())); }

TEST_F(DialogResourceFile, AnEmptyResourceIsItsMembersAndSixZeroCounts) {
    DialogResource empty;
    empty.miNextItemID = 7;
    const Bytes bytes = Write(empty, "Dialogs/empty.dlg");
    const Bytes members = Craft(empty, [](MetaStream&) {});
    ASSERT_EQ(bytes.size(), members.size() + 24);
    const std::string body = Plain(bytes);
    ASSERT_GE(body.size(), 24u);
    EXPECT_EQ(body.substr(body.size() - 24), std::string(24, '\0'));

    auto back = Read(bytes, "Dialogs/empty.dlg");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->miNextItemID, 7);
    EXPECT_EQ(Elements(*back), 0u);
    // The stream's file name, not whatever the resource was named before.
    EXPECT_EQ(Str(back->GetObjectName()), "empty.dlg");
}

TEST_F(DialogResourceFile, ATreeOfEveryKindIsStableFromTheSecondWrite) {
    DialogResource r;
    DialogDialog* first = Tree(r, "first");
    first->mUID = 0x11223344u;
    // Listed before the dialog of the lower id: the list keeps its order, the
    // bodies follow the ids.
    DialogDialog* second = nullptr;
    const int secondId = r.AddResDialog(&second);
    second->mName = "second";
    r.mDialogs = DArray<int>();
    r.mDialogs.Push(secondId);
    r.mDialogs.Push(1);
    DialogLine* line = r.GetResLine(1);
    line->mRule.mConditions.GetItem(String("door open"), true);
    ASSERT_FALSE(line->mRule.IsEmpty());

    const Bytes once = Write(r);
    EXPECT_TRUE(line->mRule.IsEmpty());
    // The UID as four bytes.
    EXPECT_NE(Plain(once).find(std::string("\x44\x33\x22\x11")), std::string::npos);
    auto back = Read(once);
    ASSERT_TRUE(back);
    const Bytes twice = Write(*back);
    auto again = Read(twice);
    ASSERT_TRUE(again);
    EXPECT_EQ(Plain(Write(*again)), Plain(twice));
    EXPECT_EQ(Plain(twice), Plain(once));

    EXPECT_EQ(Elements(*again), Elements(r));
    ASSERT_EQ(again->mDialogs.GetSize(), 2);
    EXPECT_EQ(again->mDialogs[0], secondId);
    EXPECT_EQ(Str(again->GetDialog(1)->mName), "first");
    EXPECT_EQ(uint32_t(again->GetDialog(1)->mUID), 0x11223344u);
    EXPECT_TRUE(again->GetResLine(1)->mRule.IsEmpty());
    // Parents are linked, the branch's children to the dialog's UID.
    EXPECT_EQ(again->GetDialog(1)->GetBranch(0)->mParentUID, 0x11223344u);
    EXPECT_EQ(again->GetDialog(1)->GetBranch(0)->GetParent(), again->GetDialog(1));
}

// The operations leave mUID 0. AssignUIDs gives every element without one of
// its own (0, or one an element before it holds) a new one above all held,
// keeps the rest, links the parents again, and the ids come back from the file.
TEST_F(DialogResourceFile, AssignUIDsGivesEveryElementItsOwnAndLinksTheParents) {
    DialogResource r;
    DialogDialog* dialog = Tree(r);
    DialogBranch* start = dialog->GetBranch(0);
    DialogItem* item = start->GetItemAt(start->mItems, 0);
    DialogItem* enter = start->GetItemAt(start->mEnterItems, 0);
    item->mUID = 500u;
    enter->mUID = 500u;
    EXPECT_EQ(r.CountElementsWithoutOwnUID(), 7);
    EXPECT_EQ(r.AssignUIDs(), 7);
    EXPECT_EQ(r.AssignUIDs(), 0);
    EXPECT_EQ(uint32_t(item->mUID), 500u) << "the first holder keeps its id";
    std::set<uint32_t> uids;
    auto add = [&](auto& table) {
        for (auto& [id, element] : table) {
            if (static_cast<DialogBase*>(element.Get()) != item) EXPECT_GT(uint32_t(element->mUID), 500u);
            uids.insert(uint32_t(element->mUID));
        }
    };
    add(r.mResDialogs), add(r.mResBranches), add(r.mResItems), add(r.mResExchanges), add(r.mResLines),
        add(r.mResTexts);
    EXPECT_EQ(uids.size(), Elements(r));
    DialogExchange* exchange = item->GetExchange(0);
    EXPECT_EQ(exchange->GetLine(0)->GetParent(), exchange);
    EXPECT_EQ(exchange->GetParent(), item);
    EXPECT_EQ(enter->GetParent(), start);
    EXPECT_EQ(start->GetParent(), dialog);

    auto back = Read(Write(r));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->CountElementsWithoutOwnUID(), 0);
    DialogBranch* readStart = back->GetDialog(0)->GetBranch(0);
    EXPECT_EQ(readStart->GetItemAt(readStart->mEnterItems, 0)->GetParent(), readStart);
}

TEST_F(DialogResourceFile, ALegacyBranchFoldsItsEnterAndExitItemsIntoTheLists) {
    DialogResource r;
    DialogDialog* dialog = Tree(r);
    DialogBranch* branch = dialog->GetBranch(0);
    const int enter = branch->mEnterItems[0];
    branch->mEnterItems = DArray<int>();
    branch->mEnterItemID = enter;
    branch->mExitItemID = branch->mItems[0];
    // Written by the generic serialiser, as an older writer did.
    auto back = Read(Write(r));
    ASSERT_TRUE(back);
    DialogBranch* read = back->GetDialog(0)->GetBranch(0);
    EXPECT_EQ(read->mEnterItemID, 0);
    EXPECT_EQ(read->mExitItemID, 0);
    ASSERT_EQ(read->mEnterItems.GetSize(), 1);
    EXPECT_EQ(read->mEnterItems[0], enter);
    ASSERT_EQ(read->mExitItems.GetSize(), 1);
    EXPECT_EQ(read->mExitItems[0], read->mItems[0]);
}

// Counts are no longer taken on trust, a second element under one id no longer
// replaces (and leaks) the first, and a child listed by many parents is linked
// once.
TEST_F(DialogResourceFile, CraftedFilesLoadOrFailCleanly) {
    DialogResource header;
    header.mDialogs.Push(1);
    auto counts = [](MetaStream& s, std::initializer_list<int32_t> values) {
        for (int32_t v : values) s.WriteU32(uint32_t(v));
    };
    EXPECT_FALSE(Read(Craft(header, [&](MetaStream& s) { counts(s, {0, -1, 0, 0, 0, 0}); })));
    EXPECT_TRUE(Reported("negative count"));
    EXPECT_FALSE(Read(Craft(header, [&](MetaStream& s) { counts(s, {0x7FFFFFFF, 0, 0, 0, 0, 0}); })));
    EXPECT_FALSE(Read(Craft(header, [&](MetaStream& s) {
        counts(s, {1, 0, 0, 0, 0, 0});
        s.WriteU32(1);
    })));

    Reports().clear();
    auto duplicate = Read(Craft(header, [&](MetaStream& s) {
        counts(s, {2, 0, 0, 0, 0, 0});
        s.WriteU32(1);
        s.WriteU32(1);
        DialogDialog a, b;
        a.mName = "kept";
        b.mName = "dropped";
        Body(s, a);
        Body(s, b);
    }));
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(Str(duplicate->GetResDialog(1)->mName), "kept");
    EXPECT_TRUE(Reported("a second dialog under id 1 is dropped"));

    // One dialog of 1,000 branches that all list item 1.
    Reports().clear();
    constexpr int kBranches = 1000;
    auto shared = Read(Craft(header, [&](MetaStream& s) {
        counts(s, {1, kBranches, 1, 0, 0, 0});
        s.WriteU32(1);
        DialogDialog dialog;
        dialog.mUID = 9u;
        for (int i = 1; i <= kBranches; ++i) dialog.mBranches.Push(i);
        Body(s, dialog);
        for (int i = 1; i <= kBranches; ++i) s.WriteU32(uint32_t(i));
        DialogBranch branch;
        branch.mUID = 10u;
        branch.mItems.Push(1);
        for (int i = 1; i <= kBranches; ++i) Body(s, branch);
        s.WriteU32(1);
        DialogItem item;
        Body(s, item);
    }), "crafted.dlg");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->mResBranches.size(), size_t(kBranches));
    EXPECT_EQ(uint32_t(shared->GetResItem(1)->mParentUID), 10u);
    const auto many = std::count_if(Reports().begin(), Reports().end(), [](const std::string& r) {
        return r == "Error in RemoveResItem: resource crafted.dlg references item w/ id: 1 in multiple places";
    });
    EXPECT_EQ(many, kBranches - 1);
}

}  // namespace
