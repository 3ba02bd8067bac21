/*
 * Implements a named dialog element that carries one language resource proxy. Both constructors
 * set the element type before binding the rule. The two ID methods share the CountsProxy filter
 * and differ only in appending to a list or adding to a tally.
 */
#include "dialog/DialogText.h"

#include "dialog/DialogResource.h"

namespace {
MetaOpResult AddToPanel(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOpSuccess; }
}

DialogText::DialogText() {
    mDialogElemType = DialogUtils::eElemText;
    BindRule();
}

DialogText::DialogText(DialogResource* owner, const String& name) : DialogBase(owner), mName(name) {
    mDialogElemType = DialogUtils::eElemText;
    BindRule();
}

DialogText::~DialogText() = default;

void DialogText::CopyFrom(const DialogText& other) {
    CopyBaseFrom(other);
    mName = other.mName;
    mLangResProxy.CopyFrom(other.mLangResProxy);
}

// A text has one proxy and no nested elements to descend into, so the recurse flag goes unused.
void DialogText::CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool) {
    if (CountsProxy(mLangResProxy, linesOnly)) ids.Push(mLangResProxy.mLangID);
}

void DialogText::CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool) {
    if (CountsProxy(mLangResProxy, linesOnly)) CountID(counts, mLangResProxy.mLangID);
}

// The ID is not stored here: the resource works it out from this pointer, and a text without a
// resource gives 0.
int DialogText::GetID() { return mpResource ? mpResource->GetResTextID(this) : 0; }

MetaClassDescription* DialogText::GetMetaClassDescription() { return ::GetMetaClassDescription<DialogText>(); }

MetaClassDescription* DialogText::RegisterMetaMembers() {
    MetaRegistrar<DialogText> r;
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &AddToPanel);
    r.Base<DialogBase>("Baseclass_DialogBase");
    r.Member<&DialogText::mName>("mName");
    r.Member<&DialogText::mLangResProxy>("mLangResProxy");
    return r.Done();
}
