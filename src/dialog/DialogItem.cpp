/*
 * Keeps a dialog item's ordered list of exchanges in step with the resource that holds them. The
 * item stores only exchange ids; the objects sit in the resource under those ids, so adding,
 * copying or removing one has to change both places. Calls over the whole tree, such as text
 * collection, style guides, UID checks and parent links, look each id up again and skip those that
 * yield no object. Whether the item can play is answered by a temporary DialogItemInstance, which
 * applies the playback mode stored here.
 */
#include "dialog/DialogItem.h"

#include <cctype>

#include "core/Seams.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogToolPrefs.h"
#include "dialog/DialogVisibilityTest.h"
#include "meta/MetaSerialize.h"

namespace {
constexpr const char* kDefaults = "Default_Dialog_Item.prop";
MetaOpResult AddToPanel(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOpSuccess; }

// The local starts at its member default, eSequentialLooping, so without a preference set new
// items loop in sequence.
DialogItem::EnumPlaybackMode ModePreference() {
    DialogItem::EnumPlaybackMode mode;
    if (PropertySet* prefs = PropertySet::Resolve(Seams::GetPrefs.CallOr(Handle<PropertySet>())))
        prefs->GetKeyValue<DialogItem::EnumPlaybackMode>(String(DialogToolKeys::kItemPlaybackMode), mode, true);
    return mode;
}

// "item " followed by a digit, in any case: how AddItem names new items.
bool IsGeneratedName(String name) {
    // The name came in by value, so lowering it leaves the caller's string alone.
    name.ToLower();
    // Only the first "item " counts, wherever it stands. "Big Item 3x" matches at 4 and has its
    // digit at 9, so it is generated; "item a item 3" is not, because 'a' follows the first match.
    const size_t at = name.find("item ");
    if (at == String::npos) return false;
    const size_t next = at + 5;
    return next < name.size() && std::isdigit(static_cast<unsigned char>(name[next]));
}
}  // namespace

// The numbers must stay equal to those of PlaybackMode in the header, since the exchange selection
// switches on the stored mVal.
MetaClassDescription* DialogItem::EnumPlaybackMode::RegisterMetaMembers() {
    return RegisterEnumWrapper<EnumPlaybackMode, &EnumPlaybackMode::mVal>({{"sequential_looping", 0},
                                                                          {"sequential_repeat_final", 1},
                                                                          {"sequential_die_off", 2},
                                                                          {"shuffle_repeat_all", 3},
                                                                          {"shuffle_repeat_final", 4},
                                                                          {"shuffle_die_off", 5},
                                                                          {"first_then_shuffle_repeat_remaining", 6}});
}

// Unlike the constructor below, this one does not ask the preferences, so mPlaybackMode stays at
// sequential_looping.
DialogItem::DialogItem() {
    mDialogElemType = DialogUtils::eElemItem;
    BindRule();
}

DialogItem::DialogItem(DialogResource* owner, const String& name)
    : DialogBase(owner), mName(name), mPlaybackMode(ModePreference()) {
    mDialogElemType = DialogUtils::eElemItem;
    BindRule();
}

DialogItem::~DialogItem() = default;

void DialogItem::CreateDefaultProperties() {
    PropertySet* set = CreateDefaultSet(kDefaults);
    if (!set) return;
    // This key and the exchange index below are the ones DialogItemInstance reads and writes in an
    // item's run-time record, so the spelling must match there.
    set->SetKeyValue<bool>(String("dlg visible"), true, true);
    set->SetKeyValue<int>(String("dlg current exchange index"), 0, true);
    set->SetKeyValue<bool>(String("dlg visited"), false, true);
}

Handle<PropertySet> DialogItem::GetDefaultProperties() { return DefaultSet(kDefaults); }

bool DialogItem::IsVisible() {
    return DialogVisibilityTest::Element(this, [&] {
        // The probe belongs to no run, hence the instance id of -1. It goes through the full
        // IsAvailable, which is more than a question: if the current exchange is hidden, it moves
        // the selection on.
        DialogItemInstance probe(this, String(), -1, 0);
        return probe.IsAvailable();
    });
}

bool DialogItem::ContainsExchange(int id) const { return IndexOf(mExchanges, id) >= 0; }

// The index is not checked here and must be within mExchanges. The result is null without a
// resource.
DialogExchange* DialogItem::GetExchange(int index) const {
    return mpResource ? mpResource->GetResExchange(mExchanges[index]) : nullptr;
}

// Matches by object address, not by content. A null exchange is never found, so a list entry that
// resolves to null cannot match it.
int DialogItem::IndexOfExchange(const DialogExchange* exchange) const {
    for (int i = 0; i < mExchanges.GetSize(); ++i)
        if (exchange && GetExchange(i) == exchange) return i;
    return -1;
}

// Without a resource there is nowhere to keep the exchange, so nothing is created. Otherwise the
// new exchange goes to the end of the list, which in the sequential modes makes it the last to
// play.
DialogExchange* DialogItem::AddExchange() {
    if (!mpResource) return nullptr;
    const int id = mpResource->NextExchangeID();
    auto* exchange = new DialogExchange(mpResource);
    mpResource->InsertResExchange(id, exchange);
    mExchanges.Push(id);
    exchange->mParentUID = mUID;
    return exchange;
}

DialogExchange* DialogItem::AddExchangeCopy(const DialogExchange* source) {
    // Tested before AddExchange, so that a null source does not leave an empty exchange behind.
    if (!source) return nullptr;
    DialogExchange* exchange = AddExchange();
    if (exchange) exchange->CopyFrom(*source);
    return exchange;
}

// The index must be valid; the other removal methods check before they call this.
void DialogItem::RemoveExchangeAt(int index) {
    // The id has to be read before the erase, which takes away the slot that holds it.
    const int id = mExchanges[index];
    EraseAt(mExchanges, index);
    if (mpResource) mpResource->RemoveResExchange(id);
}

bool DialogItem::RemoveLastExchange() {
    if (mExchanges.GetSize() == 0) return false;
    RemoveExchangeAt(mExchanges.GetSize() - 1);
    return true;
}

void DialogItem::RemoveAllExchanges() {
    // Each pass shortens the list by one from the back, with or without a resource, so the loop
    // ends when the list is empty.
    while (RemoveLastExchange()) {
    }
}

bool DialogItem::RemoveExchange(const DialogExchange* exchange) {
    const int index = IndexOfExchange(exchange);
    if (index < 0) return false;
    RemoveExchangeAt(index);
    return true;
}

bool DialogItem::MoveExchange(const DialogExchange* exchange, bool towardFront) {
    return SwapToward(mExchanges, IndexOfExchange(exchange), towardFront);
}

// Makes a deep copy: the exchanges are duplicated into this item's resource, so the two items
// share none afterwards.
void DialogItem::CopyFrom(const DialogItem& other) {
    RemoveAllExchanges();
    CopyBaseFrom(other);
    mName = other.mName;
    mPlaybackMode = other.mPlaybackMode;
    mExitTrigger = other.mExitTrigger;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mBranchLink = other.mBranchLink;
    mbSpoken = other.mbSpoken;
    mbAllowAutoActing = other.mbAllowAutoActing;
    mbCutscene = other.mbCutscene;
    mbResetCurExchangeOnBranchReEntry = other.mbResetCurExchangeOnBranchReEntry;
    mbFallbackModeOn = other.mbFallbackModeOn;
    mFallbackInput = other.mFallbackInput;
    mDispTextProxy.CopyFrom(other.mDispTextProxy);
    // Both resources are needed, one to look up the source ids and one to hold the copies. Without
    // either, the item keeps the copied fields and has no exchanges.
    if (!mpResource || !other.mpResource) return;
    for (int id : other.mExchanges) {
        DialogExchange* source = other.mpResource->GetResExchange(id);
        // An id the source resource cannot resolve is dropped, so the copy may have fewer
        // exchanges, still in the same order.
        if (!source) continue;
        DialogExchange* copy = nullptr;
        // The id pushed is the one this resource returns for the copy; the source's id has meaning
        // only in the other resource.
        mExchanges.Push(mpResource->AddResExchangeCopy(source, &copy));
        copy->mParentUID = mUID;
    }
}

void DialogItem::DumpExchanges(String& out) {
    // The cast down relies on having asked Child for an element of the exchange type.
    for (int id : mExchanges)
        if (auto* exchange = static_cast<DialogExchange*>(Child(DialogUtils::eElemExchange, id))) {
            exchange->DumpText(out, false);
            out += "\n\n";
        }
}

void DialogItem::CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool recurse) {
    // The item's own display text comes before those of its exchanges, which follow in list order.
    // CountsProxy decides from linesOnly whether it is included.
    if (CountsProxy(mDispTextProxy, linesOnly)) ids.Push(mDispTextProxy.mLangID);
    if (!recurse) return;
    for (int id : mExchanges)
        if (DialogBase* exchange = Child(DialogUtils::eElemExchange, id))
            exchange->CollectLangResIDs(ids, linesOnly, recurse);
}

// Same walk as CollectLangResIDs, but it tallies per id in a map; keep the two in step when the
// set of texts changes.
void DialogItem::CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool recurse) {
    if (CountsProxy(mDispTextProxy, linesOnly)) CountID(counts, mDispTextProxy.mLangID);
    if (!recurse) return;
    for (int id : mExchanges)
        if (DialogBase* exchange = Child(DialogUtils::eElemExchange, id))
            exchange->CountLangResIDs(counts, linesOnly, recurse);
}

const String& DialogItem::GetName() {
    // A generated name is only passed over here, not dropped: it is still returned at the end when
    // no text is found.
    if (!mName.empty() && !IsGeneratedName(mName)) return mName;
    if (!mDispTextProxy.GetText().empty()) return mDispTextProxy.GetText();
    if (mExchanges.GetSize() > 0)
        if (DialogExchange* first = GetExchange(0)) {
            if (!first->mDispTextProxy.GetText().empty()) return first->mDispTextProxy.GetText();
            // Once the first exchange has a line, the search ends with that line's text, even if
            // it is empty.
            if (first->mLines.GetSize() > 0) {
                DialogLine* line = first->GetLine(0);
                return line ? line->mLangResProxy.GetText() : String::EmptyString;
            }
        }
    return mName;
}

void DialogItem::PropagateStyleGuides(const Map<String, StyleGuideRef>& inherited) {
    Map<String, StyleGuideRef> local;
    // Children receive either the merge of inherited and own guides or the inherited ones
    // unchanged, so each level adds to what the level above passed down.
    if (GetStyleGuides())
        MergeStyleGuides(inherited, local);
    else
        local = inherited;
    for (int id : mExchanges)
        if (DialogBase* exchange = Child(DialogUtils::eElemExchange, id)) exchange->PropagateStyleGuides(local);
}

bool DialogItem::HasUIDs() {
    bool all = DialogBase::HasUIDs();
    // After the first element without a UID, the && keeps the remaining exchanges from being
    // asked. An id without an object does not count against the result.
    for (int id : mExchanges)
        if (DialogBase* exchange = Child(DialogUtils::eElemExchange, id)) all = all && exchange->HasUIDs();
    return all;
}

bool DialogItem::MoveChild(int childId, bool towardFront) {
    if (!ContainsExchange(childId) || !mpResource) return false;
    // The outcome of the move is not passed on: true means that the child is one of this item's
    // exchanges, not that its place changed.
    MoveExchange(mpResource->GetResExchange(childId), towardFront);
    return true;
}

int DialogItem::GetID() { return mpResource ? mpResource->GetResItemID(this) : 0; }

// Restores the parent links from the id lists, top down, by handing each exchange this item's UID
// and then letting it do the same for its children.
void DialogItem::UpdateChildParents() {
    for (int id : mExchanges)
        if (DialogBase* exchange = Child(DialogUtils::eElemExchange, id)) {
            exchange->mParentUID = mUID;
            exchange->UpdateChildParents();
        }
}

MetaClassDescription* DialogItem::GetMetaClassDescription() { return ::GetMetaClassDescription<DialogItem>(); }

MetaClassDescription* DialogItem::RegisterMetaMembers() {
    MetaRegistrar<DialogItem> r;
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &AddToPanel);
    // Its own serialise operation is the generic one.
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &MetaOp_SerializeDefault);
    r.Base<DialogBase>("Baseclass_DialogBase");
    // These are the ids alone; the exchange objects are not members of the item.
    r.Member<&DialogItem::mExchanges>("mExchanges");
    r.Member<&DialogItem::mName>("mName");
    r.Member<&DialogItem::mDispTextProxy>("mDispTextProxy");
    r.Member<&DialogItem::mPlaybackMode>("mPlaybackMode");
    r.Member<&DialogItem::mEnterScript>("mEnterScript");
    r.Member<&DialogItem::mExitScript>("mExitScript");
    r.Member<&DialogItem::mExitTrigger>("mExitTrigger");
    r.Member<&DialogItem::mBranchLink>("mBranchLink");
    r.Member<&DialogItem::mbSpoken>("mbSpoken");
    r.Member<&DialogItem::mbFallbackModeOn>("mbFallbackModeOn");
    r.Member<&DialogItem::mFallbackInput>("mFallbackInput");
    r.Member<&DialogItem::mbResetCurExchangeOnBranchReEntry>("mbResetCurExchangeOnBranchReEntry");
    r.Member<&DialogItem::mbAllowAutoActing>("mbAllowAutoActing");
    r.Member<&DialogItem::mbCutscene>("mbCutscene");
    return r.Done();
}
