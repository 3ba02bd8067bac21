#pragma once
// One stage of a dialog: the items played on entering it, the items it offers,
// the items played on leaving it, its scripts and its background-chore switch.
// Older files held one enter and one exit item; reading folds them into the lists.
#include "dialog/DialogBase.h"

class DialogItem;

class DialogBranch : public DialogBase {
public:
    DialogBranch();
    // Takes "Default Branch Background Chore Persist Across Jumps" (true when absent).
    explicit DialogBranch(DialogResource* owner, const String& name = String());
    ~DialogBranch() override;

    static int GetElemType() { return DialogUtils::eElemBranch; }
    static void CreateDefaultProperties();

    bool ContainsItem(int id) const;
    DialogItem* GetItemAt(const DArray<int>& list, int index) const;
    // The first item of `list` named `name` in any letter case; null when none.
    DialogItem* FindItemByName(const DArray<int>& list, const String& name) const;
    int IndexOfItem(const DArray<int>& list, const DialogItem* item) const;
    void RemoveItemAt(DArray<int>& list, int index);
    bool RemoveLastItem(DArray<int>& list);
    bool RemoveItem(DArray<int>& list, const DialogItem* item);
    // The offered items, then the enter items, then the exit items.
    bool RemoveItemAnywhere(const DialogItem* item);
    // The list kinds of PasteItem.
    enum ListKind : int { eEnterItems = 0, eExitItems = 1, eItems = 2 };
    // eEnterItems or eExitItems when that list holds the item, else eItems.
    int GetItemListKind(const DialogItem* item) const;
    // In the first list where the item has a neighbour on that side.
    bool MoveItem(const DialogItem* item, bool towardFront);
    // "item N", "Enter N", "Exit N": the smallest N no item of that list is named.
    DialogItem* AddItem() { return AddItemToList(mItems, "item "); }
    DialogItem* AddEnterItem() { return AddItemToList(mEnterItems, "Enter "); }
    DialogItem* AddExitItem() { return AddItemToList(mExitItems, "Exit "); }
    DialogItem* AddItemToList(DArray<int>& list, const char* prefix);
    // A copy of `source` in the list of `listKind`, named like it with the
    // smallest suffix 1, 2 ... no item of the three lists bears; null (nothing
    // added) for a null source or an unknown kind.
    DialogItem* PasteItem(const DialogItem* source, int listKind);
    void CopyFrom(const DialogBranch& other);
    // "BRANCH <name>" and the items (enter, offered, exit); nothing for a
    // branch without items.
    void DumpText(String& out);
    // "ITEM <name>" and its exchanges; nothing for an id without item.
    void DumpItem(int id, String& out);

    Handle<PropertySet> GetDefaultProperties() override;
    void RemoveAllChildren() override;
    void CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool recurse) override;
    void CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool recurse) override;
    const String& GetName() override { return mName; }
    void RefreshStyleGuides(int first, int second, bool resolve) override;
    void PropagateStyleGuides(const Map<String, StyleGuideRef>& inherited) override;
    bool HasUIDs() override;
    bool MoveChild(int childId, bool towardFront) override;
    int GetID() override;
    void UpdateChildParents() override;
    MetaClassDescription* GetMetaClassDescription() override;

    // A read's last step: legacy single enter and exit item ids join their lists.
    void FoldLegacyItems();
    static MetaOperationFn SerializeOp;
    static MetaClassDescription* RegisterMetaMembers();

    String mName;
    DArray<int> mItems;
    int32_t mEnterItemID = 0;
    int32_t mExitItemID = 0;
    DArray<int> mEnterItems;
    DArray<int> mExitItems;
    String mEnterScript;
    String mExitScript;
    bool mPersistBGChore = false;
};

template <> struct MetaTypeName<DialogBranch> : MetaNamed<"class DialogBranch"> {};
template <> struct MetaTypeName<Ptr<DialogBranch>> : MetaTemplateName<"class Ptr", DialogBranch> {};
template <> struct MetaLifecycleOf<DialogBranch> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
