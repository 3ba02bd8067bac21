/*
 * Plays the lines of a dialog exchange in order on one shared controller. The constructor queues
 * line ids; Update takes the next id that has a record, and PlayLine starts its voice, subtitle
 * and speaker. The controller's stopped callback just raises mbPlayNextLine, leaving the next line
 * to Update. When the queue has run out, Update tells the dialog instance and marks the text
 * finished.
 */
#include "language/TimedText.h"

#include "core/FunctionBase.h"
#include "core/Seams.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogLine.h"
#include "language/LanguageResource.h"
#include "language/LanguageResourceProxy.h"
#include "language/Subtitle.h"
#include "language/TextMarkup.h"
#include "scene/ActorAgentMapper.h"

namespace {

using PC = PlaybackController;

// The record of line `id` in the current database, or null.
Ptr<LanguageResource> CurrentLine(int id) {
    LanguageResourceProxy proxy;
    proxy.SetID(id);
    return proxy.GetResource();
}

// A line that is nothing but markup, such as "[sighs]", counts as having no text to show.
bool HasDisplayText(const LanguageResource& line) {
    String text = line.GetText();
    StripMarkup(text);
    return !text.empty();
}

}  // namespace

TimedText::TimedText(int dialogInstanceID, Ptr<DialogExchange> exchange) : mDialogInstanceID(dialogInstanceID) {
    mpController = Ptr<PC>(new PC);
    mpController->SetTime(0.0f);
    mpController->mContribution = 1.0f;
    mpController->AddStoppedCallback(Method<TimedText, PC>::Create(this, &TimedText::OnControllerStopped));
    mpSubtitle = new Subtitle;
    mpController->AddObjData(new DialogInstance::InstanceID(dialogInstanceID),
                             String(DialogInstance::InstanceID::kObjDataName));

    const int lines = exchange ? exchange->mLines.GetSize() : 0;
    for (int i = 0; i < lines; ++i) {
        DialogLine* line = exchange->GetLine(i);
        if (!line) continue;
        LanguageResourceProxy& proxy = line->mLangResProxy;
        if (IsActionActor(proxy.GetPrefix())) continue;
        // Counted among the queued lines only, so that it matches the position Update works out
        // from the queue's size.
        const int position = mLines.GetSize();
        mLines.Push(proxy.GetID());
        const Ptr<LanguageResource> record = proxy.GetResource();
        if (record && HasDisplayText(*record)) {
            mLastTextLine = position;
            if (mFirstTextLine == -1) mFirstTextLine = position;
        }
    }
    mLineCount = mLines.GetSize();
    mbPlayNextLine = true;
}

TimedText::~TimedText() {
    // The callback holds this object's pointer, and another holder of the controller may outlive
    // this object.
    PC::RemoveCallback(mpController->GetStoppedCallbacks(), this, &TimedText::OnControllerStopped);
    mpController.Clear();
    delete mpSubtitle;
    mpSubtitle = nullptr;
    mLines.Clear();
}

void TimedText::OnControllerStopped(PlaybackController*) { mbPlayNextLine = true; }

void TimedText::AdvanceToEnd() {
    if (mpSubtitle) mpSubtitle->AdvanceToEnd();
    mLines.Clear();
}

void TimedText::Update() {
    if (!mbPlayNextLine) return;
    delete mpSubtitle;
    mpSubtitle = new Subtitle;
    mpController->Stop();
    mpController->SetTime(0.0f);

    // Three lines with two still queued give 3 - 2 = 1, the second line. After AdvanceToEnd the
    // empty queue gives 3, past every stored position, so neither flag is set.
    const int position = mLineCount - mLines.GetSize();
    if (mFirstTextLine != -1 && mFirstTextLine == position) mpSubtitle->mSequenceFlags |= Subtitle::eBeginsSequence;
    if (mLastTextLine != -1 && mLastTextLine == position) mpSubtitle->mSequenceFlags |= Subtitle::eEndsSequence;

    bool played = false;
    // An id without a record is dropped and the next one tried at once; with nothing playing, no
    // stop would come to ask for it.
    while (!played && mLines.GetSize() > 0) {
        const int id = mLines[0];
        mLines.RemoveElement(0);
        if (Ptr<LanguageResource> line = CurrentLine(id)) {
            PlayLine(*line);
            played = true;
        }
    }
    if (!played) {
        Seams::DialogInstanceFinishTimedText(this);
        mbFinished = true;
    }
    // Lowered last, so that a stop reported during this call, as the Stop above may cause, is not
    // taken for the new line's end.
    mbPlayNextLine = false;
}

void TimedText::PlayLine(LanguageResource& line) {
    // Reading time counts the text as stored, markup and all; a voice's length replaces it.
    float seconds = line.GetTextDuration();
    if (line.StartVoice(mpController.Get())) seconds = line.GetVoiceLength();
    mpController->SetLength(seconds);
    mpSubtitle->Display(mpController, Handle<LanguageResource>(line.GetName()));
    mpController->Play();
    PlayLineOnSpeaker(Ptr<LanguageResource>(&line), ActorToAgent(line.GetPrefix()), mpController);
}

TimedText* StartTimedText(int dialogInstanceID, Ptr<DialogExchange> exchange) {
    auto* text = new TimedText(dialogInstanceID, std::move(exchange));
    if (Seams::DialogUIAddTimedText.CallOr(false, text)) return text;
    delete text;
    return nullptr;
}
