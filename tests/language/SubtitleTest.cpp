// Subtitles: ids, the script callbacks on the edges of their clock's
// contribution and on the clock's stop, sequences, suppression, and advancing
// a clock to its end.
#include "language/SubtitleFixture.h"

#include <climits>
#include <cmath>
#include <new>

#include "core/Seams.h"
#include "dialog/DialogInstance.h"

namespace {

// Follows subtitles from display to destruction by setting their clocks and reading back what the
// script callbacks were told. A typical test calls Record, shows lines under clocks and runs
// Frame, which moves the clocks first and the per-frame objects after them. Calls then returns the
// log and empties it, so each comparison covers only what happened since the last one. The id
// counter, the callback names and the open sequences are static, so expected ids depend on the
// order of creation within a test.
class SubtitleTest : public SubtitleFixture {};

TEST_F(SubtitleTest, IdsRunFromOneWrapAfterTheLargestAndSkipLiveOnes) {
    auto first = std::make_unique<Subtitle>();
    auto second = std::make_unique<Subtitle>();
    EXPECT_EQ(first->GetID(), 1);
    EXPECT_EQ(second->GetID(), 2);
    Subtitle::SetNextIDCandidate(INT_MAX);
    auto largest = std::make_unique<Subtitle>();
    EXPECT_EQ(largest->GetID(), INT_MAX);
    // Frees 1 before the wrap. With 1 and 2 both live, the next id would be 3.
    first.reset();
    EXPECT_EQ(Subtitle().GetID(), 1) << "after the largest id comes 1";
    // The temporary of the line before has already given 1 back, but the search goes on from 2,
    // which second still holds, and so arrives at 3.
    EXPECT_EQ(Subtitle().GetID(), 3) << "2 is live";
    EXPECT_EQ(Subtitle::FindByID(INT_MAX), largest.get());
    // Only second and largest are left, as first and both temporaries took themselves off the
    // list.
    EXPECT_EQ(Subtitle::GetList().mCount, 2);
}

TEST_F(SubtitleTest, EachFadeInGivesACreateAndEachFadeOutADestroy) {
    Record();
    PlaybackController& clock = Clock(0.0f);
    Show(kHello, clock);
    // A fade of 0.1 seconds takes two frames of 0.05, so four frames are enough to reach its end
    // and have it noticed.
    for (int i = 0; i < 2; ++i) {
        clock.SetFade(0.1f, 0.0f, 1.0f);
        for (int frame = 0; frame < 4; ++frame) Frame();
        clock.SetFade(0.1f, 1.0f, 0.0f);
        for (int frame = 0; frame < 4; ++frame) Frame();
    }
    // The id is 1 in both rounds: fading out ends a showing, not the subtitle.
    EXPECT_EQ(Calls(), "create 1,destroy 1,create 1,destroy 1");

    // A contribution that is not a number is no edge either way.
    clock.mContribution = NAN;
    Frame();
    // The frame before left NaN as the last value seen, so going from there to full contribution
    // is no rise from 0 and gives no create.
    clock.mContribution = 1.0f;
    Frame();
    EXPECT_EQ(Calls(), "");
}

TEST_F(SubtitleTest, AClockStoppingWhileShownGivesOneDestroyFromItsStopList) {
    Record();
    // Runs out after two frames with its contribution still at 1, so the destroy can only come
    // from the stop and not from a fade.
    PlaybackController& clock = Clock(1.0f, 0.1f);
    Subtitle& subtitle = Show(kHello, clock);
    Frame();
    EXPECT_EQ(Calls(), "create 1");
    for (int frame = 0; frame < 3; ++frame) Frame();
    // The clock ran out: its stop list detached the subtitle.
    PlaybackController::UpdateAll(0.05f);
    EXPECT_EQ(Calls(), "destroy 1");
    EXPECT_FALSE(subtitle.GetController());
    // Both sides have let go: the subtitle has dropped its clock, and the clock's stop list no
    // longer holds the subtitle.
    EXPECT_EQ(clock.GetStoppedCallbacks().GetCount(), 0);
    for (int frame = 0; frame < 3; ++frame) Frame();
    // Destruction is another occasion for a destroy call. The stop has already given it, so the
    // log must stay empty.
    mSubtitles.clear();
    EXPECT_EQ(Calls(), "");
}

TEST_F(SubtitleTest, ASequenceOfTwoLinesBeginsOnceAndEndsOnce) {
    Record();
    PlaybackController& first = Clock(1.0f);
    PlaybackController& second = Clock(0.0f);
    Show(kHello, first, Subtitle::eBeginsSequence);
    Show(kWord, second, Subtitle::eEndsSequence);
    Frame();
    // The begin goes out before the create of the line that opens the sequence.
    EXPECT_EQ(Calls(), "begin,create 1");
    EXPECT_EQ(Subtitle::GetActiveSequences().count(String("talk")), 1u);
    first.mContribution = 0.0f;
    second.mContribution = 1.0f;
    Frame();
    second.mContribution = 0.0f;
    Frame();
    // The lines change over within one frame, and create 2 comes ahead of destroy 1, so a script
    // has both subtitles alive for a moment. The end waits for subtitle 2, which carries the end
    // flag, and follows its destroy.
    EXPECT_EQ(Calls(), "create 2,destroy 1,destroy 2,end");
    EXPECT_TRUE(Subtitle::GetActiveSequences().empty());
}

TEST_F(SubtitleTest, AHiddenLineCallsNothingAndLeavesTheSequencesAlone) {
    Record();
    PlaybackController& clock = Clock(1.0f);
    // Carries both flags, so that a begin or an end would turn up in the log if the hide flag were
    // not honoured.
    Show(kHidden, clock, Subtitle::eBeginsSequence | Subtitle::eEndsSequence);
    Frame();
    EXPECT_TRUE(Subtitle::GetActiveSequences().empty());
    clock.mContribution = 0.0f;
    Frame();
    EXPECT_EQ(Calls(), "");
}

TEST_F(SubtitleTest, ALineOfMarkupOnlyIsNotShownButOpensAndClosesItsSequence) {
    Record();
    PlaybackController& clock = Clock(1.0f);
    // "[a] {b}" has nothing left once stripped, so there is no create or destroy. The sequence
    // flags still count, unlike those of a hidden line.
    Show(kMarkupOnly, clock, Subtitle::eBeginsSequence | Subtitle::eEndsSequence);
    Frame();
    clock.mContribution = 0.0f;
    Frame();
    EXPECT_EQ(Calls(), "begin,end");
}

TEST_F(SubtitleTest, ASequenceOpenedBeforeASceneOpenIsNotClosedAfterIt) {
    Record();
    PlaybackController& first = Clock(1.0f);
    Show(kHello, first, Subtitle::eBeginsSequence);
    Frame();
    Seams::SubtitleClearActiveSequences();
    EXPECT_TRUE(Subtitle::GetActiveSequences().empty());
    PlaybackController& second = Clock(1.0f);
    Show(kWord, second, Subtitle::eEndsSequence);
    Frame();
    second.mContribution = 0.0f;
    Frame();
    // The second line uses the same name, talk, and carries the end flag, but the name is no
    // longer open, so its fade gives destroy 2 and no end. Clearing the set called nothing either.
    // The first clock stays at 1, hence no destroy 1.
    EXPECT_EQ(Calls(), "begin,create 1,create 2,destroy 2");
}

TEST_F(SubtitleTest, DisplayingAgainDestroysTheOldDisplayFirstWithAWarning) {
    Record();
    PlaybackController& old = Clock(1.0f);
    PlaybackController& next = Clock(0.0f);
    Subtitle& subtitle = Show(kHello, old);
    Frame();
    subtitle.Display(Ptr<PlaybackController>(&next), LineHandle(kWord));
    // No frame ran in between, so destroy 1 comes straight from Display. The new clock stands at 0
    // and adds no create.
    EXPECT_EQ(Calls(), "create 1,destroy 1");
    EXPECT_TRUE(Reported("Warning: Subtitle::Display, Subtitle object asked to display >1 time"));
    // The stop callback moves along with the subtitle. If it stayed on the old clock, that clock's
    // stop would detach the subtitle from its new one.
    EXPECT_EQ(old.GetStoppedCallbacks().GetCount(), 0);
    EXPECT_EQ(next.GetStoppedCallbacks().GetCount(), 1);
    EXPECT_EQ(subtitle.GetController().Get(), &next);
}

TEST_F(SubtitleTest, TheSceneResetForgetsTheCallbackNames) {
    Record();
    Seams::SubtitleClearCallbacks();
    for (const String* name : {&Subtitle::GetCreateCallback(), &Subtitle::GetDestroyCallback(),
                               &Subtitle::GetBeginSequenceCallback(), &Subtitle::GetEndSequenceCallback()})
        EXPECT_EQ(*name, String());
    PlaybackController& clock = Clock(1.0f);
    // With both flags, one rise and one fall would use all four callbacks; with empty names none
    // of them is called.
    Show(kHello, clock, Subtitle::eBeginsSequence | Subtitle::eEndsSequence);
    Frame();
    clock.mContribution = 0.0f;
    Frame();
    EXPECT_EQ(Calls(), "");
}

// Dialog instance 7 exists and is not spoken; no other does.
bool SevenIsNotSpoken(int id, bool& spoken) {
    spoken = false;
    return id == 7;
}

TEST_F(SubtitleTest, ALineOfADialogInstanceThatIsNotSpokenCallsNothing) {
    ScopedSeamFill<decltype(Seams::DialogInstanceIsSpoken)> fill{Seams::DialogInstanceIsSpoken, &SevenIsNotSpoken};
    Record();
    for (int dialog : {7, 8}) {
        PlaybackController& clock = Clock(1.0f);
        clock.AddObjData(new DialogInstance::InstanceID(dialog), String("dialog_instance"));
        Subtitle& subtitle = Show(kHello, clock, Subtitle::eBeginsSequence);
        EXPECT_EQ(subtitle.GetDialogInstanceID(), dialog);
        Frame();
        clock.mContribution = 0.0f;
        Frame();
    }
    // Subtitle 1, under dialog 7, leaves no trace, not even a begin. For 8 the seam also sets
    // spoken to false but returns false, and an unknown instance does not silence its line. Both
    // the begin and id 2 therefore belong to the second round.
    EXPECT_EQ(Calls(), "begin,create 2,destroy 2");
}

TEST_F(SubtitleTest, ALineThatDoesNotLoadIsNotSuppressed) {
    Record();
    PlaybackController& clock = Clock(1.0f);
    Subtitle& missing = Show(99, clock, Subtitle::eBeginsSequence);
    Subtitle& empty = Show(kHello, clock, Subtitle::eEndsSequence);
    // Replaces kHello by an empty handle before any frame has run, so the first display leaves
    // nothing in the log. The end flag and the name set by Show stay.
    empty.Display(Ptr<PlaybackController>(&clock), Handle<LanguageResource>());
    EXPECT_FALSE(missing.IsCallbackSuppressed());
    EXPECT_FALSE(empty.IsCallbackSuppressed());
    Frame();
    clock.mContribution = 0.0f;
    Frame();
    // Neither has text to show; both open and close their sequence.
    EXPECT_EQ(Calls(), "begin,end");
}

TEST_F(SubtitleTest, AdvancingMovesTheRootClockOnByWhatIsLeftOfTheSubtitlesClock) {
    PlaybackController& root = Clock(1.0f, 20.0f);
    PlaybackController& child = Clock(1.0f, 4.0f);
    child.SetParent(&root);
    root.SetTime(2.0f);
    child.SetTime(1.0f);
    Subtitle& subtitle = Show(kHello, child);
    subtitle.AdvanceToEnd();
    // Only the per-frame objects are updated, not the clocks, so any change of time comes from the
    // request.
    Periodic::UpdateAll();
    // The child has 4 - 1 = 3 seconds left, and the root moves on by these 3, from 2 to 5.
    EXPECT_FLOAT_EQ(root.GetTime(), 5.0f);
    EXPECT_FALSE(subtitle.IsAdvanceToEndPending());

    // A request made before the display waits for it.
    mSubtitles.push_back(std::make_unique<Subtitle>());
    Subtitle& early = *mSubtitles.back();
    early.AdvanceToEnd();
    Periodic::UpdateAll();
    EXPECT_TRUE(early.IsAdvanceToEndPending());
    PlaybackController& clock = Clock(1.0f, 3.0f);
    clock.SetTime(1.0f);
    early.Display(Ptr<PlaybackController>(&clock), LineHandle(kHello));
    Periodic::UpdateAll();
    // Without a parent the clock is its own root: 1 plus the 2 seconds left is 3, its end.
    EXPECT_FLOAT_EQ(clock.GetTime(), 3.0f);
    EXPECT_FALSE(early.IsAdvanceToEndPending());
}

TEST_F(SubtitleTest, AdvanceActiveMarksTheFirstShownSubtitleOfThoseEndingSoonest) {
    PlaybackController& hidden = Clock(0.0f, 1.0f);
    PlaybackController& first = Clock(1.0f, 5.0f);
    PlaybackController& second = Clock(1.0f, 5.0f);
    PlaybackController& later = Clock(1.0f, 9.0f);
    Subtitle& notShown = Show(kHello, hidden);
    Subtitle& a = Show(kHello, first);
    Subtitle& b = Show(kHello, second);
    Subtitle& c = Show(kHello, later);
    // The clock named hidden would end first, after 1 second, but its contribution of 0 rules it
    // out. first and second tie at 5 seconds, and the subtitle displayed earlier wins.
    Subtitle::AdvanceActive();
    EXPECT_FALSE(notShown.IsAdvanceToEndPending());
    EXPECT_TRUE(a.IsAdvanceToEndPending());
    EXPECT_FALSE(b.IsAdvanceToEndPending());
    EXPECT_FALSE(c.IsAdvanceToEndPending());
    // notShown was made before a, so getting a here means that a subtitle without contribution is
    // passed over.
    EXPECT_EQ(Subtitle::FindByDialogInstance(-1), &a) << "the first shown one";
}

TEST_F(SubtitleTest, ACopyThroughTheClassDescriptionIsANewSubtitleWithoutAStopCallback) {
    PlaybackController& clock = Clock(1.0f);
    Subtitle& original = Show(kHello, clock, Subtitle::eEndsSequence);
    const HandleObjectInfo* line = original.GetLanguageResource().mpHandleObjectInfo;
    const int locks = line->mLockCount;
    const int references = clock.mRefCount;
    MetaClassDescription* description = GetMetaClassDescription<Subtitle>();
    // Raw storage, aligned for the type, because the description builds the copy in place. No
    // destructor runs on it by itself: without the Destroy below, the dead copy would stay in the
    // list.
    alignas(Subtitle) unsigned char memory[sizeof(Subtitle)];
    description->CopyConstruct(memory, &original);
    auto* copy = std::launder(reinterpret_cast<Subtitle*>(memory));
    EXPECT_EQ(copy->GetID(), 2);
    EXPECT_EQ(Subtitle::GetList().mCount, 2);
    EXPECT_EQ(Subtitle::FindByID(2), copy);
    EXPECT_EQ(copy->mSequenceName, String("talk"));
    EXPECT_EQ(line->mLockCount, locks + 1);
    EXPECT_EQ(clock.mRefCount, references + 1);
    // The copy takes its own lock on the line and its own reference to the clock, but the one stop
    // entry is still the original's.
    EXPECT_EQ(clock.GetStoppedCallbacks().GetCount(), 1);
    description->Destroy(copy);
    EXPECT_EQ(Subtitle::GetList().mCount, 1);
    EXPECT_EQ(line->mLockCount, locks);
    EXPECT_EQ(clock.mRefCount, references);
    // Destroying the copy must not take the original's stop entry with it.
    EXPECT_EQ(clock.GetStoppedCallbacks().GetCount(), 1);
}

}  // namespace
