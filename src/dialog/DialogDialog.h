#pragma once
// A named dialog: its branches in order, one of them named "start" in any case.
#include "dialog/DialogBase.h"

class DialogBranch;

class DialogDialog : public DialogBase {
public:
    // For loading: no owner, no branch.
    DialogDialog();
    // A new dialog of `owner` always has one branch, "START".
    explicit DialogDialog(DialogResource* owner, const String& name = String());
    ~DialogDialog() override;

    static int GetElemType() { return DialogUtils::eElemDialog; }
    static void CreateDefaultProperties();

    bool ContainsBranch(int id) const;
    DialogBranch* GetBranch(int index) const;
    DialogBranch* FindBranchByName(const String& name) const;
    DialogBranch* GetStartBranch() const { return FindBranchByName(String("start")); }
    int IndexOfBranch(const DialogBranch* branch) const;
    // "branch N" with the smallest N no branch of the dialog is named.
    DialogBranch* AddBranch();
    // A copy of `source` added as a new branch, named like it with the smallest
    // suffix 1, 2 ... no branch of the dialog bears; null for a null source.
    DialogBranch* PasteBranch(const DialogBranch* source);
    void RemoveBranchAt(int index);
    bool RemoveLastBranch();
    bool RemoveBranch(const DialogBranch* branch);
    bool MoveBranch(const DialogBranch* branch, bool towardFront);
    // Replaces this dialog's tree by a copy of `other`'s, under new ids of this
    // dialog's owner.
    void CopyFrom(const DialogDialog& other);
    // "DIALOG <name>" and its branches; nothing for a dialog without branches.
    void DumpText(String& out);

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

    static MetaClassDescription* RegisterMetaMembers();

    String mName;
    DArray<int> mBranches;
};

template <> struct MetaTypeName<DialogDialog> : MetaNamed<"class DialogDialog"> {};
template <> struct MetaTypeName<Ptr<DialogDialog>> : MetaTemplateName<"class Ptr", DialogDialog> {};
template <> struct MetaLifecycleOf<DialogDialog> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
