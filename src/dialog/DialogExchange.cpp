#include "dialog/DialogExchange.h"

#include "dialog/DialogResource.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"

namespace {
constexpr const char* kDefaults = "Default_Dialog_Exchange.prop";
MetaOpResult AddToPanel(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOpSuccess; }
}  // namespace

DialogExchange::DialogExchange() {
    mDialogElemType = DialogUtils::eElemExchange;
    BindRule();
}

DialogExchange::DialogExchange(DialogResource* owner) : DialogBase(owner) {
    mDialogElemType = DialogUtils::eElemExchange;
    BindRule();
}

DialogExchange::~DialogExchange() = default;

void DialogExchange::CreateDefaultProperties() { CreateDefaultSet(kDefaults); }
Handle<PropertySet> DialogExchange::GetDefaultProperties() { return DefaultSet(kDefaults); }

bool DialogExchange::ContainsLine(int id) const { return IndexOf(mLines, id) >= 0; }

DialogLine* DialogExchange::GetLine(int index) const {
    return mpResource ? mpResource->GetResLine(mLines[index]) : nullptr;
}

DialogLine* DialogExchange::AddLine() {
    if (!mpResource) return nullptr;
    const int id = mpResource->NextLineID();
    auto* line = new DialogLine(mpResource);
    mpResource->InsertResLine(id, line);
    mLines.Push(id);
    line->mParentUID = mUID;
    return line;
}

void DialogExchange::AddLineCopy(const DialogLine* source) {
    if (!source) return;
    if (DialogLine* line = AddLine()) line->CopyFrom(*source);
}

void DialogExchange::RemoveLineAt(int index) {
    const int id = mLines[index];
    EraseAt(mLines, index);
    if (mpResource) mpResource->RemoveResLine(id);
}

bool DialogExchange::RemoveLastLine() {
    if (mLines.GetSize() == 0) return false;
    RemoveLineAt(mLines.GetSize() - 1);
    return true;
}

void DialogExchange::CopyFrom(const DialogExchange& other) {
    RemoveAllChildren();
    CopyBaseFrom(other);
    mBranchLink = other.mBranchLink;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mExitTrigger = other.mExitTrigger;
    mDispTextProxy.CopyFrom(other.mDispTextProxy);
    mhChore = other.mhChore;
    if (!mpResource || !other.mpResource) return;
    for (int id : other.mLines) {
        DialogLine* source = other.mpResource->GetResLine(id);
        if (!source) continue;
        DialogLine* copy = nullptr;
        mLines.Push(mpResource->AddResLineCopy(source, &copy));
        copy->mParentUID = mUID;
    }
}

void DialogExchange::RemoveAllChildren() {
    while (RemoveLastLine()) {
    }
}

void DialogExchange::CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool recurse) {
    if (CountsProxy(mDispTextProxy, linesOnly)) ids.Push(mDispTextProxy.mLangID);
    if (!recurse) return;
    for (int id : mLines)
        if (DialogBase* line = Child(DialogUtils::eElemLine, id)) line->CollectLangResIDs(ids, linesOnly, recurse);
}

void DialogExchange::CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool recurse) {
    if (CountsProxy(mDispTextProxy, linesOnly)) CountID(counts, mDispTextProxy.mLangID);
    if (!recurse) return;
    for (int id : mLines)
        if (DialogBase* line = Child(DialogUtils::eElemLine, id)) line->CountLangResIDs(counts, linesOnly, recurse);
}

const String& DialogExchange::GetName() {
    if (!mDispTextProxy.GetText().empty()) return mDispTextProxy.GetText();
    mDisplayName = String();
    if (mLines.GetSize() > 0)
        if (DialogLine* first = GetLine(0)) mDisplayName = first->mLangResProxy.GetText();
    return mDisplayName;
}

void DialogExchange::PropagateStyleGuides(const Map<String, StyleGuideRef>& inherited) {
    mResolvedStyleGuides = Map<String, StyleGuideRef>();
    MergeStyleGuides(inherited, mResolvedStyleGuides);
}

bool DialogExchange::HasUIDs() {
    bool all = DialogBase::HasUIDs();
    for (int id : mLines)
        if (DialogBase* line = Child(DialogUtils::eElemLine, id)) all = all && line->HasUIDs();
    return all;
}

int DialogExchange::GetID() { return mpResource ? mpResource->GetResExchangeID(this) : 0; }

void DialogExchange::UpdateChildParents() {
    for (int id : mLines)
        if (DialogBase* line = Child(DialogUtils::eElemLine, id)) line->mParentUID = mUID;
}

MetaClassDescription* DialogExchange::GetMetaClassDescription() {
    return ::GetMetaClassDescription<DialogExchange>();
}

MetaOpResult DialogExchange::SerializeOp(void* object, MetaClassDescription*, MetaMemberDescription*,
                                         void* userData) {
    auto* self = static_cast<DialogExchange*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    MetaOp_SerializeDefault(self, ::GetMetaClassDescription<DialogExchange>(), nullptr, &stream);
    if (stream.IsReading())
        self->mRule.mFlags.mFlags = int(uint32_t(self->mRule.mFlags.mFlags) | 0x1u);
    return SerializeOutcome(stream);
}

MetaClassDescription* DialogExchange::RegisterMetaMembers() {
    MetaRegistrar<DialogExchange> r;
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &AddToPanel);
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &DialogExchange::SerializeOp);
    r.Base<DialogBase>("Baseclass_DialogBase");
    r.Member<&DialogExchange::mLines>("mLines");
    r.Member<&DialogExchange::mBranchLink>("mBranchLink");
    r.Member<&DialogExchange::mEnterScript>("mEnterScript");
    r.Member<&DialogExchange::mExitScript>("mExitScript");
    r.Member<&DialogExchange::mDispTextProxy>("mDispTextProxy");
    r.Member<&DialogExchange::mExitTrigger>("mExitTrigger");
    r.Member<&DialogExchange::mhChore>("mhChore");
    return r.Done();
}
