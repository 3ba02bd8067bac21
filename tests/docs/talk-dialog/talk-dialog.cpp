// Writes "talk.dlg", the small games' dialog "greeting" (its start branch waits on the
// choices "hello" and "goodbye"), into a game data folder: no script function makes a
// dialog, and docs.Statements plays games that wait on one.
//
// Usage: talk-dialog <game data folder>
#include <cstdio>

#include "anim/IntrinsicCreators.h"
#include "app/StartupTypes.h"
#include "dialog/DialogBase.h"
#include "meta/MetaOpIntrinsics.h"
#include "resource/GameDataMaker.h"
#include "support/SmallGameData.h"

int main(int argc, char** argv) {
    GameDataMaker::gProgram = "talk-dialog";
    if (argc != 2) {
        std::fprintf(stderr, "usage: talk-dialog <game data folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    DescribeStartupTypes();
    RegisterIntrinsicCreateKeyFramedValue();
    RegisterDialogElementClasses();
    const bool made = GameDataMaker::InGameData(folder, [&folder](ObjCache&) {
        DialogResource dialogs;
        return FillGreetingDialog(dialogs) && GameDataMaker::Write(dialogs, folder, "talk.dlg");
    });
    return GameDataMaker::ExitCode(made);
}
