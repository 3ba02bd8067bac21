// first_make_dialog: makes the first game's dialog, which no script function makes.
//
//   first_make_dialog <game data folder>
//
// Writes "first.dlg" into the folder: the dialog "first_talk", whose branch
// "START" plays the item "ask" (line 2) as it is entered, then offers two
// choices, each shown by one line and speaking another: "stay" (lines 3 and
// 4) and "back" (lines 5 and 6, offered only while the game logic's key
// "crate walked" is true). Either ends the dialog. The lines are the language
// database's (first_make.lua adds them); their voices are files of their own.
#include <cstdio>
#include <filesystem>

#include "app/StartupTypes.h"
#include "dialog/DialogResource.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCache.h"

namespace {

// A choice of `branch`: shown as line `shown`, it speaks line `spoken` and
// ends the dialog (exit trigger 2).
DialogItem* AddChoice(DialogBranch* branch, const char* name, int shown, int spoken) {
    DialogItem* item = branch->AddItem();
    item->mName = name;
    item->mDispTextProxy.SetID(shown);
    DialogExchange* exchange = item->AddExchange();
    exchange->AddLine()->mLangResProxy.SetID(spoken);
    exchange->mExitTrigger = 2;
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
    ask->AddExchange()->AddLine()->mLangResProxy.SetID(2);
    AddChoice(start, "stay", 3, 4);
    DialogItem* back = AddChoice(start, "back", 5, 6);
    // Shown only while the game logic's "crate walked" is true.
    LogicGroup::LogicItem* logic = back->mRule.mConditions.GetItem(String("Game Logic"), true);
    logic->mName = "Game Logic";
    logic->SetKeyValue(String("crate walked"), true, true);
    // Each element its own id: the engine keeps which exchange an item plays
    // next, and whether it is still offered, under it.
    dialogs.AssignUIDs();

    MetaStream out;
    if (!out.Open(FileSysBase::Get()->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) + String("first.dlg"),
                  MetaStream::eMode_Write))
        return false;
    PerformSerialize(&dialogs, GetMetaClassDescription<DialogResource>(), out);
    return out.Close() && !out.HasFailed();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: first_make_dialog <game data folder>\n");
        return 2;
    }
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    DescribeStartupTypes();
    // The folder, mounted as the game data home, is where the file is written.
    ObjCache cache;
    FileSysBase files;
    DirectoryWin32 data(String((std::filesystem::absolute(argv[1]).string() + "/").c_str()), true);
    files.AddRoot(&data, true);
    files.SetSpecialDirectory(FileSysBase::kGameDataHome, &data);
    files.SelectSpecialDirectory(FileSysBase::kGameDataHome);
    const bool made = MakeDialog();
    cache.Shutdown();
    files.RemoveRoot(&data);
    std::puts(made ? "first.dlg" : "first.dlg: not written");
    return made ? 0 : 1;
}
