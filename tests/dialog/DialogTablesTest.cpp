// Ids, look-ups, removal, the orphan purge and copying.
#include "DialogFixture.h"

namespace {

// Exercises the id tables and id lists of a DialogResource: how ids are given out, how elements
// are found, moved and removed, and what a save and a copy do to a tree. Elements sit in tables
// under integer ids, while lists such as mDialogs and mSoloItems hold ids alone, so a test that
// calls AddResDialog or AddResItem pushes the returned id itself where the list matters. The
// fixture is taken over unchanged.
class DialogTables : public DialogFixture {};

TEST_F(DialogTables, IdsAndLookups) {
    DialogResource r;
    EXPECT_EQ(r.NextBranchID(), 1);
    // Asking reserves nothing: the same id comes back until a branch is inserted under it.
    EXPECT_EQ(r.NextBranchID(), 1);
    r.InsertResBranch(1, new DialogBranch(&r));
    EXPECT_EQ(r.NextBranchID(), 2);

    // Wrapping at the top to the first free id.
    r.miNextItemID = 0x7FFFFFFF;
    // The counter stands at the largest int, which is taken, and so is 1; the search goes on from
    // the bottom and ends at 2.
    r.InsertResItem(0x7FFFFFFF, new DialogItem(&r));
    r.InsertResItem(1, new DialogItem(&r));
    EXPECT_EQ(r.NextItemID(), 2);

    DialogResource items;
    for (int i = 0; i < 5; ++i) items.AddResItem(String("i"));
    // Ids 1 to 5 are in use; the hole left at 3 is not filled, so 6 comes next.
    items.RemoveResItem(3);
    EXPECT_EQ(items.NextItemID(), 6);

    DialogResource loaded;
    // A counter behind its table, at 5 while ids 1 to 10 are taken: the search steps past them and
    // stores the 11 it finds.
    loaded.miNextBranchID = 5;
    for (int i = 1; i <= 10; ++i) loaded.InsertResBranch(i, new DialogBranch(&loaded));
    EXPECT_EQ(loaded.NextBranchID(), 11);
    EXPECT_EQ(loaded.miNextBranchID, 11);

    DialogResource d;
    Tree(d, "Greeting");
    DialogDialog* other = nullptr;
    d.mDialogs.Push(d.AddResDialog(&other));
    EXPECT_EQ(d.FindDialog(String("gREETING")), d.GetDialog(0));
    // With true the first dialog has nowhere to go and the call fails; with false it moves from
    // index 0 to 1.
    EXPECT_FALSE(d.MoveDialog(d.GetDialog(0), true));
    EXPECT_TRUE(d.MoveDialog(d.GetResDialog(1), false));
    EXPECT_EQ(d.GetDialog(1), d.GetResDialog(1));
    // Removing an id the table lacks leaves the table alone but clears the list.
    d.mTexts.Push(42);
    d.RemoveResText(42);
    EXPECT_EQ(d.mTexts.GetSize(), 1);
    EXPECT_EQ(d.mResTexts.size(), 1u);
}

TEST_F(DialogTables, ANewDialogHasOneStartBranchAndAddsNameTheirChildren) {
    DialogResource r;
    DialogDialog* dialog = nullptr;
    r.AddResDialog(&dialog);
    ASSERT_EQ(dialog->mBranches.GetSize(), 1);
    EXPECT_EQ(Str(dialog->GetBranch(0)->mName), "START");
    EXPECT_EQ(dialog->GetStartBranch(), dialog->GetBranch(0));

    dialog->AddBranch()->mName = "BRANCH 1";
    dialog->AddBranch()->mName = "branch 3";
    // Letter case is ignored, so "BRANCH 1" takes the 1, and 2 is the lowest free number although
    // 3 is in use.
    EXPECT_EQ(Str(dialog->AddBranch()->mName), "branch 2");

    DialogBranch* branch = dialog->GetBranch(0);
    branch->AddItem()->mName = "Enter 1";
    // Each list names its own children: an "Enter 1" among the main items does not take that name
    // from the enter items.
    EXPECT_EQ(Str(branch->AddEnterItem()->mName), "Enter 1");
    EXPECT_EQ(Str(branch->AddItem()->mName), "item 1");
    EXPECT_EQ(Str(branch->AddExitItem()->mName), "Exit 1");
    // With no preference, new items play sequential_looping.
    EXPECT_EQ(branch->GetItemAt(branch->mItems, 0)->mPlaybackMode.mVal, DialogItem::eSequentialLooping);
}

TEST_F(DialogTables, RemovalTakesTheWholeSubtree) {
    DialogResource r;
    DialogDialog* dialog = nullptr;
    r.mDialogs.Push(r.AddResDialog(&dialog));
    for (int b = 0; b < 2; ++b) {
        DialogBranch* branch = b == 0 ? dialog->GetBranch(0) : dialog->AddBranch();
        for (int i = 0; i < 3; ++i) branch->AddItem()->AddExchange()->AddLine();
    }
    // The id is listed twice; both entries have to go, or one would be left naming a dialog that
    // no longer exists.
    r.mDialogs.Push(r.mDialogs[0]);
    r.RemoveResDialog(r.mDialogs[0]);
    EXPECT_EQ(Elements(r), 0u);
    EXPECT_EQ(r.mDialogs.GetSize(), 0);

    DialogItem* solo = nullptr;
    const int id = r.AddResItem(String("solo"), &solo);
    solo->AddExchange()->AddLine();
    r.mSoloItems.Push(id);
    r.mSoloItems.Push(id);
    r.RemoveResItem(id);
    EXPECT_EQ(Elements(r), 0u);
    EXPECT_EQ(r.mSoloItems.GetSize(), 0);
}

TEST_F(DialogTables, AnUnlistedBranchIsPurgedAtTheNextSaveWithItsSubtree) {
    DialogResource r;
    r.SetObjectName(String("purge.dlg"));
    Tree(r);
    auto* orphan = new DialogBranch(&r, String("lost"));
    // The branch is in the table but in no dialog's mBranches, which makes it an orphan.
    r.InsertResBranch(r.NextBranchID(), orphan);
    orphan->AddItem()->AddExchange()->AddLine();
    const size_t before = Elements(r);
    Reports().clear();
    Write(r, "Dialogs/purge.dlg");
    EXPECT_EQ(Elements(r), before - 4);
    EXPECT_EQ(Reports().size(), 1u);  // the branch; its subtree went with it
    EXPECT_TRUE(Reported("purge.dlg: removing orphaned branch \"lost\""));
}

TEST_F(DialogTables, ACopiedDialogBringsItsWholeTreeUnderNewIds) {
    DialogResource source;
    DialogDialog* original = Tree(source);
    // Non-zero UIDs on the source, so that the zeros in the copy prove they are not carried over.
    original->mUID = 5u;
    original->GetBranch(0)->mUID = 6u;
    DialogResource target;
    Tree(target, "mine");
    const size_t before = Elements(target);
    DialogDialog* copy = nullptr;
    target.mDialogs.Push(target.AddResDialogCopy(original, &copy));
    EXPECT_EQ(Str(copy->mName), "talk");
    // The dialog, its branch, two items, an exchange and a line.
    EXPECT_EQ(Elements(target), before + 6);
    DialogBranch* branch = copy->GetBranch(0);
    ASSERT_NE(branch, nullptr);
    EXPECT_NE(branch, original->GetBranch(0));
    EXPECT_EQ(branch->mpResource, &target);
    EXPECT_EQ(uint32_t(copy->mUID), 0u);
    EXPECT_EQ(uint32_t(branch->mUID), 0u);
    EXPECT_FALSE(copy->HasUIDs());
    DialogLine* line = branch->GetItemAt(branch->mItems, 0)->GetExchange(0)->GetLine(0);
    ASSERT_NE(line, nullptr);
    // The language id stays 1: it names a record of the language database, not an element of the
    // resource.
    EXPECT_EQ(line->mLangResProxy.mLangID, 1);
    EXPECT_EQ(line->mpResource, &target);
}

}  // namespace
