#pragma once
// Subtitle: one localised line on screen while a play clock plays it. The
// engine draws no subtitles; once per frame a subtitle follows its clock's
// total contribution and tells the game's scripts, through global functions
// whose names the scripts set, when the line comes on screen (create) and goes
// (destroy), and when a sequence of lines opens (begin) and closes (end). The
// scripts then read the line by the subtitle's id (SubtitleScriptFunctions).
//
// Every subtitle is in the per-frame list and in the subtitle list (in order of
// making) at once. Its producer owns it: a line played in a chore keeps it as
// object data of the clock, timed text deletes its own.
//
// The callbacks are suppressed for a line marked "Hide Subtitles" and for a
// line of a dialog instance that is not spoken. A line with no text left once
// its markup is stripped gets no create or destroy, but opens and closes its
// sequence.
//
// Main thread only.
#include <cstdint>

#include "anim/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "core/Set.h"
#include "core/String.h"
#include "language/LanguageResource.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

class Subtitle : public Periodic, public ListNode<Subtitle> {
public:
    // Bits of mSequenceFlags.
    enum : int {
        eBeginsSequence = 1,
        eEndsSequence = 2,
    };

    // Linked, with the next free id; no clock, no line.
    Subtitle();
    // A new subtitle (own place in both lists, new id) with the other's line
    // (a lock of its own) and clock (a reference of its own), but no stop
    // callback on the clock: the copy is not detached when the clock stops.
    Subtitle(const Subtitle& other);
    Subtitle& operator=(const Subtitle&) = delete;
    // Detaches (a visible subtitle gets its destroy callback) and leaves both lists.
    ~Subtitle() override;

    // Shows `line` under `controller` from the next update on. Shown already:
    // a warning, and the old display is detached first.
    void Display(Ptr<PlaybackController> controller, const Handle<LanguageResource>& line);
    // Callbacks on the contribution's edges, then a pending advance.
    void Update() override;
    // At the next update (kept until a clock is set), the clock's root moves on
    // by what is left of the clock.
    void AdvanceToEnd() { mbAdvanceToEnd = true; }
    // Ends the tie to the clock: its stop callback removed and reference
    // dropped, the destroy callback when visible, the end of its sequence unless
    // the line has closed it already.
    void Detach();
    // The clock's stop callback.
    void OnControllerStopped(PlaybackController* controller);

    Ptr<PlaybackController> GetController() const { return mpController; }
    Handle<LanguageResource> GetLanguageResource() const { return mhLanguageResource; }
    int GetID() const { return mSubtitleID; }
    // -1 when the clock carries no dialog instance tag.
    int GetDialogInstanceID() const { return mDialogInstanceID; }
    bool IsAdvanceToEndPending() const { return mbAdvanceToEnd; }
    // The line loads and keeps some text once its markup is stripped.
    bool HasDisplayText() const;
    // "Hide Subtitles" on the line, or a dialog instance that is not spoken.
    // False for an empty or unloadable line.
    bool IsCallbackSuppressed() const;

    // Callbacks, by subtitle id. Create and destroy run for an id of no live
    // subtitle too; begin and end keep the active-sequence set.
    static void CallCreateCallback(int id);
    static void CallDestroyCallback(int id);
    void CallBeginSequenceCallback(int id);
    void CallEndSequenceCallback(int id);

    // The first subtitle of that id, or null.
    static Subtitle* FindByID(int id);
    // The first visible subtitle (clock set, contribution above 0) of that dialog instance.
    static Subtitle* FindByDialogInstance(int dialogInstanceID);
    // Marks for advancing the visible subtitle that ends soonest (the first of
    // equals).
    static void AdvanceActive();
    // The next id from 1 to 2147483647 (then 1 again) that no live subtitle has.
    static int NextFreeID();
    // Where NextFreeID looks first (1 to 2147483647).
    static void SetNextIDCandidate(int id);

    // The script functions' names; empty means none.
    // What each callback is called in the report of a name that holds no function.
    static constexpr const char* kCreateCallback = "the subtitle create callback";
    static constexpr const char* kDestroyCallback = "the subtitle destroy callback";
    static constexpr const char* kBeginSequenceCallback = "the sequence begin callback";
    static constexpr const char* kEndSequenceCallback = "the sequence end callback";
    static void SetCreateCallback(const String& name);
    static void SetDestroyCallback(const String& name);
    static void SetBeginSequenceCallback(const String& name);
    static void SetEndSequenceCallback(const String& name);
    static const String& GetCreateCallback();
    static const String& GetDestroyCallback();
    static const String& GetBeginSequenceCallback();
    static const String& GetEndSequenceCallback();

    // The sequences open now, by name: forgotten at every scene open.
    static void ClearActiveSequences();
    static const Set<String>& GetActiveSequences();

    static const LinkedList<Subtitle>& GetList();
    // Whether a subtitle can still tell the scripts something: its clock plays
    // unpaused (its contribution may cross 0, its stop detaches it), or an advance is
    // pending. One whose clock stopped or is gone does not count. Names the first in
    // `what` when given.
    static bool AnyCanCallScripts(String* what);

    static MetaClassDescription* RegisterMetaMembers();

    // Set by the producer.
    String mSequenceName;
    int32_t mSequenceFlags = 0;

private:
    Ptr<PlaybackController> mpController;
    HandleLock<LanguageResource> mhLanguageResource;
    int32_t mSubtitleID = 0;
    int32_t mDialogInstanceID = -1;
    bool mbAdvanceToEnd = false;
    // The line has yet to close its sequence: set while it is shown under a clock,
    // cleared once it has (or its clock has gone).
    bool mbSequenceEndDue = false;
    float mLastContribution = 0.0f;
};

template <> struct MetaTypeName<Subtitle> : MetaNamed<"class Subtitle"> {};
