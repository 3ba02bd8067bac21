// The dialog agent modules' default files, as the module writers make them
// in the game data home and read back, inheritance and all.
#include <gtest/gtest.h>

#include <string>

#include "dialog/DialogFixture.h"
#include "dialog/DialogModules.h"
#include "language/Font.h"
#include "resource/ModulePropertySets.h"
#include "support/ModuleFilesFolder.h"

namespace {

// Builds the module property sets, reads two of the files back through a ModuleFilesFolder and
// checks their keys, values and parents. The last argument of GetKeyValue, ExistKey and
// GetKeyNames decides whether parents count: false looks at the set's own keys, true also at
// inherited ones. The tests use both to tell what a module stores itself from what it takes over.
class DialogModulesTest : public DialogFixture {
protected:
    // Joins the names in the set's order with "|" after each, the last included, so an extra,
    // missing or renamed key changes the string.
    static std::string OwnKeys(PropertySet& set) {
        Set<String> names;
        set.GetKeyNames(names, false);
        std::string joined;
        for (const String& name : names) joined += std::string(name.c_str()) + "|";
        return joined;
    }
};

TEST_F(DialogModulesTest, TheDialogModuleHoldsItsThreeKeysWithoutParents) {
    ModuleFilesFolder folder;
    BuildModulePropertySets();
    PropertySet set;
    ASSERT_TRUE(folder.Read("module_dialog.prop", set));
    EXPECT_EQ(OwnKeys(set), "Dialog Branch|Dialog Name|Dialog Resource|");
    EXPECT_TRUE(set.mParentList.empty());
    // The handle and the branch start with values other than the expected empty ones, so a read
    // that left them untouched would fail the checks.
    Handle<DialogResource> resource(String("something.dlg"));
    String name, branch("x");
    EXPECT_TRUE(set.GetKeyValue(String("Dialog Resource"), resource, false));
    EXPECT_TRUE(resource.GetObjectName().empty());
    EXPECT_TRUE(set.GetKeyValue(String("Dialog Name"), name, false));
    EXPECT_EQ(name, String("default"));
    EXPECT_TRUE(set.GetKeyValue(String("Dialog Branch"), branch, false));
    EXPECT_TRUE(branch.empty());
}

TEST_F(DialogModulesTest, TheChoiceModuleIsASelectableTextWithItsOwnFontAndString) {
    ModuleFilesFolder folder;
    BuildModulePropertySets();
    PropertySet set;
    ASSERT_TRUE(folder.Read("module_dialog_choice.prop", set));
    EXPECT_EQ(OwnKeys(set), "Game Selectable|Text Font|Text String|");
    std::string parents;
    for (const Handle<PropertySet>& parent : set.mParentList) parents += std::string(parent.GetObjectName().c_str()) + "|";
    // The order of the parents is checked as well as their names: selectable first, then text.
    EXPECT_EQ(parents, "module_selectable.prop|module_text.prop|");

    // Starts as the opposite of the expected value, so true can only have come from the file.
    bool selectable = false;
    Handle<Font> font;
    String text;
    EXPECT_TRUE(set.GetKeyValue(String("Game Selectable"), selectable, false));
    EXPECT_TRUE(selectable);
    EXPECT_TRUE(set.GetKeyValue(String("Text Font"), font, false));
    EXPECT_TRUE(font.GetObjectName().IsEqualNoCase(String("Comic Sans MS_12.font"))) << font.GetObjectName().c_str();
    EXPECT_TRUE(set.GetKeyValue(String("Text String"), text, false));
    EXPECT_EQ(text, String("Dialog Choice"));
    // The text module's other keys, and the selectable module's, come from the parents.
    Color color;
    EXPECT_TRUE(set.GetKeyValue(String("Text Color"), color, true));
    EXPECT_EQ(color, Color(1, 1, 1, 1));
    // Shows that the colour read above was inherited: the choice module has no "Text Color" of its
    // own.
    EXPECT_FALSE(set.ExistKey(String("Text Color"), false));
    Color selection;
    EXPECT_TRUE(set.GetKeyValue(String("Selection Color"), selection, true));
    EXPECT_EQ(selection, Color(1, 1, 0, 1));
}

}  // namespace
