/*
 * Implements the branch element, which sorts its items into three ordered id lists: enter, normal
 * and exit. The items live in the owning resource's table, so adding one inserts it there before
 * its id is listed, and removing one drops the id before the resource removes the item. Operations
 * on the whole tree resolve each id through Child and pass the call on, skipping ids that find no
 * item. Without an owning resource, no item can be added or looked up.
 */
#include "dialog/DialogBranch.h"

#include "dialog/DialogResource.h"
#include "dialog/DialogToolPrefs.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"

namespace {
constexpr const char* kDefaults = "Default_Dialog_Branch.prop";
MetaOpResult AddToPanel(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOpSuccess; }

// A legacy single enter or exit item joins its list.
void FoldLegacyItem(int32_t& id, DArray<int>& list) {
    if (id == 0) return;
    bool listed = false;
    for (int entry : list) listed = listed || entry == id;
    if (!listed) list.Push(id);
    id = 0;
}
}  // namespace

DialogBranch::DialogBranch() {
    mDialogElemType = DialogUtils::eElemBranch;
    BindRule();
}

DialogBranch::DialogBranch(DialogResource* owner, const String& name)
    : DialogBase(owner), mName(name), mPersistBGChore(DialogToolFlag(DialogToolKeys::kBranchChorePersists)) {
    mDialogElemType = DialogUtils::eElemBranch;
    BindRule();
}

DialogBranch::~DialogBranch() = default;

void DialogBranch::CreateDefaultProperties() { CreateDefaultSet(kDefaults); }
Handle<PropertySet> DialogBranch::GetDefaultProperties() { return DefaultSet(kDefaults); }

bool DialogBranch::ContainsItem(int id) const {
    return IndexOf(mItems, id) >= 0 || IndexOf(mEnterItems, id) >= 0 || IndexOf(mExitItems, id) >= 0;
}

// The index is not checked, so it must lie within the list. Callers have to expect null.
DialogItem* DialogBranch::GetItemAt(const DArray<int>& list, int index) const {
    return mpResource ? mpResource->GetResItem(list[index]) : nullptr;
}

DialogItem* DialogBranch::FindItemByName(const DArray<int>& list, const String& name) const {
    for (int i = 0; i < list.GetSize(); ++i)
        if (DialogItem* item = GetItemAt(list, i); item && item->mName.IsEqualNoCase(name)) return item;
    return nullptr;
}

// The test on `item` keeps a null argument from matching an id that resolves to null; such a call
// gives -1.
int DialogBranch::IndexOfItem(const DArray<int>& list, const DialogItem* item) const {
    for (int i = 0; i < list.GetSize(); ++i)
        if (item && GetItemAt(list, i) == item) return i;
    return -1;
}

void DialogBranch::RemoveItemAt(DArray<int>& list, int index) {
    // The id has to be read before EraseAt takes its entry out of the list.
    const int id = list[index];
    EraseAt(list, index);
    if (mpResource) mpResource->RemoveResItem(id);
}

// False on an empty list is what ends the loop in RemoveAllChildren.
bool DialogBranch::RemoveLastItem(DArray<int>& list) {
    if (list.GetSize() == 0) return false;
    RemoveItemAt(list, list.GetSize() - 1);
    return true;
}

bool DialogBranch::RemoveItem(DArray<int>& list, const DialogItem* item) {
    const int index = IndexOfItem(list, item);
    if (index < 0) return false;
    RemoveItemAt(list, index);
    return true;
}

bool DialogBranch::RemoveItemAnywhere(const DialogItem* item) {
    for (DArray<int>* list : {&mItems, &mEnterItems, &mExitItems})
        if (RemoveItem(*list, item)) return true;
    return false;
}

// Normal is also the answer for null or for an item in none of the lists, so the result does not
// prove that the branch holds the item.
int DialogBranch::GetItemListKind(const DialogItem* item) const {
    if (IndexOfItem(mEnterItems, item) >= 0) return eEnterItems;
    if (IndexOfItem(mExitItems, item) >= 0) return eExitItems;
    return eItems;
}

bool DialogBranch::MoveItem(const DialogItem* item, bool towardFront) {
    // A list without the item hands SwapToward an index of -1, and the search goes on for as long
    // as the answer is false.
    for (DArray<int>* list : {&mItems, &mEnterItems, &mExitItems})
        if (SwapToward(*list, IndexOfItem(*list, item), towardFront)) return true;
    return false;
}

// The name is unique within this list only, ignoring case: with the prefix "X" and the names "x1"
// and "X2" taken, the new item becomes "X3". Its id is listed after naming, so the item never
// competes with itself.
DialogItem* DialogBranch::AddItemToList(DArray<int>& list, const char* prefix) {
    if (!mpResource) return nullptr;
    const int id = mpResource->NextItemID();
    auto* item = new DialogItem(mpResource);
    mpResource->InsertResItem(id, item);
    item->mName = UniqueName(prefix, [&](const String& name) {
        for (int i = 0; i < list.GetSize(); ++i)
            if (DialogItem* other = GetItemAt(list, i); other && other->mName.IsEqualNoCase(name)) return true;
        return false;
    });
    item->mParentUID = mUID;
    list.Push(id);
    return item;
}

// Unlike a newly added item, a pasted one gets a name that is free in all three lists. If "Greet"
// is taken it becomes "Greet1", or "Greet2" if that is taken too. An unknown list kind returns
// null before anything is added.
DialogItem* DialogBranch::PasteItem(const DialogItem* source, int listKind) {
    if (!source) return nullptr;
    auto taken = [this](const String& name) {
        for (const DArray<int>* list : {&mItems, &mEnterItems, &mExitItems})
            if (FindItemByName(*list, name)) return true;
        return false;
    };
    String name = source->mName;
    if (taken(name)) name = UniqueName(source->mName.c_str(), taken);
    DialogItem* item = nullptr;
    switch (listKind) {
        case eEnterItems: item = AddEnterItem(); break;
        case eExitItems: item = AddExitItem(); break;
        case eItems: item = AddItem(); break;
        default: return nullptr;
    }
    if (!item) return nullptr;
    item->CopyFrom(*source);
    // Set after CopyFrom, so that the name chosen above stands whatever the copy brought along.
    item->mName = name;
    return item;
}

void DialogBranch::DumpText(String& out) {
    // A branch without items leaves no heading in the dump.
    if (mItems.GetSize() == 0 && mEnterItems.GetSize() == 0 && mExitItems.GetSize() == 0) return;
    out += "BRANCH ";
    out += mName;
    out += "\n--------------------------------------------------\n\n";
    for (const DArray<int>* list : {&mEnterItems, &mItems, &mExitItems})
        for (int id : *list) DumpItem(id, out);
}

void DialogBranch::DumpItem(int id, String& out) {
    // Child is asked for the item kind only, which is what makes the downcast valid.
    auto* item = static_cast<DialogItem*>(Child(DialogUtils::eElemItem, id));
    if (!item) return;
    out += "ITEM ";
    out += item->mName;
    out += "\n---------------------------\n\n";
    item->DumpExchanges(out);
    out += "\n\n";
}

// `other` must be a different branch, because this one's items are removed before anything is read
// from it. The base copy comes before the resource check since it can give this branch its owner;
// with either owner missing, only the branch's own fields are copied.
void DialogBranch::CopyFrom(const DialogBranch& other) {
    RemoveAllChildren();
    CopyBaseFrom(other);
    mName = other.mName;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mPersistBGChore = other.mPersistBGChore;
    if (!mpResource || !other.mpResource) return;
    const std::pair<const DArray<int>*, DArray<int>*> lists[] = {
        {&other.mEnterItems, &mEnterItems}, {&other.mExitItems, &mExitItems}, {&other.mItems, &mItems}};
    for (const auto& [from, to] : lists)
        for (int id : *from) {
            DialogItem* source = other.mpResource->GetResItem(id);
            if (!source) continue;
            DialogItem* copy = nullptr;
            // The copy gets its own id in this resource, so the two branches share no item. Its
            // parent becomes this branch's mUID, which the base copy leaves alone.
            to->Push(mpResource->AddResItemCopy(source, &copy));
            copy->mParentUID = mUID;
        }
}

void DialogBranch::RemoveAllChildren() {
    for (DArray<int>* list : {&mItems, &mEnterItems, &mExitItems})
        while (RemoveLastItem(*list)) {
        }
}

// A branch reports no language ids of its own, so without `recurse` nothing is added.
void DialogBranch::CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool recurse) {
    if (!recurse) return;
    for (const DArray<int>* list : {&mEnterItems, &mExitItems, &mItems})
        for (int id : *list)
            if (DialogBase* item = Child(DialogUtils::eElemItem, id)) item->CollectLangResIDs(ids, linesOnly, recurse);
}

void DialogBranch::CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool recurse) {
    if (!recurse) return;
    for (const DArray<int>* list : {&mEnterItems, &mExitItems, &mItems})
        for (int id : *list)
            if (DialogBase* item = Child(DialogUtils::eElemItem, id)) item->CountLangResIDs(counts, linesOnly, recurse);
}

void DialogBranch::RefreshStyleGuides(int first, int second, bool resolve) {
    DialogBase::RefreshStyleGuides(first, second, resolve);
    for (const DArray<int>* list : {&mEnterItems, &mExitItems, &mItems})
        for (int id : *list)
            if (DialogBase* item = Child(DialogUtils::eElemItem, id)) item->RefreshStyleGuides(first, second, resolve);
}

void DialogBranch::PropagateStyleGuides(const Map<String, StyleGuideRef>& inherited) {
    // Merging into a local map leaves `inherited` unchanged for the caller, which may pass the
    // same map to other children.
    Map<String, StyleGuideRef> local;
    if (GetStyleGuides())
        MergeStyleGuides(inherited, local);
    else
        local = inherited;
    for (const DArray<int>* list : {&mEnterItems, &mExitItems, &mItems})
        for (int id : *list)
            if (DialogBase* item = Child(DialogUtils::eElemItem, id)) item->PropagateStyleGuides(local);
}

// True only if the branch and every item that resolves have their ids. After the first false, the
// remaining items are no longer asked.
bool DialogBranch::HasUIDs() {
    bool all = DialogBase::HasUIDs();
    for (const DArray<int>* list : {&mItems, &mEnterItems, &mExitItems})
        for (int id : *list)
            if (DialogBase* item = Child(DialogUtils::eElemItem, id)) all = all && item->HasUIDs();
    return all;
}

bool DialogBranch::MoveChild(int childId, bool towardFront) {
    if (!ContainsItem(childId) || !mpResource) return false;
    // The result is dropped on purpose: true tells the caller that the child belongs to this
    // branch, even when it is already at the end of its list and nothing moves.
    MoveItem(mpResource->GetResItem(childId), towardFront);
    return true;
}

int DialogBranch::GetID() { return mpResource ? mpResource->GetResBranchID(this) : 0; }

// Parent links hold mUID values, not pointers, so this has to run again whenever a branch's mUID
// changes. Each item gets its own link before it passes the update down.
void DialogBranch::UpdateChildParents() {
    for (const DArray<int>* list : {&mItems, &mEnterItems, &mExitItems})
        for (int id : *list)
            if (DialogBase* item = Child(DialogUtils::eElemItem, id)) {
                item->mParentUID = mUID;
                item->UpdateChildParents();
            }
}

MetaClassDescription* DialogBranch::GetMetaClassDescription() { return ::GetMetaClassDescription<DialogBranch>(); }

void DialogBranch::FoldLegacyItems() {
    FoldLegacyItem(mEnterItemID, mEnterItems);
    FoldLegacyItem(mExitItemID, mExitItems);
}

MetaOpResult DialogBranch::SerializeOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
    auto* self = static_cast<DialogBranch*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    MetaOp_SerializeDefault(self, ::GetMetaClassDescription<DialogBranch>(), nullptr, &stream);
    // Folding follows only a read that succeeded. From then on the single ids are 0 and the rest
    // of the class works with the lists alone.
    if (stream.IsReading() && !stream.HasFailed()) {
        self->FoldLegacyItems();
    }
    return SerializeOutcome(stream);
}

MetaClassDescription* DialogBranch::RegisterMetaMembers() {
    MetaRegistrar<DialogBranch> r;
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &AddToPanel);
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &DialogBranch::SerializeOp);
    r.Base<DialogBase>("Baseclass_DialogBase");
    r.Member<&DialogBranch::mName>("mName");
    r.Member<&DialogBranch::mItems>("mItems");
    // The two single ids stay registered so that the default read can still fill them from data
    // that has them; FoldLegacyItems then empties them into the lists.
    r.Member<&DialogBranch::mEnterItemID>("mEnterItemID");
    r.Member<&DialogBranch::mExitItemID>("mExitItemID");
    r.Member<&DialogBranch::mEnterItems>("mEnterItems");
    r.Member<&DialogBranch::mExitItems>("mExitItems");
    r.Member<&DialogBranch::mEnterScript>("mEnterScript");
    r.Member<&DialogBranch::mExitScript>("mExitScript");
    r.Member<&DialogBranch::mPersistBGChore>("mPersistBGChore");
    return r.Done();
}
