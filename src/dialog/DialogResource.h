#pragma once
// The dialog resource (".dlg"): every dialog, branch, item, exchange, line and
// text one file defines, stored flat in one table per kind keyed by a per-kind
// id. Parents list their children by id; three lists name the top-level
// elements (dialogs, solo items, texts). The resource owns every element.
//
// File form: the declared members, the six table sizes as raw 32-bit
// integers, then per kind (dialogs, branches, items, exchanges, lines, texts)
// the ids followed by as many element bodies, in ascending id. Orphans are
// purged before every write and after every read.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/Set.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "dialog/DialogBase.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogText.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpDefaults.h"
#include "resource/PtrMeta.h"

class MetaStream;

class DialogResource {
public:
    DialogResource() = default;
    DialogResource(const DialogResource&) = delete;
    DialogResource& operator=(const DialogResource&) = delete;
    ~DialogResource();

    // ---- ids: where the search for a free id of the kind starts ----
    int NextDialogID() { return NextID(miNextDialogID, mResDialogs); }
    int NextBranchID() { return NextID(miNextBranchID, mResBranches); }
    int NextItemID() { return NextID(miNextItemID, mResItems); }
    int NextExchangeID() { return NextID(miNextExchangeID, mResExchanges); }
    int NextLineID() { return NextID(miNextLineID, mResLines); }
    int NextTextID() { return NextID(miNextTextID, mResTexts); }
    int NextChoreID();

    // ---- insertion (replaces what the table held under the id) ----
    void InsertResDialog(int id, DialogDialog* e) { Insert(mResDialogs, id, e); }
    void InsertResBranch(int id, DialogBranch* e) { Insert(mResBranches, id, e); }
    void InsertResItem(int id, DialogItem* e) { Insert(mResItems, id, e); }
    void InsertResExchange(int id, DialogExchange* e) { Insert(mResExchanges, id, e); }
    void InsertResLine(int id, DialogLine* e) { Insert(mResLines, id, e); }
    void InsertResText(int id, DialogText* e) { Insert(mResTexts, id, e); }

    // New elements stored under the next id; the top-level lists are left alone.
    int AddResDialog(DialogDialog** out = nullptr);
    int AddResItem(const String& name, DialogItem** out = nullptr);
    int AddResText(const String& name, DialogText** out = nullptr);
    // Copies of elements of any resource (with their whole subtrees, under new ids).
    int AddResDialogCopy(const DialogDialog* source, DialogDialog** out = nullptr);
    int AddResBranchCopy(const DialogBranch* source, DialogBranch** out = nullptr);
    int AddResItemCopy(const DialogItem* source, DialogItem** out = nullptr);
    int AddResExchangeCopy(const DialogExchange* source, DialogExchange** out = nullptr);
    int AddResLineCopy(const DialogLine* source, DialogLine** out = nullptr);
    int AddResTextCopy(const DialogText* source, DialogText** out = nullptr);

    // ---- lookup ----
    DialogDialog* GetResDialog(int id) const { return Get(mResDialogs, id); }
    DialogBranch* GetResBranch(int id) const { return Get(mResBranches, id); }
    DialogItem* GetResItem(int id) const { return Get(mResItems, id); }
    DialogExchange* GetResExchange(int id) const { return Get(mResExchanges, id); }
    DialogLine* GetResLine(int id) const { return Get(mResLines, id); }
    DialogText* GetResText(int id) const { return Get(mResTexts, id); }
    int GetResDialogID(const DialogDialog* e) const { return KeyOf(mResDialogs, e); }
    int GetResBranchID(const DialogBranch* e) const { return KeyOf(mResBranches, e); }
    int GetResItemID(const DialogItem* e) const { return KeyOf(mResItems, e); }
    int GetResExchangeID(const DialogExchange* e) const { return KeyOf(mResExchanges, e); }
    int GetResLineID(const DialogLine* e) const { return KeyOf(mResLines, e); }
    int GetResTextID(const DialogText* e) const { return KeyOf(mResTexts, e); }
    // By index of the top-level list; the caller keeps the index within it.
    DialogDialog* GetDialog(int index) const { return GetResDialog(mDialogs[index]); }
    DialogItem* GetSoloItem(int index) const { return GetResItem(mSoloItems[index]); }
    DialogText* GetText(int index) const { return GetResText(mTexts[index]); }
    // By name, ignoring case, in list order.
    DialogDialog* FindDialog(const String& name) const;
    DialogItem* FindSoloItem(const String& name, bool checkVisibility) const;
    DialogText* FindTextByName(const String& name) const;
    DialogDialog* FindDialogByUID(uint32_t uid) const { return ByUID(mResDialogs, uid); }
    DialogBranch* FindBranchByUID(uint32_t uid) const { return ByUID(mResBranches, uid); }
    DialogItem* FindItemByUID(uint32_t uid) const { return ByUID(mResItems, uid); }
    DialogExchange* FindExchangeByUID(uint32_t uid) const { return ByUID(mResExchanges, uid); }
    DialogLine* FindLineByUID(uint32_t uid) const { return ByUID(mResLines, uid); }
    DialogText* FindTextByUID(uint32_t uid) const { return ByUID(mResTexts, uid); }
    DialogBase* FindElementByUID(uint32_t uid) const;

    // ---- reordering of the top-level lists ----
    bool MoveDialog(const DialogDialog* dialog, bool towardFront);
    bool MoveSoloItem(const DialogItem* item, bool towardFront);
    bool MoveText(const DialogText* text, bool towardFront);
    bool MoveTopLevelElement(uint32_t uid, bool towardFront);

    // ---- removal: the element with its whole subtree ----
    void RemoveResDialog(int id);
    void RemoveResBranch(int id);
    void RemoveResItem(int id);
    void RemoveResExchange(int id);
    void RemoveResLine(int id);
    void RemoveResText(int id);
    void RemoveDialogByName(const String& name);
    void RemoveDialogByUID(uint32_t uid);
    void RemoveSoloItemByName(const String& name);
    void RemoveItemByUID(uint32_t uid);
    void RemoveTextByName(const String& name);
    // Deletes every element without removing children; the lists stay.
    void DeleteAllElements();
    // Removes (and reports) every element nothing lists.
    void PurgeOrphans();

    // ---- style guides ----
    void ResolveStyleGuides();
    void RefreshStyleGuides(int first, int second);

    // ---- tool operations ----
    // New top-level elements under the first free name "dialog N", "item N", "text N".
    DialogDialog* CreateDialog();
    DialogItem* CreateSoloItem();
    DialogText* CreateText();
    // Gives every element that has no mUID of its own (0, or one an element
    // before it in kind and id order holds) a new one above all held, and
    // links the parents again. The run time keeps an element's state (which
    // exchange plays next, whether an item is still offered) under its mUID,
    // so a maker calls this before writing. Returns how many it gave.
    int AssignUIDs();
    // How many elements have no mUID of their own, as AssignUIDs counts them.
    int CountElementsWithoutOwnUID() const;
    // Set by the run time once it has reported the count above for this
    // resource object; never stored.
    bool mbUIDsChecked = false;
    // The mistakes runs of this resource object have reported (the dialog
    // manager's ReportMistake), each once; never stored.
    std::set<std::string> mReportedMistakes;

    // Copies of an element of any resource, appended at the top level; a taken
    // name gets the smallest number from 1 up appended (items and texts only
    // while their "Dialog - Postfix ..." key is on).
    DialogDialog* PasteDialog(const DialogDialog* source);
    DialogItem* PasteSoloItem(const DialogItem* source);
    DialogText* PasteText(const DialogText* source);

    // Language ids the elements use, appended to `ids` when not yet there.
    void CollectLanguageResourceIDs(DCArray<int>& ids, bool linesOnly);
    void CountLanguageResourceRefs(Map<int, int>& counts);
    int CountLangResUsesInDialogs(int id) { return CountUses(mResDialogs, id); }
    int CountLangResUsesInBranches(int id) { return CountUses(mResBranches, id); }
    int CountLangResUsesInItems(int id) { return CountUses(mResItems, id); }
    int CountLangResUsesInExchanges(int id) { return CountUses(mResExchanges, id); }
    int CountLangResUsesInLines(int id) { return CountUses(mResLines, id); }
    int CountLangResUsesInTexts(int id) { return CountUses(mResTexts, id); }
    int CountLanguageResourceUses(int id);
    // False (and nothing marked) without a current language database.
    bool MarkLanguageResourcesShared();
    // Every proxy inside every element becomes local, keeping its text.
    void DetachLanguageResources();
    void RemapLanguageResourceID(int oldId, int newId);
    void CollectTypedInElements(MetaCollectTypedInfo& collector);
    void CollectExchangeChoreNames(Set<String>& names);
    // One row per line, numbered 000010, 000020 ... (empty rows skipped).
    void ExportLineRows(DCArray<String>& rows, const LineExportOptions& options);
    void ExportItemLineRows(DCArray<String>& rows, DialogItem* item, const LineExportOptions& options);
    // Copies the chores, lines, voices and lip-sync animations this resource uses
    // from its project into the text database's current one; lines whose ids are
    // taken there are reported in `conflicts` as "id:\tPREFIX:\ttext".
    bool CopyToCurrentProject(DCArray<String>& conflicts);

    const String& GetObjectName() const { return mObjectName; }
    void SetObjectName(const String& name) { mObjectName = name; }

    void Serialize(MetaStream& stream);
    // For tests and tools: with `on`, reads take every element body through the
    // generic operations, never through DialogElementReader.
    static void SetGenericElementReads(bool on) { sGenericElementReads = on; }
    static MetaOperationFn MetaOperation_SetObjectName;
    static MetaClassDescription* RegisterMetaMembers();

    int32_t miNextDialogID = 1;
    int32_t miNextBranchID = 1;
    int32_t miNextItemID = 1;
    int32_t miNextExchangeID = 1;
    int32_t miNextLineID = 1;
    int32_t miNextTextID = 1;
    int32_t miNextChoreID = 1;
    DArray<int> mDialogs;
    DArray<int> mSoloItems;
    DArray<int> mTexts;
    int32_t mProjectID = -1;
    String mResourcePath;
    Map<int, Ptr<DialogDialog>> mResDialogs;
    Map<int, Ptr<DialogBranch>> mResBranches;
    Map<int, Ptr<DialogItem>> mResItems;
    Map<int, Ptr<DialogExchange>> mResExchanges;
    Map<int, Ptr<DialogLine>> mResLines;
    Map<int, Ptr<DialogText>> mResTexts;

private:
    template <class T>
    static int NextID(int32_t& counter, const Map<int, Ptr<T>>& table);
    template <class T>
    static void Insert(Map<int, Ptr<T>>& table, int id, T* element) { table[id] = Ptr<T>(element); }
    template <class T>
    static T* Get(const Map<int, Ptr<T>>& table, int id) {
        const Ptr<T>* found = table.Find(id);
        return found ? found->Get() : nullptr;
    }
    template <class T>
    static int KeyOf(const Map<int, Ptr<T>>& table, const T* element);
    template <class T>
    static T* ByUID(const Map<int, Ptr<T>>& table, uint32_t uid);
    template <class T>
    int AddCopy(int32_t& counter, Map<int, Ptr<T>>& table, const T* source, T** out);
    template <class T>
    void Remove(Map<int, Ptr<T>>& table, int id, DArray<int>* list);
    template <class T>
    void WriteSection(MetaStream& stream, Map<int, Ptr<T>>& table);
    // What a read gathers as it goes, so that the steps after it need not walk
    // every element again.
    struct ReadState;
    template <class T>
    bool ReadSection(MetaStream& stream, Map<int, Ptr<T>>& table, int32_t count, const char* kind, ReadState& state);
    // PurgeOrphans, given what the elements just read list of each kind: while no
    // element is removed, each step takes that instead of gathering it anew.
    // True when it removed any.
    bool PurgeOrphans(std::vector<int>* listed);
    void ClearParentUIDs();
    // Parent UIDs from the dialogs and solo items down, each element once.
    void LinkParents();
    template <class T>
    static int CountUses(const Map<int, Ptr<T>>& table, int id);
    // Every element, kind by kind (dialogs, branches, items, exchanges, lines,
    // texts), each in ascending id.
    template <class Fn>
    void ForEachElement(Fn fn) const;
    // Each element without an mUID of its own, in ForEachElement order; `held`
    // gathers the mUIDs of the others.
    template <class Fn>
    void ForEachWithoutOwnUID(std::unordered_set<uint32_t>& held, Fn fn) const;

    String mObjectName;
    static inline bool sGenericElementReads = false;
};

template <class T>
inline int DialogResource::NextID(int32_t& counter, const Map<int, Ptr<T>>& table) {
    while (table.Find(counter)) counter = counter == 0x7FFFFFFF ? 1 : counter + 1;
    return counter;
}

template <class T>
inline int DialogResource::KeyOf(const Map<int, Ptr<T>>& table, const T* element) {
    for (const auto& [id, held] : table)
        if (element && held.Get() == element) return id;
    return 0;
}

template <class T>
inline T* DialogResource::ByUID(const Map<int, Ptr<T>>& table, uint32_t uid) {
    for (const auto& [id, held] : table)
        if (held && uint32_t(held->mUID) == uid) return held.Get();
    return nullptr;
}

template <class T>
inline int DialogResource::CountUses(const Map<int, Ptr<T>>& table, int id) {
    Map<int, int> counts;
    for (const auto& [key, element] : table)
        if (element) element->CountLangResIDs(counts, false, false);
    const int* found = counts.Find(id);
    return found ? *found : 0;
}

template <class Fn>
inline void DialogResource::ForEachElement(Fn fn) const {
    for (const auto& [id, e] : mResDialogs) if (e) fn(static_cast<DialogBase*>(e.Get()));
    for (const auto& [id, e] : mResBranches) if (e) fn(static_cast<DialogBase*>(e.Get()));
    for (const auto& [id, e] : mResItems) if (e) fn(static_cast<DialogBase*>(e.Get()));
    for (const auto& [id, e] : mResExchanges) if (e) fn(static_cast<DialogBase*>(e.Get()));
    for (const auto& [id, e] : mResLines) if (e) fn(static_cast<DialogBase*>(e.Get()));
    for (const auto& [id, e] : mResTexts) if (e) fn(static_cast<DialogBase*>(e.Get()));
}

// Project-wide reports over every mounted ".dlg" file, in name order; files
// that do not load are skipped.
void CollectProjectLanguageResourceIDs(DCArray<int>& ids, bool linesOnly);
void CountProjectLanguageResourceRefs(Map<int, int>& counts);
void CollectLanguageResourceIDsByDialogFile(Map<String, DCArray<int>>& byFile, bool linesOnly);

// The text element `name` of the dialog resource `handle` names, in the current
// language with markup removed; false when the resource does not load or has
// no such text.
bool DialogResourceText(const HandleBase& handle, const String& name, String& out);
// The disc message's title and text, each when it names a text of the
// preferences' "ROM Error Dialog Resource", become that text.
void LocalizeDiscMessage(String& title, String& message);

template <> struct MetaTypeName<DialogResource> : MetaNamed<"class DialogResource"> {};
template <> struct MetaLifecycleOf<DialogResource> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
