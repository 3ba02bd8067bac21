/*
 * Keeps a dialog's branches as an ordered list of ids, while the branch objects are held by the
 * owning DialogResource. Lookups resolve the ids through that owner and skip those that give no
 * branch; adding, copying and removing change both the list and the owner, so the two must stay in
 * step. Work on the whole tree, such as collecting language ids or passing on style guides, is
 * handed down to the branches in list order.
 */
#include "dialog/DialogDialog.h"

#include "dialog/DialogResource.h"
#include "meta/MetaOpDefaults.h"

namespace {
constexpr const char* kDefaults = "Default_Dialog_Dialog.prop";
MetaOpResult AddToPanel(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOpSuccess; }
}  // namespace

DialogDialog::DialogDialog() {
    mDialogElemType = DialogUtils::eElemDialog;
    BindRule();
}

DialogDialog::DialogDialog(DialogResource* owner, const String& name) : DialogBase(owner), mName(name) {
    mDialogElemType = DialogUtils::eElemDialog;
    // AddBranch gives a generated name first, which is replaced here. Without an owner it returns
    // null and the dialog stays empty.
    if (DialogBranch* start = AddBranch()) start->mName = String("START");
    BindRule();
}

DialogDialog::~DialogDialog() = default;

void DialogDialog::CreateDefaultProperties() { CreateDefaultSet(kDefaults); }
Handle<PropertySet> DialogDialog::GetDefaultProperties() { return DefaultSet(kDefaults); }

bool DialogDialog::ContainsBranch(int id) const { return IndexOf(mBranches, id) >= 0; }

// `index` is not checked and must lie in 0 to size - 1. Null means no owner or an id the owner
// cannot resolve, so callers test the result.
DialogBranch* DialogDialog::GetBranch(int index) const {
    return mpResource ? mpResource->GetResBranch(mBranches[index]) : nullptr;
}

DialogBranch* DialogDialog::FindBranchByName(const String& name) const {
    for (int i = 0; i < mBranches.GetSize(); ++i)
        if (DialogBranch* branch = GetBranch(i); branch && branch->mName.IsEqualNoCase(name)) return branch;
    return nullptr;
}

// The test of `branch` keeps a null argument from matching an id that resolves to null; the answer
// is then -1.
int DialogDialog::IndexOfBranch(const DialogBranch* branch) const {
    for (int i = 0; i < mBranches.GetSize(); ++i)
        if (branch && GetBranch(i) == branch) return i;
    return -1;
}

// Names are compared without regard to case: beside "START", "branch 1" and "Branch 2" the new one
// is "branch 3". The id joins mBranches last, after the owner can resolve it.
DialogBranch* DialogDialog::AddBranch() {
    if (!mpResource) return nullptr;
    String name = UniqueName("branch ", [this](const String& n) { return FindBranchByName(n) != nullptr; });
    const int id = mpResource->NextBranchID();
    auto* branch = new DialogBranch(mpResource);
    mpResource->InsertResBranch(id, branch);
    branch->mName = name;
    branch->mParentUID = mUID;
    mBranches.Push(id);
    return branch;
}

DialogBranch* DialogDialog::PasteBranch(const DialogBranch* source) {
    if (!source) return nullptr;
    auto taken = [this](const String& n) { return FindBranchByName(n) != nullptr; };
    String name = source->mName;
    // A free name is kept as it is; a taken one gets a number directly after it, so "Shop" pasted
    // beside "shop" becomes "Shop1". This is settled before AddBranch, and assigned after CopyFrom
    // so that it replaces whatever name the copying leaves.
    if (taken(name)) name = UniqueName(source->mName.c_str(), taken);
    DialogBranch* branch = AddBranch();
    if (!branch) return nullptr;
    branch->CopyFrom(*source);
    branch->mName = name;
    return branch;
}

void DialogDialog::DumpText(String& out) {
    if (mBranches.GetSize() == 0) return;
    out += "DIALOG ";
    out += mName;
    out += "\n---------------------------------------------------------------------\n\n";
    for (int id : mBranches)
        if (auto* branch = static_cast<DialogBranch*>(Child(DialogUtils::eElemBranch, id))) {
            branch->DumpText(out);
            out += "\n\n";
        }
}

// The id is read before the erase shifts the list, and it leaves the list before the owner drops
// the branch, so mBranches does not refer to a removed one.
void DialogDialog::RemoveBranchAt(int index) {
    const int id = mBranches[index];
    EraseAt(mBranches, index);
    if (mpResource) mpResource->RemoveResBranch(id);
}

bool DialogDialog::RemoveLastBranch() {
    if (mBranches.GetSize() == 0) return false;
    RemoveBranchAt(mBranches.GetSize() - 1);
    return true;
}

bool DialogDialog::RemoveBranch(const DialogBranch* branch) {
    const int index = IndexOfBranch(branch);
    if (index < 0) return false;
    RemoveBranchAt(index);
    return true;
}

bool DialogDialog::MoveBranch(const DialogBranch* branch, bool towardFront) {
    return SwapToward(mBranches, IndexOfBranch(branch), towardFront);
}

// `other` must be a different dialog, since this one's branches are removed before the source is
// read. If either side has no owner, only the base data and the name are copied. Copies get this
// dialog's UID as parent.
void DialogDialog::CopyFrom(const DialogDialog& other) {
    RemoveAllChildren();
    CopyBaseFrom(other);
    mName = other.mName;
    if (!mpResource || !other.mpResource) return;
    for (int id : other.mBranches) {
        DialogBranch* source = other.mpResource->GetResBranch(id);
        if (!source) continue;
        DialogBranch* copy = nullptr;
        mBranches.Push(mpResource->AddResBranchCopy(source, &copy));
        copy->mParentUID = mUID;
    }
}

void DialogDialog::RemoveAllChildren() {
    while (RemoveLastBranch()) {
    }
}

// A dialog adds no id of its own, so without `recurse` the list is left untouched.
void DialogDialog::CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool recurse) {
    if (!recurse) return;
    for (int id : mBranches)
        if (DialogBase* branch = Child(DialogUtils::eElemBranch, id)) branch->CollectLangResIDs(ids, linesOnly, recurse);
}

void DialogDialog::CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool recurse) {
    if (!recurse) return;
    for (int id : mBranches)
        if (DialogBase* branch = Child(DialogUtils::eElemBranch, id)) branch->CountLangResIDs(counts, linesOnly, recurse);
}

void DialogDialog::RefreshStyleGuides(int first, int second, bool resolve) {
    DialogBase::RefreshStyleGuides(first, second, resolve);
    for (int id : mBranches)
        if (DialogBase* branch = Child(DialogUtils::eElemBranch, id)) branch->RefreshStyleGuides(first, second, resolve);
}

// Works on a local map, so what this dialog adds reaches its own branches but not the caller's
// map. Without guides of its own it passes the inherited ones on unchanged.
void DialogDialog::PropagateStyleGuides(const Map<String, StyleGuideRef>& inherited) {
    Map<String, StyleGuideRef> local;
    if (GetStyleGuides())
        MergeStyleGuides(inherited, local);
    else
        local = inherited;
    for (int id : mBranches)
        if (DialogBase* branch = Child(DialogUtils::eElemBranch, id)) branch->PropagateStyleGuides(local);
}

bool DialogDialog::HasUIDs() {
    bool all = DialogBase::HasUIDs();
    for (int id : mBranches)
        if (DialogBase* branch = Child(DialogUtils::eElemBranch, id)) all = all && branch->HasUIDs();
    return all;
}

// The result tells whether the child belongs to this dialog, not whether it moved: what MoveBranch
// returns is dropped.
bool DialogDialog::MoveChild(int childId, bool towardFront) {
    if (!ContainsBranch(childId) || !mpResource) return false;
    MoveBranch(mpResource->GetResBranch(childId), towardFront);
    return true;
}

int DialogDialog::GetID() { return mpResource ? mpResource->GetResDialogID(this) : 0; }

// Each branch gets its parent UID before it updates its own children, so the tree is put right
// from the top down.
void DialogDialog::UpdateChildParents() {
    for (int id : mBranches)
        if (DialogBase* branch = Child(DialogUtils::eElemBranch, id)) {
            branch->mParentUID = mUID;
            branch->UpdateChildParents();
        }
}

MetaClassDescription* DialogDialog::GetMetaClassDescription() { return ::GetMetaClassDescription<DialogDialog>(); }

// Describes the name and the list of ids; the branch objects themselves are not members and so not
// covered here.
MetaClassDescription* DialogDialog::RegisterMetaMembers() {
    MetaRegistrar<DialogDialog> r;
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &AddToPanel);
    r.Base<DialogBase>("Baseclass_DialogBase");
    r.Member<&DialogDialog::mName>("mName");
    r.Member<&DialogDialog::mBranches>("mBranches");
    return r.Done();
}
