#pragma once
// Subtitles under play clocks driven by the frame updates, in a script state
// whose recorder functions append what they are called with to the table
// `calls`; the lines come from a current language database.
#include <memory>
#include <string>
#include <vector>

#include "anim/PlaybackController.h"
#include "core/Periodic.h"
#include "language/LanguageFixture.h"
#include "language/Subtitle.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

class SubtitleFixture : public LanguageFixture {
protected:
    // Lines of the database.
    enum : int { kHello = 1, kMarkupOnly = 2, kHidden = 3, kWord = 4 };

    void SetUp() override {
        LanguageFixture::SetUp();
        ScriptManager::Initialize();
        Subtitle::SetNextIDCandidate(1);
        LanguageDatabase database;
        database.mLanguageResources[kHello] = Line(kHello, "Bob", "Hello there");
        database.mLanguageResources[kMarkupOnly] = Line(kMarkupOnly, "Bob", "[a] {b}");
        database.mLanguageResources[kHidden] = Line(kHidden, "Ann", "Hidden");
        database.mLanguageResources[kHidden].SetFlags(Flags{LanguageResource::eHideSubtitles});
        database.mLanguageResources[kWord] = Line(kWord, "Bob", "[a] word {b}");
        WriteDatabase("english.langdb", database);
        SetLanguageDatabase(String("english.langdb"));
        ScriptManager::DoString(String(
            "calls = {} "
            "function Recorder(tag) return function(id) table.insert(calls, id and (tag .. ' ' .. id) or tag) end end "
            "OnCreate = Recorder('create') OnDestroy = Recorder('destroy') "
            "OnBegin = Recorder('begin') OnEnd = Recorder('end')"));
    }
    void TearDown() override {
        mSubtitles.clear();
        mClocks.clear();
        PlaybackController::CollectUnreferenced();
        Subtitle::ClearActiveSequences();
        for (auto set : {&Subtitle::SetCreateCallback, &Subtitle::SetDestroyCallback,
                         &Subtitle::SetBeginSequenceCallback, &Subtitle::SetEndSequenceCallback})
            set(String());
        ScriptManager::Shutdown();
        LanguageFixture::TearDown();
    }

    // The recorder's functions as the four callbacks.
    static void Record() {
        Subtitle::SetCreateCallback(String("OnCreate"));
        Subtitle::SetDestroyCallback(String("OnDestroy"));
        Subtitle::SetBeginSequenceCallback(String("OnBegin"));
        Subtitle::SetEndSequenceCallback(String("OnEnd"));
    }
    // What the recorder was called with since the last look, joined by commas.
    static std::string Calls() {
        const DCArray<String> results = ScriptManager::DoString(String("table.concat(calls, ',')"));
        ScriptManager::DoString(String("calls = {}"));
        return results.GetSize() ? results[0].c_str() : "?";
    }

    static Handle<LanguageResource> LineHandle(int id) {
        return Handle<LanguageResource>(String((std::to_string(id) + ".langres").c_str()));
    }
    // A playing clock of `length` seconds at `contribution`.
    PlaybackController& Clock(float contribution = 1.0f, float length = 10.0f) {
        auto* clock = new PlaybackController;
        mClocks.emplace_back(clock);
        clock->SetLength(length);
        clock->mContribution = contribution;
        clock->Play();
        return *clock;
    }
    // A subtitle showing `line` under `clock`, in a sequence when `flags` is set.
    Subtitle& Show(int line, PlaybackController& clock, int flags = 0, const char* sequence = "talk") {
        mSubtitles.push_back(std::make_unique<Subtitle>());
        Subtitle& subtitle = *mSubtitles.back();
        subtitle.mSequenceFlags = flags;
        if (flags) subtitle.mSequenceName = String(sequence);
        subtitle.Display(Ptr<PlaybackController>(&clock), LineHandle(line));
        return subtitle;
    }
    // One frame's clocks and per-frame objects.
    static void Frame(float seconds = 0.05f) {
        PlaybackController::UpdateAll(seconds);
        Periodic::UpdateAll();
    }

    std::vector<Ptr<PlaybackController>> mClocks;
    std::vector<std::unique_ptr<Subtitle>> mSubtitles;
};
