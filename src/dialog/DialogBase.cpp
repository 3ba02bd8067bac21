/*
 * Holds what dialog elements have in common: the link to their DialogResource, the rule,
 * background chore, style guides and file form. Parents and children are not held by pointer but
 * looked up in mpResource by UID or ID, so without a resource these lookups give null. The style
 * guide list is owned, made on demand, merged with inherited guides by MergeStyleGuides and
 * written only when it exists. Helpers for language database lines and for default property sets
 * kept in gpObjCache are here too.
 */
#include "dialog/DialogBase.h"

#include <new>
#include <utility>

#include "core/EngineHeap.h"

#include "core/Console.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogVisibilityTest.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageResourceProxy.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/ObjCache.h"
#include "scene/GameLogic.h"

namespace {
constexpr const char* kChannel = "Dialog System";
}

// ---- language text ----

int DialogUtils::SetLanguageText(int id, const String& text) {
    // Gives the ID on success, 0 when no line has that ID, and -1 without a database. An empty
    // text is stored too, but also answers -1.
    Handle<LanguageDatabase> database = LanguageDatabase::GetCurrent();
    LanguageDatabase* db = database.GetObject().Get();
    if (!db) {
        ConsoleReport(0, kChannel, String("No language database is loaded"));
        return -1;
    }
    Ptr<LanguageResource> line = db->GetResource(id);
    if (!line) return 0;
    line->SetText(text);
    return text.empty() ? -1 : id;
}

String DialogUtils::GetLanguageText(int id) {
    // An empty string can mean no database, no such line or a line without text; only the first is
    // reported to the console.
    Handle<LanguageDatabase> database = LanguageDatabase::GetCurrent();
    LanguageDatabase* db = database.GetObject().Get();
    if (!db) {
        ConsoleReport(0, kChannel, String("No language database is loaded"));
        return String();
    }
    Ptr<LanguageResource> line = db->GetResource(id);
    return line ? line->GetText() : String();
}

// ---- the element part ----

void* DialogBase::operator new(size_t size) {
    void* block = EngineAlloc(size);
    // This operator new is not noexcept, so it must throw rather than return null: a new
    // expression would go on to construct the element at the null address.
    if (!block) throw std::bad_alloc();
    return block;
}

void DialogBase::operator delete(void* p) { EngineFree(p); }

DialogBase::DialogBase(DialogResource* owner) : mpResource(owner) {}

DialogBase::~DialogBase() {
    delete mpStyleGuides;
    mpStyleGuides = nullptr;
    mpResource = nullptr;
}

void DialogBase::BindRule() {
    mRule.mFlags.mFlags = int(uint32_t(mRule.mFlags.mFlags) | 0x4u);
    // The rule's constructor bound it to the set current then; binding its
    // (still empty) groups again to the same set would change nothing.
    const Handle<PropertySet>& logic = GetGameLogicPropertiesHandle();
    if (!(mRule.GetLogicProperties() == logic)) mRule.SetLogicProperties(logic);
}

void DialogBase::CopyBaseFrom(const DialogBase& other) {
    // An owner already set is kept. The UIDs and the style guide list are not copied, so the copy
    // takes neither the other's identity nor a second pointer to its owned list.
    if (!mpResource) mpResource = other.mpResource;
    mDialogElemType = other.mDialogElemType;
    mRule = other.mRule;
    mhBackgroundChore = other.mhBackgroundChore;
    mDependentVisBranch = other.mDependentVisBranch;
}

DialogBase* DialogBase::Child(int kind, int id) const {
    if (!mpResource) return nullptr;
    switch (kind) {
    case DialogUtils::eElemBranch: return mpResource->GetResBranch(id);
    case DialogUtils::eElemItem: return mpResource->GetResItem(id);
    case DialogUtils::eElemExchange: return mpResource->GetResExchange(id);
    case DialogUtils::eElemLine: return mpResource->GetResLine(id);
    default: return nullptr;
    }
}

bool DialogBase::CountsProxy(LanguageResourceProxy& proxy, bool linesOnly) {
    return !linesOnly && proxy.HasResource();
}

void DialogBase::CountID(Map<int, int>& counts, int id) { ++counts[id]; }

int DialogBase::IndexOf(const DArray<int>& list, int id) {
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i] == id) return i;
    return -1;
}

void DialogBase::EraseAt(DArray<int>& list, int index) {
    // Shifts the tail down to keep the order: erasing index 0 of 4, 7, 9 leaves 7, 9. The index
    // must be valid, since the size drops by one whatever it is, even for the -1 of IndexOf.
    for (int i = index; i + 1 < list.GetSize(); ++i) list[i] = list[i + 1];
    --list.mSize;
}

bool DialogBase::SwapToward(DArray<int>& list, int index, bool towardFront) {
    const int other = towardFront ? index - 1 : index + 1;
    // Also turns down the -1 of IndexOf and moves past either end: with three entries, moving
    // index 2 away from the front gives other = 3 and fails.
    if (index < 0 || other < 0 || other >= list.GetSize()) return false;
    std::swap(list[index], list[other]);
    return true;
}

void DialogBase::CollectLangResIDs(DArray<int>&, bool, bool) {}
void DialogBase::CountLangResIDs(Map<int, int>&, bool, bool) {}

const String& DialogBase::GetName() {
    static const String kEmpty;
    return kEmpty;
}

void DialogBase::RefreshStyleGuides(int, int, bool resolve) {
    if (resolve && mpResource) mpResource->ResolveStyleGuides();
}

void DialogBase::PropagateStyleGuides(const Map<String, StyleGuideRef>&) {}

DialogBase* DialogBase::GetParent() {
    // 0 means none: an element without a UID is no one's parent.
    if (!mpResource || mParentUID == 0u) return nullptr;
    return mpResource->FindElementByUID(mParentUID);
}

bool DialogBase::MoveInParent(bool towardFront) {
    // The parent is given the child's GetID(), the resource the element's UID. An element whose
    // parent is not found is treated as top-level.
    if (DialogBase* parent = GetParent()) return parent->MoveChild(GetID(), towardFront);
    return mpResource ? mpResource->MoveTopLevelElement(mUID, towardFront) : false;
}

bool DialogBase::MoveChild(int, bool) { return true; }

MetaClassDescription* DialogBase::GetMetaClassDescription() {
    return ::GetMetaClassDescription<DialogBase>();
}

Handle<Chore> DialogBase::GetBackgroundChore(bool fallBackToParent) {
    if (mhBackgroundChore.GetHandleObjectPointer()) return mhBackgroundChore;
    if (fallBackToParent && mpResource && mParentUID != 0u)
        if (DialogBase* parent = GetParent()) return parent->GetBackgroundChore(false);
    return Handle<Chore>();
}

bool DialogBase::IsDependentVisBranchVisible() {
    // No branch named means nothing to depend on, so the answer is visible; a named branch that
    // cannot be found means hidden.
    if (mDependentVisBranch.empty()) return true;
    if (!mpResource) return false;
    const DialogBranch* branch = nullptr;
    for (auto& [id, candidate] : mpResource->mResBranches)
        if (candidate && candidate->mName.IsEqualNoCase(mDependentVisBranch)) {
            branch = candidate.Get();
            break;
        }
    if (!branch) return false;
    return DialogVisibilityTest::Branch(branch, [&] {
        // One item that exists, is visible and is not in fallback mode is enough.
        for (int itemId : branch->mItems) {
            DialogItem* item = mpResource->GetResItem(itemId);
            if (item && item->IsVisible() && !item->mbFallbackModeOn) return true;
        }
        return false;
    });
}

void DialogBase::UpdateRuleName() {
    // An empty rule gets an empty name; otherwise resource R and element E give "R:E".
    if (mRule.IsEmpty()) {
        mRule.mName = String();
        return;
    }
    mRule.mName = GetResourceName() + String(":") + GetName();
}

void DialogBase::MergeStyleGuides(const Map<String, StyleGuideRef>& inherited, Map<String, StyleGuideRef>& out) {
    // Own guides go in first and inherited ones only fill the keys still free, so an element
    // overrides what it inherits. The out map should start empty: a key already there beats the
    // element's own guide and is reported as a duplicate. Inherited keys are used as they stand,
    // so they must already be in the lower-case form without extension that is built here.
    if (mpStyleGuides) {
        for (StyleGuideRef& ref : *mpStyleGuides) {
            ref.ApplyStyleGuideMapper();
            String key = ref.mhStyleGuide.GetObjectName();
            key.RemoveExtension();
            key.ToLower();
            if (out.Find(key)) {
                ConsoleReportf(0, kChannel, "Style guide \"%s\" is given twice to \"%s\"; the first one counts",
                               key.c_str(), GetName().c_str());
                continue;
            }
            out.Insert(key, ref);
        }
    }
    for (const auto& [key, ref] : inherited)
        if (!out.Find(key)) out.Insert(key, ref);
}

String DialogBase::GetResourceName() const { return mpResource ? mpResource->GetObjectName() : String(); }

HandleBase DialogBase::GetResourceHandle() const {
    if (!gpObjCache || !mpResource) return HandleBase();
    return gpObjCache->Find(mpResource->GetObjectName());
}

DCArray<StyleGuideRef>& DialogBase::MakeStyleGuides() {
    // A list made here counts as present even while empty: SerializeOp then sets mbHasStyleGuides
    // and writes it.
    if (!mpStyleGuides) mpStyleGuides = new DCArray<StyleGuideRef>;
    return *mpStyleGuides;
}

// ---- file form ----

MetaOpResult DialogBase::SerializeOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
    auto* self = static_cast<DialogBase*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    // Set before the default pass, because the flag is one of the registered members. On reading,
    // that pass fills the flag in, and it then tells whether a list follows.
    if (stream.IsWriting()) self->mbHasStyleGuides = self->mpStyleGuides != nullptr;
    MetaOp_SerializeDefault(self, ::GetMetaClassDescription<DialogBase>(), nullptr, &stream);
    if (self->mbHasStyleGuides && !stream.HasFailed()) {
        if (stream.IsReading()) {
            // Reading starts from a fresh list, so no entries from before the read remain.
            delete self->mpStyleGuides;
            self->mpStyleGuides = new DCArray<StyleGuideRef>;
        }
        if (self->mpStyleGuides)
            PerformSerialize(self->mpStyleGuides, ::GetMetaClassDescription<DCArray<StyleGuideRef>>(), stream);
    }
    return SerializeOutcome(stream);
}

MetaClassDescription* DialogBase::RegisterMetaMembers() {
    MetaRegistrar<DialogBase> r;
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &DialogBase::SerializeOp);
    r.Member<&DialogBase::mDialogElemType, int, DialogUtils::DialogElemT>("mDialogElemType", MemberFlag_EnumValues)
        .EnumValues({{"eElemLine", 0},
                     {"eElemExchange", 1},
                     {"eElemItem", 2},
                     {"eElemBranch", 3},
                     {"eElemDialog", 4},
                     {"eElemText", 5}});
    r.Member<&DialogBase::mUID>("mUID");
    r.Member<&DialogBase::mVisConditions>("mVisConditions");
    r.Member<&DialogBase::mPostActions>("mPostActions");
    r.Member<&DialogBase::mhBackgroundChore>("mhBackgroundChore");
    r.Member<&DialogBase::mRule>("mRule");
    r.Member<&DialogBase::mbHasStyleGuides>("mbHasStyleGuides");
    r.Member<&DialogBase::mDependentVisBranch>("mDependentVisBranch");
    ::GetMetaClassDescription<DCArray<StyleGuideRef>>();
    return r.Done();
}

// ---- default property sets ----

Handle<PropertySet> DialogBase::DefaultSet(const char* name) {
    if (!gpObjCache) return Handle<PropertySet>();
    return Handle<PropertySet>(gpObjCache->Find(String(name)));
}

PropertySet* DialogBase::CreateDefaultSet(const char* name) {
    if (!gpObjCache) return nullptr;
    // A set already cached under this name is answered instead, so repeated calls do not make a
    // second one.
    if (gpObjCache->Contains(String(name))) return PropertySet::Resolve(gpObjCache->Find(String(name)));
    auto* set = static_cast<PropertySet*>(::GetMetaClassDescription<PropertySet>()->New());
    if (!set) return nullptr;
    const HandleBase& handle = gpObjCache->Create(String(name), set, ::GetMetaClassDescription<PropertySet>());
    if (HandleObjectInfo* record = handle.mpHandleObjectInfo) record->SetFlags(HandleObjectInfo::eNotPurgeable);
    return set;
}

void RegisterDialogElementClasses() {
    DialogDialog::CreateDefaultProperties();
    DialogBranch::CreateDefaultProperties();
    DialogItem::CreateDefaultProperties();
    DialogExchange::CreateDefaultProperties();
    DialogLine::CreateDefaultProperties();
}
