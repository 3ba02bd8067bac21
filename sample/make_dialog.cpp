// sample_make_dialog: makes the sample game's dialog with the dialog tool and
// element operations, in a game data folder that already holds the two language
// databases with the dialog's lines (the maker script adds them).
//
//   sample_make_dialog <game data folder>
//
// "sample.aam": the speaker "Cube" is the agent "sample_cube".
// The dialog's lines, 2 to 7, get "Cube" for their speaker in both databases.
// "sample.dlg" holds the dialog "greeting":
//   START  enter item: lines 2 and 3, played through the exchange's chore
//          (Chores/Dialog/greeting.chore, built from the lines with the map in force)
//          choice "light" (line 4 shown): links to the branch "light"
//          choice "goodbye" (line 5 shown): line 6, exit trigger 2, the end
//   light  enter item: line 7, exit trigger 1, back to START
// Branch and item scripts print what runs.
#include <cstdio>
#include <filesystem>
#include <string>

#include "anim/IntrinsicCreators.h"
#include "app/StartupTypes.h"
#include "chore/Chore.h"
#include "core/Seams.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogResource.h"
#include "language/LanguageDatabase.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/DebugOutput.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "scene/ActorAgentMapper.h"
#include "SampleMaker.h"

namespace {

constexpr const char* kMapName = "sample.aam";
constexpr const char* kDialogFile = "sample.dlg";
constexpr const char* kSpeaker = "Cube";
constexpr const char* kAgent = "sample_cube";
constexpr int kFirstLine = 2;  // line 1 is the hello of sample_hello.chore
constexpr int kLastLine = 7;

using SampleMaker::Fail;

// The game data folder, as given.
std::filesystem::path gFolder;

// The preferences as the game has them, as far as the chore's build asks:
// the mapper written here.
Handle<PropertySet> gPrefs;
Handle<PropertySet> Prefs() { return gPrefs; }

bool SetSpeakers(const char* database) {
    Handle<LanguageDatabase> handle{String(database)};
    auto* lines = static_cast<LanguageDatabase*>(handle.GetHandleObjectPointer());
    if (!lines) {
        Fail(std::string(database) + ": did not load");
        return false;
    }
    for (int id = kFirstLine; id <= kLastLine; ++id) {
        const Ptr<LanguageResource> line = lines->GetResource(id);
        if (!line) {
            Fail(std::string(database) + ": no line " + std::to_string(id));
            return false;
        }
        line->SetPrefix(String(kSpeaker));
    }
    if (!handle.Save()) {
        Fail(std::string(database) + ": not written");
        return false;
    }
    return true;
}

// An item's exchange speaking `lines`.
DialogExchange* Speak(DialogItem* item, std::initializer_list<int> lines) {
    DialogExchange* exchange = item->AddExchange();
    for (int id : lines) exchange->AddLine()->mLangResProxy.mLangID = id;
    return exchange;
}

DialogItem* Item(DialogBranch* branch, bool enter, const char* name) {
    DialogItem* item = enter ? branch->AddEnterItem() : branch->AddItem();
    item->mName = name;
    item->mEnterScript = (std::string("print(\"Item: ") + name + "\")").c_str();
    return item;
}

// Every element a unique mUID, as authoring tools give them, and each its parent's.
template <class Table>
void NumberElements(Table& table, uint32_t& next) {
    for (auto& [id, element] : table) element->mUID = ++next;
}

bool MakeDialog() {
    DialogResource dialogs;
    dialogs.SetObjectName(String(kDialogFile));
    DialogDialog* greeting = dialogs.CreateDialog();
    greeting->mName = "greeting";
    DialogBranch* start = greeting->GetStartBranch();
    DialogBranch* light = greeting->AddBranch();
    if (!start || !light) {
        Fail("the dialog's branches were not made");
        return false;
    }
    light->mName = "light";
    for (DialogBranch* branch : {start, light}) {
        branch->mEnterScript = (std::string("print(\"Branch: ") + branch->mName.c_str() + "\")").c_str();
        branch->mExitScript = (std::string("print(\"Left branch: ") + branch->mName.c_str() + "\")").c_str();
    }

    DialogExchange* hello = Speak(Item(start, true, "hello"), {2, 3});
    DialogItem* toLight = Item(start, false, "light");
    toLight->mDispTextProxy.mLangID = 4;
    toLight->mBranchLink = "light";
    DialogItem* goodbye = Item(start, false, "goodbye");
    goodbye->mDispTextProxy.mLangID = 5;
    goodbye->mExitTrigger = 2;
    Speak(goodbye, {6});
    DialogItem* shining = Item(light, true, "shining");
    shining->mExitTrigger = 1;
    Speak(shining, {7});

    uint32_t uid = 0;
    NumberElements(dialogs.mResDialogs, uid);
    NumberElements(dialogs.mResBranches, uid);
    NumberElements(dialogs.mResItems, uid);
    NumberElements(dialogs.mResExchanges, uid);
    NumberElements(dialogs.mResLines, uid);
    greeting->UpdateChildParents();

    // The greeting's exchange plays through its chore; the cube speaks it.
    hello->CreateChore(String("greeting"));
    hello->BuildChore(nullptr, nullptr);
    auto* chore = static_cast<Chore*>(hello->mhChore.GetHandleObjectPointer());
    if (!chore) {
        Fail("the greeting's chore was not made");
        return false;
    }
    if (chore->FindAgentIndex(String(kAgent)) < 0) {
        Fail(std::string("the greeting's chore has no agent ") + kAgent + ": the map was not in force");
        return false;
    }
    if (!SampleMaker::Write(dialogs, gFolder, kDialogFile)) return false;
    std::printf("%s\n%s\n", kDialogFile, hello->mhChore.GetObjectName().c_str());
    return true;
}

bool Make(ObjCache& cache) {
    ActorAgentMapper map;
    map.mActorAgentMap.SetKeyValue(String(kSpeaker), String(kAgent), true);
    if (!SampleMaker::Write(map, gFolder, kMapName)) return false;
    std::printf("%s\n", kMapName);
    auto* prefs = new PropertySet;
    prefs->SetKeyValue(String("Actor to Agent Map"), String(kMapName), true);
    gPrefs = Handle<PropertySet>(
        cache.Create(String("prefs.prop"), prefs, GetMetaClassDescription<PropertySet>()));
    const ScopedSeamFill prefsFill(Seams::GetPrefs, &Prefs);
    if (!SetSpeakers("french.langdb") || !SetSpeakers("english.langdb")) return false;
    SetLanguageDatabase(String("english.langdb"));
    const bool made = MakeDialog();
    ReleaseCurrentLanguageDatabase();
    gPrefs = Handle<PropertySet>();
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    SampleMaker::gProgram = "sample_make_dialog";
    if (argc != 2) {
        std::fprintf(stderr, "usage: sample_make_dialog <game data folder>\n");
        return 2;
    }
    gFolder = argv[1];
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    DescribeStartupTypes();
    RegisterIntrinsicCreateKeyFramedValue();
    RegisterDialogElementClasses();
    const bool made = SampleMaker::InGameData(gFolder, &Make);
    return made ? 0 : 1;
}
