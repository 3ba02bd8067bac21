#pragma once
// One exchange of an item: an ordered run of lines played as one chore, with its
// own display text, scripts, exit trigger and branch link, and the style guides
// in force for its speakers.
#include <memory>

#include "dialog/DialogBase.h"
#include "language/LanguageResourceProxy.h"

class DialogLine;

class DialogExchange : public DialogBase {
public:
    DialogExchange();
    explicit DialogExchange(DialogResource* owner);
    ~DialogExchange() override;

    static int GetElemType() { return DialogUtils::eElemExchange; }
    static void CreateDefaultProperties();

    bool ContainsLine(int id) const;
    DialogLine* GetLine(int index) const;
    DialogLine* AddLine();
    void AddLineCopy(const DialogLine* source);
    void RemoveLineAt(int index);
    bool RemoveLastLine();
    // Copies share the source's chore.
    void CopyFrom(const DialogExchange& other);

    // One line through a chore rebuild; the pointers own nothing.
    struct LineInfo {
        String mAgentName;
        StyleGuideRef* mpStyleGuideRef = nullptr;
        LanguageResourceProxy* mpLangResProxy = nullptr;
    };
    // A new empty chore file "<name>.chore" under "Chores\\Dialog\\" of the
    // game data home, under a name no mounted location holds yet ("_" put in
    // front until free); mhChore then names it. An empty name clears mhChore.
    Handle<Chore>& CreateChore(String name);
    // Lays the lines' language resources out on mhChore, one after another with
    // a short random gap, each speaker an agent with its style guide, then
    // auto-acts the chore and saves it. `styleGuides` defaults to
    // ResolvedStyleGuides(); `importKeys` gives the chore's editor keys.
    void BuildChore(PropertySet* importKeys, Map<String, StyleGuideRef>* styleGuides);
    // The speakers become chore agents; their earlier line tracks go.
    void SyncChoreAgents(DCArray<LineInfo>& infos);
    void LayOutLineResources(DCArray<LineInfo>& infos);
    // The chore's style-guide map names each speaker's guide; auto-acting runs.
    void ApplyLineStyleGuides(DCArray<LineInfo>& infos);

    // "Exchange:<<id:N>>" (unless withoutHeader), then each line's dump on a line.
    void DumpText(String& out, bool withoutHeader);
    // The dump without header and "<<...>>" markers: "PREFIX:\ttext" per line.
    void GetPlainText(String& out);

    Handle<PropertySet> GetDefaultProperties() override;
    void RemoveAllChildren() override;
    void CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool recurse) override;
    void CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool recurse) override;
    // The display text; else the first line's text (empty without lines).
    const String& GetName() override;
    void RefreshStyleGuides(int, int, bool) override {}
    void PropagateStyleGuides(const Map<String, StyleGuideRef>& inherited) override;
    bool IsVisible() override { return mRule.TestConditions(); }
    bool HasUIDs() override;
    int GetID() override;
    void UpdateChildParents() override;
    MetaClassDescription* GetMetaClassDescription() override;

    // A read's last step: an exchange's rule always carries bit 0x1.
    void MarkRuleRead() { mRule.mFlags.mFlags = int(uint32_t(mRule.mFlags.mFlags) | 0x1u); }
    static MetaOperationFn SerializeOp;
    static MetaClassDescription* RegisterMetaMembers();

    DArray<int> mLines;
    String mBranchLink;
    String mEnterScript;
    String mExitScript;
    LanguageResourceProxy mDispTextProxy;
    int32_t mExitTrigger = 0;
    Handle<Chore> mhChore;

    // Not stored: filled by style-guide propagation (made on first use).
    Map<String, StyleGuideRef>& ResolvedStyleGuides();

private:
    // Behind a pointer: most exchanges never have guides resolved, and
    // without it an exchange fits the heap's small blocks. Wrapped, as a Map
    // has virtual functions but no virtual destructor.
    struct Resolved {
        Map<String, StyleGuideRef> mGuides;
    };
    std::unique_ptr<Resolved> mpResolvedStyleGuides;
};

template <> struct MetaTypeName<DialogExchange> : MetaNamed<"class DialogExchange"> {};
template <> struct MetaTypeName<Ptr<DialogExchange>> : MetaTemplateName<"class Ptr", DialogExchange> {};
template <> struct MetaLifecycleOf<DialogExchange> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
