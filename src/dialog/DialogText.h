#pragma once
// A named piece of localised display text kept beside the dialogs, fetched by
// name by scripts, the text renderer and the engine's own prompts.
#include "dialog/DialogBase.h"
#include "language/LanguageResourceProxy.h"

class DialogText : public DialogBase {
public:
    DialogText();
    explicit DialogText(DialogResource* owner, const String& name = String());
    ~DialogText() override;

    static int GetElemType() { return DialogUtils::eElemText; }

    void CopyFrom(const DialogText& other);
    LanguageResourceProxy* GetLangResProxy() { return &mLangResProxy; }

    // Texts have no default property set: an empty handle.
    Handle<PropertySet> GetDefaultProperties() override { return Handle<PropertySet>(); }
    void CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool recurse) override;
    void CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool recurse) override;
    const String& GetName() override { return mName; }
    int GetID() override;
    MetaClassDescription* GetMetaClassDescription() override;

    static MetaClassDescription* RegisterMetaMembers();

    String mName;
    LanguageResourceProxy mLangResProxy;
};

template <> struct MetaTypeName<DialogText> : MetaNamed<"class DialogText"> {};
template <> struct MetaTypeName<Ptr<DialogText>> : MetaTemplateName<"class Ptr", DialogText> {};
template <> struct MetaLifecycleOf<DialogText> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
