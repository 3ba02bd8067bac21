/*
 * Turns the rise and fall of a clock's contribution into calls of script functions. Display ties a
 * line to a clock, Update compares the contribution with the one kept from the last update, and
 * Detach makes the closing calls still owed when the clock stops, is replaced or the subtitle
 * dies. All subtitles share the list, the id counter, the four callback names and the set of open
 * sequences. The state that marks a call as owed is cleared before the call, because a script may
 * come back into this code.
 */
#include "language/Subtitle.h"

#include <climits>
#include <string>

#include "anim/AnimationMixer.h"  // the reflected name of Ptr<PlaybackController>
#include "core/Console.h"
#include "core/FunctionBase.h"
#include "core/Seams.h"
#include "dialog/DialogInstance.h"
#include "language/TextMarkup.h"
#include "resource/HandleMeta.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"

namespace {

// Built on first use, so a subtitle made during static initialisation still finds a list to join.
LinkedList<Subtitle>& Subtitles() {
    static LinkedList<Subtitle> list;
    return list;
}

int gNextID = 1;

struct CallbackNames {
    String mCreate;
    String mDestroy;
    String mBeginSequence;
    String mEndSequence;
};
CallbackNames& Names() {
    static CallbackNames names;
    return names;
}

// Keyed by name alone: two lines that open the same sequence share one entry, and the first close
// removes it.
Set<String>& ActiveSequences() {
    static Set<String> sequences;
    return sequences;
}

// 2147483647 is followed by 1.
int IDAfter(int id) { return id >= INT_MAX || id < 1 ? 1 : id + 1; }

// Calls the global function `name` (with the subtitle id when `withID`) as a
// new script thread, when it exists; a name of no function is said.
void CallScriptFunction(const char* kind, const String& name, bool withID, int id) {
    if (!ScriptManager::CallbackIsDue(kind, name)) return;
    auto pushID = [](lua_State* L, const void* value) { ScriptManager::PushNumber(L, *static_cast<const int*>(value)); };
    // The unary plus turns the captureless lambda into a plain function pointer, the type that the
    // null arm then takes too.
    ScriptManager::CallFunction(name, withID ? +pushID : nullptr, &id);
}

// What is left of the clock: its length less its time.
float Remaining(const PlaybackController& controller) { return controller.mLength - controller.GetTime(); }

}  // namespace

// The id is chosen before the object joins the list, so NextFreeID searches only the other
// subtitles.
Subtitle::Subtitle() : mSubtitleID(NextFreeID()) { Subtitles().AddTail(this); }

// The bases are built afresh, so the copy does not take over the other's list links. The last
// contribution is copied: a copy of a line seen at 0.5 gets no second create call while the clock
// stays above 0, but gets a destroy call under its own id when it falls.
Subtitle::Subtitle(const Subtitle& other)
    : Periodic(),
      ListNode<Subtitle>(),
      mSequenceName(other.mSequenceName),
      mSequenceFlags(other.mSequenceFlags),
      mpController(other.mpController),
      mhLanguageResource(other.mhLanguageResource),
      mSubtitleID(NextFreeID()),
      mDialogInstanceID(other.mDialogInstanceID),
      mbAdvanceToEnd(other.mbAdvanceToEnd),
      mbSequenceEndDue(other.mbSequenceEndDue),
      mLastContribution(other.mLastContribution) {
    Subtitles().AddTail(this);
}

Subtitle::~Subtitle() {
    // Must come before the removal from the list. The destroy and end callbacks look the subtitle
    // up by id to see whether it is suppressed; once unlinked it would not be found, and a hidden
    // line would be announced.
    Detach();
    Subtitles().Remove(this);
}

void Subtitle::Display(Ptr<PlaybackController> controller, const Handle<LanguageResource>& line) {
    if (mpController) {
        ConsoleReport(0, nullptr, String("Warning: Subtitle::Display, Subtitle object asked to display >1 time"));
        // Takes the stop callback off the old clock, whose later stop would otherwise detach the
        // new display. It also sets a positive last contribution back to 0, so the new line gets
        // its own rising edge.
        Detach();
    }
    mpController = controller;
    if (controller)
        controller->AddStoppedCallback(
            Method<Subtitle, PlaybackController>::Create(this, &Subtitle::OnControllerStopped));
    mhLanguageResource = line;
    mbSequenceEndDue = true;
    // Reset first, so that a clock without a tag does not leave the id of the previous display in
    // place.
    mDialogInstanceID = -1;
    if (controller)
        if (auto* tag = controller->GetObjData<DialogInstance::InstanceID>(
                String(DialogInstance::InstanceID::kObjDataName), false))
            mDialogInstanceID = tag->mID;
}

void Subtitle::Update() {
    if (mpController) {
        const float contribution = mpController->GetTotalContribution();
        const float last = mLastContribution;
        // Kept before the callbacks run: one that stops the clock detaches this
        // subtitle, which then gives the destroy callback of a line it saw shown.
        mLastContribution = contribution;
        // Only crossings of 0 count: 0 to 0.3 calls begin, then create; 0.3 to 0.8 calls nothing;
        // 0.8 to 0 calls destroy, then end. The sequence calls thus enclose those of the line. A
        // clock that fades out and in again runs through the whole set once more, which is why the
        // end is marked due at each rise.
        if (last <= 0.0f && contribution > 0.0f) {
            mbSequenceEndDue = true;
            if (mSequenceFlags & eBeginsSequence) CallBeginSequenceCallback(mSubtitleID);
            if (HasDisplayText()) CallCreateCallback(mSubtitleID);
        } else if (last > 0.0f && contribution <= 0.0f) {
            if (HasDisplayText()) CallDestroyCallback(mSubtitleID);
            if (mSequenceFlags & eEndsSequence) CallEndSequenceCallback(mSubtitleID);
        }
    }
    // The clock is tested again because a callback above may have detached this subtitle.
    if (mbAdvanceToEnd && mpController) {
        Ptr<PlaybackController> root = mpController->GetTopController();
        // The root is moved, not this clock. With the root at 10 and this clock at 1 of 3, 2 are
        // left and the root goes to 12.
        root->SetTime(root->GetTime() + Remaining(*mpController));
        mbAdvanceToEnd = false;
    }
}

bool Subtitle::AnyCanCallScripts(String* what) {
    for (Subtitle* s = GetList().mpHead; s; s = LinkedList<Subtitle>::Next(s)) {
        // Without a clock Update does nothing, so even a pending advance does not count here.
        if (!s->mpController) continue;
        // Its callbacks come as its line's play ends or fades: a loop or a pause keeps it
        // shown, calling nothing.
        if (!s->mbAdvanceToEnd && !s->mpController->CanEndByItself() &&
            !s->mpController->GetTopController()->CanEndByItself())
            continue;
        if (what) *what = String("the subtitle ").append(std::to_string(s->mSubtitleID).c_str()).append(" is shown");
        return true;
    }
    return false;
}

void Subtitle::Detach() {
    if (mpController) {
        // This reference keeps the clock alive until its callback is removed and the member is
        // cleared.
        Ptr<PlaybackController> controller = mpController;
        PlaybackController::RemoveCallback(controller->GetStoppedCallbacks(), this, &Subtitle::OnControllerStopped);
        mpController = Ptr<PlaybackController>();
    }
    if (mLastContribution > 0.0f) {
        // Zeroed before the call, so a script that causes another Detach does not get the destroy
        // callback twice.
        mLastContribution = 0.0f;
        if (HasDisplayText()) CallDestroyCallback(mSubtitleID);
    }
    // Only a line whose end is still due closes its sequence: a line that closed it
    // already, let go of later (a text agent kept its clock), must not close the
    // same sequence opened again by the next play.
    if ((mSequenceFlags & eEndsSequence) && mbSequenceEndDue && ActiveSequences().count(mSequenceName))
        CallEndSequenceCallback(mSubtitleID);
    mbSequenceEndDue = false;
}

// The argument is not needed: Detach takes the callback off a clock it lets go, so the one that
// stops is the current one.
void Subtitle::OnControllerStopped(PlaybackController*) { Detach(); }

bool Subtitle::HasDisplayText() const {
    const auto* line = static_cast<const LanguageResource*>(mhLanguageResource.GetHandleObjectPointer());
    if (!line) return false;
    // The markup is stripped from a local copy; the line keeps its own. Text made up of markup
    // alone comes out empty and counts as none.
    String text = line->GetText();
    StripMarkup(text);
    return !text.empty();
}

bool Subtitle::IsCallbackSuppressed() const {
    // A line that is not there has no flags to read: nothing suppresses it.
    const auto* line = static_cast<const LanguageResource*>(mhLanguageResource.GetHandleObjectPointer());
    if (!line) return false;
    if (line->mFlags.mFlags & LanguageResource::eHideSubtitles) return true;
    bool spoken = true;
    // Suppresses only when the seam returns true and sets `spoken` to false. When it returns
    // false, the line is treated as spoken.
    return Seams::DialogInstanceIsSpoken(mDialogInstanceID, spoken) && !spoken;
}

void Subtitle::CallCreateCallback(int id) {
    if (Subtitle* subtitle = FindByID(id); subtitle && subtitle->IsCallbackSuppressed()) return;
    CallScriptFunction(kCreateCallback, Names().mCreate, true, id);
}

void Subtitle::CallDestroyCallback(int id) {
    if (Subtitle* subtitle = FindByID(id); subtitle && subtitle->IsCallbackSuppressed()) return;
    CallScriptFunction(kDestroyCallback, Names().mDestroy, true, id);
}

void Subtitle::CallBeginSequenceCallback(int id) {
    Subtitle* subtitle = FindByID(id);
    const bool suppressed = subtitle && subtitle->IsCallbackSuppressed();
    // `fire` is worked out before the insert, which would make the set non-empty. The name is
    // inserted even when no callback is set, so the close still has an entry to match. With A
    // opened, B opened, A closed and B closed, only the first and last steps are announced.
    Set<String>& active = ActiveSequences();
    // Only the first sequence to open while none is open is announced.
    const bool fire = !suppressed && active.empty() &&
                      ScriptManager::CallbackIsDue(kBeginSequenceCallback, Names().mBeginSequence);
    if (!suppressed) active.insert(mSequenceName);
    if (fire) CallScriptFunction(kBeginSequenceCallback, Names().mBeginSequence, false, 0);
}

void Subtitle::CallEndSequenceCallback(int id) {
    // Cleared even when the call is then suppressed, so a later Detach does not try to close the
    // sequence again.
    mbSequenceEndDue = false;
    if (Subtitle* subtitle = FindByID(id); subtitle && subtitle->IsCallbackSuppressed()) return;
    Set<String>& active = ActiveSequences();
    // Only the close of the last open sequence is announced.
    if (active.erase(mSequenceName) == 0 || !active.empty()) return;
    CallScriptFunction(kEndSequenceCallback, Names().mEndSequence, false, 0);
}

Subtitle* Subtitle::FindByID(int id) {
    for (Subtitle* s = Subtitles().mpHead; s; s = LinkedList<Subtitle>::Next(s))
        if (s->mSubtitleID == id) return s;
    return nullptr;
}

// Lines without a tag hold -1, so passing -1 finds the first visible one of those.
Subtitle* Subtitle::FindByDialogInstance(int dialogInstanceID) {
    for (Subtitle* s = Subtitles().mpHead; s; s = LinkedList<Subtitle>::Next(s))
        if (s->mDialogInstanceID == dialogInstanceID && s->mpController &&
            s->mpController->GetTotalContribution() > 0.0f)
            return s;
    return nullptr;
}

void Subtitle::AdvanceActive() {
    Subtitle* soonest = nullptr;
    float least = 0.0f;
    for (Subtitle* s = Subtitles().mpHead; s; s = LinkedList<Subtitle>::Next(s)) {
        // Written as a negated comparison, so a contribution that is not a number is skipped as
        // well.
        if (!s->mpController || !(s->mpController->GetTotalContribution() > 0.0f)) continue;
        const float remaining = Remaining(*s->mpController);
        if (!soonest || remaining < least) {
            soonest = s;
            least = remaining;
        }
    }
    // Only a mark: the clock moves at that subtitle's next Update.
    if (soonest) soonest->mbAdvanceToEnd = true;
}

// With the candidate at 5 and ids 5 and 6 in use, this returns 7 and leaves 8 for the next call.
// Each try walks the whole list.
int Subtitle::NextFreeID() {
    int candidate = gNextID;
    while (FindByID(candidate)) candidate = IDAfter(candidate);
    gNextID = IDAfter(candidate);
    return candidate;
}

// An id in use is accepted here, since NextFreeID steps past it.
void Subtitle::SetNextIDCandidate(int id) { gNextID = id < 1 ? 1 : id; }

// The names are read when a callback is made, so a change also applies to lines already on screen.
void Subtitle::SetCreateCallback(const String& name) { Names().mCreate = name; }
void Subtitle::SetDestroyCallback(const String& name) { Names().mDestroy = name; }
void Subtitle::SetBeginSequenceCallback(const String& name) { Names().mBeginSequence = name; }
void Subtitle::SetEndSequenceCallback(const String& name) { Names().mEndSequence = name; }
const String& Subtitle::GetCreateCallback() { return Names().mCreate; }
const String& Subtitle::GetDestroyCallback() { return Names().mDestroy; }
const String& Subtitle::GetBeginSequenceCallback() { return Names().mBeginSequence; }
const String& Subtitle::GetEndSequenceCallback() { return Names().mEndSequence; }

// Calls no end callback. A line that ends later no longer finds its sequence in the set and closes
// it silently.
void Subtitle::ClearActiveSequences() { ActiveSequences().clear(); }
const Set<String>& Subtitle::GetActiveSequences() { return ActiveSequences(); }

const LinkedList<Subtitle>& Subtitle::GetList() { return Subtitles(); }

MetaClassDescription* Subtitle::RegisterMetaMembers() {
    // Only the clock and the line are registered here; the sequence fields, the id and the pending
    // flags are not.
    MetaRegistrar<Subtitle> r;
    r.Member<&Subtitle::mpController>("mpController");
    r.Member<&Subtitle::mhLanguageResource>("mhLanguageResource");
    return r.Done();
}
