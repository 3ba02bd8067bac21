#pragma once
// Timed text: the lines of one dialog exchange that has no chore, played one
// after another under a controller of its own. Each line plays for its
// voice's length, or without a voice for a reading time from its length in
// bytes ("Timed Text Seconds Per Letter", at least "Timed Text Min Seconds"),
// with its subtitle and its lip-sync on the speaker. When no line is left the
// dialog instance hears that the exchange is over and the timed text is
// finished; its owner, the dialog user interface's list, deletes it then.
//
// The queue holds line ids, not records: each line is looked up in the current
// database when it plays, so a language switch during the exchange plays the
// rest in the new language and never reaches into a purged database.
//
// Main thread only.
#include <cstdint>

#include "anim/PlaybackController.h"
#include "core/DCArray.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "meta/MetaClassDescription_Typed.h"

class DialogExchange;
class LanguageResource;
class Subtitle;

class TimedText : public Periodic {
public:
    // The exchange's lines, action lines left out, queued to start at the
    // first update; the controller tagged with the dialog instance.
    TimedText(int dialogInstanceID, Ptr<DialogExchange> exchange);
    // The current line's subtitle goes (its destroy callback at once).
    ~TimedText() override;
    TimedText(const TimedText&) = delete;
    TimedText& operator=(const TimedText&) = delete;

    // Starts the next line once the last one's controller stopped.
    void Update() override;
    // The current line ends at its subtitle's next update and no further line plays.
    // Its end still reaches the dialog instance, with this text as the lines that ended.
    void AdvanceToEnd();
    void OnControllerStopped(PlaybackController* controller);

    bool IsFinished() const { return mbFinished; }
    int GetDialogInstanceID() const { return mDialogInstanceID; }
    const Ptr<PlaybackController>& GetController() const { return mpController; }
    Subtitle* GetSubtitle() const { return mpSubtitle; }

private:
    void PlayLine(LanguageResource& line);

    Ptr<PlaybackController> mpController;
    Subtitle* mpSubtitle = nullptr;
    // Ids of the lines still to play, front first.
    DCArray<int> mLines;
    int mLineCount = 0;
    bool mbPlayNextLine = false;
    int mDialogInstanceID = -1;
    int mFirstTextLine = -1;
    int mLastTextLine = -1;
    bool mbFinished = false;
};

// DialogUI::AddTimedText through its seam: a new timed text for the exchange,
// handed to the list that owns running timed texts (deleted at once without one,
// and null then). The list deletes it once it has finished.
TimedText* StartTimedText(int dialogInstanceID, Ptr<DialogExchange> exchange);

template <> struct MetaTypeName<TimedText> : MetaNamed<"class TimedText"> {};
