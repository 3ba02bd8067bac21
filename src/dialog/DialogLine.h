#pragma once
// One spoken line of an exchange: a reference to a language line, which gives
// the speaker, the localised text, the voice and the lip-sync animation.
#include "dialog/DialogBase.h"
#include "language/LanguageResourceProxy.h"

class DialogLine : public DialogBase {
public:
    DialogLine();
    explicit DialogLine(DialogResource* owner);
    ~DialogLine() override;

    static int GetElemType() { return DialogUtils::eElemLine; }
    static void CreateDefaultProperties();

    void CopyFrom(const DialogLine& other);

    Handle<PropertySet> GetDefaultProperties() override;
    void CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool recurse) override;
    void CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool recurse) override;
    int GetID() override;
    MetaClassDescription* GetMetaClassDescription() override;
    // When the line's id is `from` it becomes `to`; answers the previous id.
    virtual int ReplaceLangResID(int from, int to);

    static MetaOperationFn SerializeOp;
    static MetaClassDescription* RegisterMetaMembers();

    LanguageResourceProxy mLangResProxy;
};

template <> struct MetaTypeName<DialogLine> : MetaNamed<"class DialogLine"> {};
template <> struct MetaTypeName<Ptr<DialogLine>> : MetaTemplateName<"class Ptr", DialogLine> {};
template <> struct MetaLifecycleOf<DialogLine> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
