// The element base (background chores, style guides, rule names, copying)
// and the dialog texts.
#include <algorithm>

#include "DialogFixture.h"
#include "language/TextMarkup.h"
#include "resource/ObjCache.h"

namespace {

// Adds makers for the two things these tests hang on elements: chores that live in the object
// cache and references to style guides.
class DialogElements : public DialogFixture {
protected:
    // The chore must be in the cache under its name, because an element refers to it by handle and
    // the tests tell chores apart by the object name.
    static Handle<Chore> CachedChore(const char* name) {
        return Handle<Chore>(gpObjCache->Create(String(name), new Chore, GetMetaClassDescription<Chore>()));
    }
    // The palette index 3 marks guides made here; a test that needs to tell two references apart
    // overwrites it.
    static StyleGuideRef Guide(const char* name) {
        StyleGuideRef ref;
        ref.mhStyleGuide = Handle<StyleGuide>(String(name));
        ref.mPaletteClassIndex = 3;
        return ref;
    }
};

TEST_F(DialogElements, TheBackgroundChoreFallsBackOneLevelOnly) {
    DialogResource r;
    DialogDialog* dialog = Tree(r);
    // Parents are found by UID, and 0 means none, so the elements get their own non-zero UIDs
    // before UpdateChildParents links them.
    dialog->mUID = 1u;
    DialogBranch* branch = dialog->GetBranch(0);
    branch->mUID = 2u;
    DialogItem* item = branch->GetItemAt(branch->mItems, 0);
    item->mUID = 3u;
    DialogExchange* exchange = item->GetExchange(0);
    exchange->mUID = 4u;
    dialog->UpdateChildParents();
    branch->mhBackgroundChore = CachedChore("branch.chore");

    // The exchange asks its parent, the item, which has no chore yet. The branch one level further
    // up has one, but it must not be reached.
    EXPECT_FALSE(exchange->GetBackgroundChore(true).GetHandleObjectPointer());
    item->mhBackgroundChore = CachedChore("item.chore");
    EXPECT_EQ(Str(exchange->GetBackgroundChore(true).GetObjectName()), "item.chore");
    // With false the fallback is off, so the item's chore, found a line earlier, is not returned.
    EXPECT_FALSE(exchange->GetBackgroundChore(false).GetHandleObjectPointer());
    // A parent UID of 0 is no parent, even where elements of UID 0 exist.
    DialogItem* solo = r.GetSoloItem(0);
    EXPECT_EQ(solo->GetParent(), nullptr);
}

TEST_F(DialogElements, OwnStyleGuidesWinAndADuplicateKeyIsReported) {
    DialogResource r;
    DialogDialog* dialog = Tree(r);
    *dialog->MakeStyleGuides().AddElement() = Guide("Bob.style");
    // The dialog names the guide "Bob.style" and the item "BOB.style". Both reduce to the key
    // "bob", without case or extension, so the item's entry replaces the dialog's.
    DialogItem* item = dialog->GetBranch(0)->GetItemAt(dialog->GetBranch(0)->mItems, 0);
    StyleGuideRef own = Guide("BOB.style");
    own.mPaletteClassIndex = 7;
    *item->MakeStyleGuides().AddElement() = own;
    *item->GetStyleGuides()->AddElement() = own;
    // Cleared just before resolving, so that the count below sees only what ResolveStyleGuides
    // reports.
    Reports().clear();
    r.ResolveStyleGuides();
    const Map<String, StyleGuideRef>& resolved = item->GetExchange(0)->ResolvedStyleGuides();
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved.begin()->first, String("bob"));
    // 7 is the item's own index; 3 would mean that the dialog's guide had won.
    EXPECT_EQ(resolved.begin()->second.mPaletteClassIndex, 7);
    // One report, for the guide the item lists twice. Overriding the dialog's guide is normal and
    // adds no second one.
    EXPECT_EQ(std::count_if(Reports().begin(), Reports().end(),
                            [](const std::string& text) { return text.find("given twice") != std::string::npos; }),
              1);
}

TEST_F(DialogElements, RulesAreNamedAfterALoadAndCopiesLeaveTheIdsAndOwnPartsOut) {
    DialogResource r;
    DialogDialog* dialog = Tree(r, "talk");
    // Puts an action into the dialog's rule. After the load that rule is named after the file and
    // the dialog, while the branch's rule, not touched here, has no name.
    dialog->mRule.mActions.GetItem(String("seen"), true);
    auto back = Read(Write(r, "Dialogs/rules.dlg"), "Dialogs/rules.dlg");
    ASSERT_TRUE(back);
    EXPECT_EQ(Str(back->GetDialog(0)->mRule.mName), "rules.dlg:talk");
    EXPECT_EQ(Str(back->GetDialog(0)->GetBranch(0)->mRule.mName), "");

    dialog->mUID = 8u;
    dialog->mVisConditions.SetKeyValue<bool>(String("k"), true, true);
    dialog->MakeStyleGuides();
    dialog->mDependentVisBranch = "other";
    DialogDialog copy;
    // The copy gets the resource, the rule and the dependent branch. The UID stays 0, so two
    // elements never share one, and the visibility conditions and style guides stay behind.
    copy.CopyBaseFrom(*dialog);
    EXPECT_EQ(copy.mpResource, &r);
    EXPECT_EQ(uint32_t(copy.mUID), 0u);
    EXPECT_FALSE(copy.mVisConditions.ExistKey(String("k"), false));
    EXPECT_EQ(copy.GetStyleGuides(), nullptr);
    EXPECT_FALSE(copy.mRule.IsEmpty());
    EXPECT_EQ(Str(copy.mDependentVisBranch), "other");
}

TEST_F(DialogElements, TextsShowTheCurrentLanguageWithoutMarkup) {
    LanguageDatabase database;
    database.mLanguageResources[1] = Line(1, "", "Insert disc {smile} two [note]");
    database.mLanguageResources[2] = Line(2, "", "Disc missing");
    WriteDatabase("english.langdb", database);
    SetLanguageDatabase(String("english.langdb"));

    auto* resource = new DialogResource;
    DialogText* text = nullptr;
    // AddResText returns what goes into the list and hands the new text out through its second
    // argument, so the language id can be set on it afterwards.
    resource->mTexts.Push(resource->AddResText(String("Message"), &text));
    text->mLangResProxy.mLangID = 1;
    resource->mTexts.Push(resource->AddResText(String("Title"), &text));
    text->mLangResProxy.mLangID = 2;
    HandleBase handle = gpObjCache->Create(String("disc.dlg"), resource, GetMetaClassDescription<DialogResource>());

    String out;
    // The text was added as "Message": names are found without regard to case.
    ASSERT_TRUE(Seams::DialogResourceText(handle, String("message"), out));
    String expected("Insert disc {smile} two [note]");
    StripMarkup(expected);
    EXPECT_EQ(out, expected);
    // The expected string comes from StripMarkup itself, so this line checks separately that the
    // braces are really gone.
    EXPECT_EQ(Str(out).find('{'), std::string::npos);
    EXPECT_FALSE(Seams::DialogResourceText(handle, String("absent"), out));

    // The disc message is looked up in the resource named by this preference, so it must be set
    // before the call.
    Of(Prefs()).SetKeyValue<Handle<DialogResource>>(String("ROM Error Dialog Resource"), Handle<DialogResource>(handle),
                                                    true);
    String title("title"), message("not a text");
    // Each string is used as the name of a text and replaced by that text. One that names no text
    // stays as it was.
    Seams::LocalizeDiscMessage(title, message);
    EXPECT_EQ(Str(title), "Disc missing");
    EXPECT_EQ(Str(message), "not a text");
}

}  // namespace
