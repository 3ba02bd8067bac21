// Editing the element trees (pasting, removing, finding, moving), the display
// names of items and exchanges, and the text dumps.
#include <string>

#include "DialogFixture.h"

namespace {

// Lists are compared here as one joined string, so a single expectation covers names, order and
// count together.
class DialogEditing : public DialogFixture {
protected:
    // "BOB" says 1 and 3, "ANN" says 2; made the current database.
    void Lines() {
        // The database goes out under a file name and is then made current by that name, so the
        // texts the tests read come from "english.langdb", not from this local object.
        LanguageDatabase database;
        database.mLanguageResources[1] = Line(1, "BOB", "Hello there");
        database.mLanguageResources[2] = Line(2, "ANN", "Ask about the key {smile}");
        database.mLanguageResources[3] = Line(3, "BOB", "Fine words");
        WriteDatabase("english.langdb", database);
        SetLanguageDatabase(String("english.langdb"));
    }
    // Each name is followed by a comma, so an empty list gives "" and one item gives "item 1,".
    // Every id in the list must resolve, as the item is used without a null check.
    static std::string Names(DialogBranch& branch, const DArray<int>& list) {
        std::string out;
        for (int i = 0; i < list.GetSize(); ++i) out += Str(branch.GetItemAt(list, i)->mName) + ",";
        return out;
    }
    static std::string Names(DialogDialog& dialog) {
        std::string out;
        for (int i = 0; i < dialog.mBranches.GetSize(); ++i) out += Str(dialog.GetBranch(i)->mName) + ",";
        return out;
    }
};

TEST_F(DialogEditing, PastesTakeTheFirstFreeSuffixInTheirList) {
    DialogResource r;
    DialogDialog* dialog = Tree(r);
    DialogBranch* branch = dialog->GetBranch(0);
    // These names sit in the exit list while the first paste goes to the item list. "GREETING"
    // blocks the bare name although its case differs, and "Greeting1" blocks the first suffix,
    // which leaves "Greeting2". Taken names therefore count across the lists of the branch.
    branch->AddExitItem()->mName = "GREETING";
    branch->AddExitItem()->mName = "Greeting1";
    // The source is the solo item, which belongs to no branch, so its own name is not among those
    // the paste must avoid.
    DialogItem* source = r.GetSoloItem(0);
    source->mName = "Greeting";
    source->mbCutscene = true;
    source->AddExchange()->AddLine()->mLangResProxy.mLangID = 4;

    DialogItem* pasted = branch->PasteItem(source, DialogBranch::eItems);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(Str(pasted->mName), "Greeting2");
    EXPECT_EQ(branch->GetItemListKind(pasted), DialogBranch::eItems);
    EXPECT_TRUE(pasted->mbCutscene);
    ASSERT_EQ(pasted->mExchanges.GetSize(), 1);
    // The copy is deep: the exchange is a new element, yet its line carries the same language id.
    EXPECT_NE(pasted->GetExchange(0), source->GetExchange(0));
    EXPECT_EQ(pasted->GetExchange(0)->GetLine(0)->mLangResProxy.mLangID, 4);

    // With a fresh name the enter list gets the bare "Farewell". The exit paste after it then
    // finds that name used in the enter list and becomes "Farewell1", so the order of the two
    // pastes matters.
    source->mName = "Farewell";
    DialogItem* enter = branch->PasteItem(source, DialogBranch::eEnterItems);
    DialogItem* exit = branch->PasteItem(source, DialogBranch::eExitItems);
    EXPECT_EQ(Str(enter->mName), "Farewell");
    EXPECT_EQ(Str(exit->mName), "Farewell1");
    EXPECT_EQ(branch->GetItemListKind(enter), DialogBranch::eEnterItems);
    EXPECT_EQ(branch->GetItemListKind(exit), DialogBranch::eExitItems);

    // A refused paste must not leave a half-made element behind, so the count over all six element
    // tables is compared before and after.
    const size_t before = Elements(r);
    EXPECT_EQ(branch->PasteItem(source, 3), nullptr);
    EXPECT_EQ(branch->PasteItem(source, -1), nullptr);
    EXPECT_EQ(branch->PasteItem(nullptr, DialogBranch::eItems), nullptr);
    EXPECT_EQ(Elements(r), before);

    // Branch names are unique across the dialog in the same way.
    DialogBranch* copy = dialog->PasteBranch(branch);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Str(copy->mName), "START1");
    // Items inside a pasted branch keep their names without a suffix, since item names need to
    // differ only within one branch. Their ids are new.
    EXPECT_EQ(Names(*copy, copy->mExitItems), Names(*branch, branch->mExitItems));
    EXPECT_NE(copy->mExitItems[0], branch->mExitItems[0]);
    // "START" and "START1" are both taken by now, so the same source gives "START2".
    EXPECT_EQ(Str(dialog->PasteBranch(branch)->mName), "START2");
    EXPECT_EQ(dialog->PasteBranch(nullptr), nullptr);
    EXPECT_EQ(Names(*dialog), "START,START1,START2,");
}

TEST_F(DialogEditing, RemovalsKeepTheOrderAndMovesStopAtTheEnds) {
    DialogResource r;
    DialogDialog* dialog = Tree(r);
    DialogBranch* b = dialog->GetBranch(0);
    // The tree already holds "item 1", so these three become "item 2" to "item 4".
    DialogItem* second = b->AddItem();
    DialogItem* third = b->AddItem();
    DialogItem* fourth = b->AddItem();
    EXPECT_EQ(Names(*b, b->mItems), "item 1,item 2,item 3,item 4,");
    // The lookup ignores case but searches only the list it is given.
    EXPECT_EQ(b->FindItemByName(b->mItems, String("ITEM 3")), third);
    EXPECT_EQ(b->FindItemByName(b->mEnterItems, String("item 3")), nullptr);

    // The flag picks the direction: true moves towards the front, false towards the end. The last
    // item cannot go further, so the call answers false and the order stays.
    EXPECT_FALSE(b->MoveItem(fourth, false));
    EXPECT_EQ(Names(*b, b->mItems), "item 1,item 2,item 3,item 4,");
    EXPECT_TRUE(b->MoveItem(fourth, true));
    EXPECT_EQ(Names(*b, b->mItems), "item 1,item 2,item 4,item 3,");
    // The element's child move answers true even at the end of its list.
    EXPECT_TRUE(b->MoveChild(b->mItems[0], true));
    EXPECT_EQ(Names(*b, b->mItems), "item 1,item 2,item 4,item 3,");

    // The id is read before the removal, because slot 1 holds another item afterwards. The element
    // also leaves the resource's table, so the pointer "second" must not be followed from here on.
    const int secondId = b->mItems[1];
    b->RemoveItemAt(b->mItems, 1);
    EXPECT_EQ(r.GetResItem(secondId), nullptr);
    EXPECT_EQ(Names(*b, b->mItems), "item 1,item 4,item 3,");
    // The item is in the other list, so nothing is removed and the answer is false.
    EXPECT_FALSE(b->RemoveItem(b->mEnterItems, third));
    EXPECT_TRUE(b->RemoveItem(b->mItems, fourth));
    EXPECT_EQ(Names(*b, b->mItems), "item 1,item 3,");

    DialogItem* enter = b->GetItemAt(b->mEnterItems, 0);
    b->AddEnterItem();
    b->AddEnterItem();
    EXPECT_EQ(Names(*b, b->mEnterItems), "Enter 1,Enter 2,Enter 3,");
    // No list is named here: the same call removes from the enter items now and from the ordinary
    // items below. The remaining items keep their names, so "Enter 3" is not renumbered.
    EXPECT_TRUE(b->RemoveItemAnywhere(b->GetItemAt(b->mEnterItems, 1)));
    EXPECT_EQ(Names(*b, b->mEnterItems), "Enter 1,Enter 3,");
    EXPECT_EQ(b->GetItemAt(b->mEnterItems, 0), enter);
    EXPECT_TRUE(b->RemoveItemAnywhere(third));
    EXPECT_EQ(Names(*b, b->mItems), "item 1,");
    EXPECT_FALSE(b->RemoveItemAnywhere(nullptr));
    (void)second;

    DialogBranch* one = dialog->AddBranch();
    DialogBranch* two = dialog->AddBranch();
    EXPECT_FALSE(dialog->MoveBranch(two, false));
    EXPECT_TRUE(dialog->MoveBranch(two, true));
    EXPECT_EQ(Names(*dialog), "START,branch 2,branch 1,");
    EXPECT_TRUE(dialog->RemoveBranch(two));
    EXPECT_EQ(Names(*dialog), "START,branch 1,");
    EXPECT_EQ(dialog->GetBranch(1), one);
    EXPECT_TRUE(dialog->RemoveLastBranch());
    EXPECT_EQ(Names(*dialog), "START,");
}

TEST_F(DialogEditing, DisplayNames) {
    Lines();
    // One row sets up one item. The three numbers are language ids, not indices, and the line is
    // ignored when there is no exchange.
    struct Case {
        const char* name;
        int dispText;      // -1: none
        int exchangeText;  // -1: none; -2: no exchange
        int line;          // -1: no line
        const char* shown;
    };
    // A name is shown as it stands unless it is empty or a default one, "item" in either case
    // followed by a number; "item " without a number counts as chosen. Otherwise the item's
    // display text is used, then the exchange's text, then its line, and last the name itself.
    const Case cases[] = {
        {"item 9", 1, -2, -1, "Hello there"},
        {"ITEM 3", 1, -2, -1, "Hello there"},
        {"item ", 1, -2, -1, "item "},
        {"Greeting", 1, -2, -1, "Greeting"},
        {"", -1, 3, 1, "Fine words"},
        {"", -1, -1, 1, "Hello there"},
        {"item 2", -1, -1, 3, "Fine words"},
        {"", -1, -2, -1, ""},
        {"item 2", -1, -2, -1, "item 2"},
        {"item 2", -1, -1, -1, "item 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.name + "\" " + std::to_string(c.dispText) + " " +
                     std::to_string(c.exchangeText) + " " + std::to_string(c.line));
        DialogResource r;
        DialogItem* item = nullptr;
        r.mSoloItems.Push(r.AddResItem(String(c.name), &item));
        // Set directly as well, so the row's exact spelling is tested whatever name the item was
        // created with.
        item->mName = c.name;
        item->mDispTextProxy.mLangID = c.dispText;
        if (c.exchangeText != -2) {
            DialogExchange* exchange = item->AddExchange();
            exchange->mDispTextProxy.mLangID = c.exchangeText;
            if (c.line != -1) exchange->AddLine()->mLangResProxy.mLangID = c.line;
        }
        EXPECT_EQ(Str(item->GetName()), c.shown);
    }

    // An exchange: its display text, else its first line, else nothing.
    DialogResource r;
    DialogBranch* start = Tree(r)->GetBranch(0);
    DialogExchange* exchange = start->GetItemAt(start->mItems, 0)->GetExchange(0);
    exchange->GetLine(0)->mLangResProxy.mLangID = 2;
    EXPECT_EQ(Str(exchange->GetName()), "Ask about the key {smile}");
    exchange->mDispTextProxy.mLangID = 3;
    EXPECT_EQ(Str(exchange->GetName()), "Fine words");
    EXPECT_EQ(Str(start->GetItemAt(start->mItems, 0)->AddExchange()->GetName()), "");
}

TEST_F(DialogEditing, DumpsListEveryLineUnderItsHeaders) {
    Lines();
    DialogResource r;
    DialogDialog* dialog = Tree(r);
    DialogBranch* start = dialog->GetBranch(0);
    DialogExchange* exchange = start->GetItemAt(start->mItems, 0)->GetExchange(0);
    exchange->AddLine()->mLangResProxy.mLangID = 2;
    dialog->AddBranch();  // no items: not even its header

    const std::string line(27, '-');
    // Enter items come before ordinary ones, although the tree adds them later. "Enter 1" has no
    // exchange and still prints its header, unlike a branch without items.
    const std::string expected = "DIALOG talk\n" + std::string(69, '-') + "\n\n" +  //
                                 "BRANCH START\n" + std::string(50, '-') + "\n\n" +  //
                                 "ITEM Enter 1\n" + line + "\n\n" + "\n\n" +         //
                                 "ITEM item 1\n" + line + "\n\n" +                   //
                                 "Exchange:<<id:" + std::to_string(exchange->GetID()) + ">>\n" +
                                 "BOB:<<id:1>>\tHello there\n" + "ANN:<<id:2>>\tAsk about the key {smile}\n" +
                                 "\n\n" + "\n\n" + "\n\n" + "\n\n";
    String out;
    dialog->DumpText(out);
    EXPECT_EQ(Str(out), expected);

    String plain;
    exchange->GetPlainText(plain);
    EXPECT_EQ(Str(plain), "BOB:\tHello there\nANN:\tAsk about the key {smile}\n");

    // A line whose id the database lacks keeps its marker through the plain text.
    exchange->GetLine(0)->mLangResProxy.mLangID = 5;
    // Cleared so that the report checked below can only come from this call.
    Reports().clear();
    plain = String();
    exchange->GetPlainText(plain);
    EXPECT_EQ(Str(plain), "<invalid language database ID (5)>\nANN:\tAsk about the key {smile}\n");
    EXPECT_TRUE(Reported("missing language line 5"));

    // The loop relies on the removal answering false once no line is left.
    while (exchange->RemoveLastLine()) {
    }
    plain = String();
    exchange->GetPlainText(plain);
    EXPECT_EQ(Str(plain), "");

    DialogDialog* empty = nullptr;
    r.AddResDialog(&empty);
    // A new dialog starts with a branch, as the tree helper relies on, so it has to be emptied
    // first. Without branches not even the "DIALOG" header is printed.
    empty->RemoveAllChildren();
    out = String();
    empty->DumpText(out);
    EXPECT_EQ(Str(out), "");
}

}  // namespace
