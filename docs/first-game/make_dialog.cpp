// first_make_dialog: makes the first game's dialog, which no script function makes.
//
//   first_make_dialog <game data folder>
//
// Run once the folder holds the language database with the dialog's lines
// (first_make.lua adds them), their voices and the game's preferences. Writes
// into the folder:
// - "first.aam", the actor-to-agent map: the actor "Crate" is the agent
//   "first_crate" (the preference "Actor to Agent Map" names the file);
// - "english.langdb" again, its spoken lines 2, 4 and 6 given the speaker "Crate";
// - "Chores/Dialog/first_ask.chore", "first_stay.chore", "first_back.chore": each
//   plays its exchange's line on the crate, as long as the line's voice;
// - "first.dlg": the dialog "first_talk", whose branch "START" plays the item
//   "ask" (line 2) as it is entered, then offers two choices, each shown by one
//   line and speaking another: "stay" (lines 3 and 4) and "back" (lines 5 and 6,
//   offered only while the game logic's key "crate walked" is true). Either ends
//   the dialog.
#include <cstdio>
#include <filesystem>
#include <string>

#include "anim/IntrinsicCreators.h"
#include "app/StartupTypes.h"
#include "core/Seams.h"
#include "dialog/DialogResource.h"
#include "language/LanguageDatabase.h"
#include "meta/MetaOpIntrinsics.h"
#include "resource/GameDataMaker.h"
#include "scene/ActorAgentMapper.h"

namespace {

// The game data folder, mounted while the maker makes.
std::filesystem::path gFolder;

// `object` written as `name` into the game data folder.
template <class T>
bool Write(T& object, const char* name) {
    return GameDataMaker::Write(object, gFolder, name);
}

// The game's preferences, as the engine reads them: the chores' build asks them
// which map names the speakers' agents.
Handle<PropertySet> gPrefs;
Handle<PropertySet> Prefs() { return gPrefs; }

// The speaker of the spoken lines: their actor's name, which the map turns into
// the agent that speaks them.
bool SetSpeakers() {
    Handle<LanguageDatabase> handle{String("english.langdb")};
    auto* lines = static_cast<LanguageDatabase*>(handle.GetHandleObjectPointer());
    if (!lines) return false;
    for (int id : {2, 4, 6}) {
        const Ptr<LanguageResource> line = lines->GetResource(id);
        if (!line) return false;
        line->SetPrefix(String("Crate"));
    }
    return handle.Save();
}

// An exchange of `item` speaking line `spoken` through its chore
// "Chores/Dialog/<chore>.chore", built from the line: a block of the line on
// its speaker's agent, as long as the line is now, with its voice.
DialogExchange* Speak(DialogItem* item, int spoken, const char* chore) {
    DialogExchange* exchange = item->AddExchange();
    exchange->AddLine()->mLangResProxy.SetID(spoken);
    exchange->CreateChore(String(chore));
    exchange->BuildChore(nullptr, nullptr);
    return exchange;
}

// A choice of `branch`: shown as line `shown`, it speaks line `spoken` and
// ends the dialog (exit trigger 2).
DialogItem* AddChoice(DialogBranch* branch, const char* name, int shown, int spoken, const char* chore) {
    DialogItem* item = branch->AddItem();
    item->mName = name;
    item->mDispTextProxy.SetID(shown);
    Speak(item, spoken, chore)->mExitTrigger = 2;
    return item;
}

bool MakeDialog() {
    DialogResource dialogs;
    // A new dialog comes with its first branch, "START", where a run begins.
    DialogDialog* talk = dialogs.CreateDialog();
    talk->mName = "first_talk";
    DialogBranch* start = talk->GetStartBranch();
    DialogItem* ask = start->AddEnterItem();
    ask->mName = "ask";
    // Asked at every run: its exchanges one after another, from the first again after
    // the last (the default mode, named).
    ask->mPlaybackMode.mVal = DialogItem::eSequentialLooping;
    Speak(ask, 2, "first_ask");
    AddChoice(start, "stay", 3, 4, "first_stay");
    DialogItem* back = AddChoice(start, "back", 5, 6, "first_back");
    // Shown only while the game logic's "crate walked" is true.
    LogicGroup::LogicItem* logic = back->mRule.mConditions.GetItem(String("Game Logic"), true);
    logic->mName = "Game Logic";
    logic->SetKeyValue(String("crate walked"), true, true);
    // Each element its own id: the engine keeps which exchange an item plays
    // next, and whether it is still offered, under it.
    dialogs.AssignUIDs();
    return Write(dialogs, "first.dlg");
}

bool Make() {
    // The crate speaks the lines of the actor "Crate".
    ActorAgentMapper map;
    map.mActorAgentMap.SetKeyValue(String("Crate"), String("first_crate"), true);
    if (!Write(map, "first.aam")) return false;
    gPrefs = Handle<PropertySet>(String("prefs_first.prop"));
    if (!gPrefs.GetHandleObjectPointer()) return false;
    const ScopedSeamFill prefs(Seams::GetPrefs, &Prefs);
    if (!SetSpeakers()) return false;
    // The current language: a line is as long as its voice, and so is its chore.
    SetLanguageDatabase(String("english.langdb"));
    const bool made = MakeDialog();
    ReleaseCurrentLanguageDatabase();
    gPrefs = Handle<PropertySet>();
    return made;
}

} // namespace

int main(int argc, char** argv) {
    GameDataMaker::gProgram = "first_make_dialog";
    if (argc != 2) {
        std::fprintf(stderr, "usage: first_make_dialog <game data folder>\n");
        return 2;
    }
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    DescribeStartupTypes();
    // What the chores' build makes: keyframed values and the dialog's elements.
    RegisterIntrinsicCreateKeyFramedValue();
    RegisterDialogElementClasses();
    // The folder, mounted as the game data home, is where the files are written.
    gFolder = argv[1];
    const bool made = GameDataMaker::InGameData(gFolder, [](ObjCache&) { return Make(); });
    std::puts(made ? "first.dlg" : "first.dlg: not written");
    // 1 also when a chore or another file was not written, though the dialog was.
    return GameDataMaker::ExitCode(made);
}
