#include "dialog/DialogLine.h"

#include "dialog/DialogResource.h"
#include "meta/MetaSerialize.h"

namespace {
constexpr const char* kDefaults = "Default_Dialog_Line.prop";
}

DialogLine::DialogLine() {
    mDialogElemType = DialogUtils::eElemLine;
    BindRule();
}

DialogLine::DialogLine(DialogResource* owner) : DialogBase(owner) {
    mDialogElemType = DialogUtils::eElemLine;
    BindRule();
}

DialogLine::~DialogLine() = default;

void DialogLine::CreateDefaultProperties() { CreateDefaultSet(kDefaults); }
Handle<PropertySet> DialogLine::GetDefaultProperties() { return DefaultSet(kDefaults); }

void DialogLine::CopyFrom(const DialogLine& other) {
    CopyBaseFrom(other);
    mLangResProxy.CopyFrom(other.mLangResProxy);
}

// A line counts whatever linesOnly and recurse say.
void DialogLine::CollectLangResIDs(DArray<int>& ids, bool, bool) {
    if (mLangResProxy.HasResource()) ids.Push(mLangResProxy.mLangID);
}

void DialogLine::CountLangResIDs(Map<int, int>& counts, bool, bool) {
    if (mLangResProxy.HasResource()) CountID(counts, mLangResProxy.mLangID);
}

int DialogLine::GetID() { return mpResource ? mpResource->GetResLineID(this) : 0; }

MetaClassDescription* DialogLine::GetMetaClassDescription() { return ::GetMetaClassDescription<DialogLine>(); }

int DialogLine::ReplaceLangResID(int from, int to) {
    const int previous = mLangResProxy.mLangID;
    if (previous == from) mLangResProxy.mLangID = to;
    return previous;
}

MetaOpResult DialogLine::SerializeOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
    return MetaOp_SerializeDefault(object, ::GetMetaClassDescription<DialogLine>(), nullptr, userData);
}

MetaClassDescription* DialogLine::RegisterMetaMembers() {
    MetaRegistrar<DialogLine> r;
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &DialogLine::SerializeOp);
    r.Base<DialogBase>("Baseclass_DialogBase");
    r.Member<&DialogLine::mLangResProxy>("mLangResProxy");
    return r.Done();
}
