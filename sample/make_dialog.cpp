// sample_make_dialog: makes the sample game's dialog with the dialog tool and
// element operations, in a game data folder that already holds the two language
// databases with the dialog's lines (the maker script adds them).
//
//   sample_make_dialog <game data folder>
//
// "sample.aam": the speaker "Cube" is the agent "sample_cube", "Figure" the agent
// "sample_figure". The dialog's lines, 2 to 7, get "Cube" for their speaker in both
// databases, lines 8 to 10 "Figure"; "Figure.style" and "Cube.style" are their style
// guides.
// "sample.dlg" holds the dialog "greeting":
//   START  enter item: lines 2, 8 and 3, played through the exchange's chore
//          (Chores/Dialog/greeting.chore, built from the lines with the map in force,
//          then auto-acted)
//          choice "light" (line 4 shown): links to the branch "light"
//          choice "goodbye" (line 5 shown): line 6, exit trigger 2, the end
//          background chore: sample_waiting.chore (the figure's "polite" idle)
//   light  enter item: line 7, exit trigger 1, back to START; a fallback exit item,
//          line 9 (the figure)
// and the solo item "musing", line 10 (the figure). The figure's exchanges and the
// greeting's play through auto-acted chores.
// Branch and item scripts print what runs.
#include <cstdio>
#include <filesystem>
#include <string>

#include "anim/AnimationValueInterfaceBase.h"
#include "anim/IntrinsicCreators.h"
#include "app/StartupTypes.h"
#include "chore/ActingPalette.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "chore/StyleGuide.h"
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
#include "resource/GameDataMaker.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "scene/ActorAgentMapper.h"

namespace {

constexpr const char* kMapName = "sample.aam";
constexpr const char* kDialogFile = "sample.dlg";

// How far (degrees) a look turns the head to either side.
constexpr float kLookYaw = 75.0f;

// Who speaks which of the dialog's lines (line 1 is the hello of sample_hello.chore):
// the actor's name, the agent that plays it, its lines, and the camera the greeting
// cuts to while it speaks.
struct Speaker {
    const char* mActor;
    const char* mAgent;
    int mFirstLine, mLastLine;
    const char* mCamera;
};
constexpr Speaker kSpeakers[] = {{"Cube", "sample_cube", 2, 7, "sample_camera"},
                                 {"Figure", "sample_figure", 8, 10, "sample_camera_figure"}};

using GameDataMaker::Fail;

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
    for (const Speaker& speaker : kSpeakers)
        for (int id = speaker.mFirstLine; id <= speaker.mLastLine; ++id) {
            const Ptr<LanguageResource> line = lines->GetResource(id);
            if (!line) {
                Fail(std::string(database) + ": no line " + std::to_string(id));
                return false;
            }
            line->SetPrefix(String(speaker.mActor));
        }
    if (!handle.Save()) {
        Fail(std::string(database) + ": not written");
        return false;
    }
    return true;
}

// The actors' style guides, "<actor>.style": the class their lines' acting commands
// name ("{cheerful}" ...) places the gestures of its palette while they talk; the
// first class is the default, and each class idles in the figure's body idle.
struct Gesture {
    const char* mClass;
    const char* mAnimation;  // none for a class without gestures
};
bool WriteGuide(const char* actor, std::initializer_list<Gesture> classes, const char* idle) {
    StyleGuide guide;
    guide.mDefPaletteClassIndex = 0;
    for (const Gesture& gesture : classes) {
        ActingPaletteClass* added = guide.mPaletteClasses.AddElement();
        added->mName = gesture.mClass;
        if (idle) added->mIdle.SetName(String(idle));
        if (!gesture.mAnimation) continue;
        ActingPalette palette;
        palette.mName = gesture.mClass;
        palette.mActiveDuring.mVal = ActingPalette::eTalking;
        palette.mFirstActionDelayRange = TRange<float>(0.2f, 0.2f);
        palette.mTimeBetweenActions = TRange<float>(4.0f, 4.0f);
        palette.AddAnimation(String(gesture.mAnimation));
        added->mPalettes.Push(palette);
    }
    const std::string name = std::string(actor) + ".style";
    if (!GameDataMaker::Write(guide, gFolder, name)) return false;
    std::printf("%s\n", name.c_str());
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

// The exchange's chore, "Chores/Dialog/<name>.chore", built from its lines with the
// map in force (so that their speakers' agents speak them) and auto-acted by the build:
// every speaker style-guided, each looks at the other while it speaks or listens,
// gestures as its line's acting command says, and the scene's camera cuts to the
// speaker's. The camera choices go in as the build's editor keys: the build clears
// the chore, and only what it auto-acts is in the file it saves. The looks' reach,
// changed afterwards, is saved again.
// `underBackground`: the exchange plays while the greeting's background chore, which
// keys the figure's "Style Idle", drives the figure's style; the exchange's own style
// keys for the figure then only set the key (their class still switches through it),
// for an agent's style takes one driving animation at a time.
bool ActedChore(DialogExchange* exchange, const char* name, bool underBackground) {
    exchange->CreateChore(String(name));
    PropertySet cameras;
    cameras.SetKeyValue<String>(String("AD Scene Name"), String("sample.scene"), true);
    for (const Speaker& speaker : kSpeakers)
        cameras.SetKeyValue<String>(String(speaker.mAgent) + ":AD Cam 1", String(speaker.mCamera), true);
    exchange->BuildChore(&cameras, nullptr);
    auto* chore = static_cast<Chore*>(exchange->mhChore.GetHandleObjectPointer());
    if (!chore) {
        Fail(std::string("the chore of ") + name + " was not made");
        return false;
    }
    if (chore->FindAgentIndex(String("sample_figure")) < 0) {
        Fail(std::string("the chore of ") + name + " has no figure: the map was not in force");
        return false;
    }
    if (chore->FindAgentIndex(String("sample.scene")) < 0) {
        Fail(std::string("the chore of ") + name + " cuts no camera");
        return false;
    }
    // The figure turns its head further than a look's default allows: it stands
    // half turned away from the cube.
    for (int i = 0; i < chore->GetNumResources(); ++i)
        if (ChoreResource* track = chore->GetResource(i); track->mResName == ChoreAgent::kLookAtResourceName)
            track->mResourceProperties.SetKeyValue<float>(String("Max Left/Right Angle"), kLookYaw, true);
    if (underBackground)
        if (ChoreResource* track = chore->GetAgent(chore->FindAgentIndex(String("sample_figure")))->GetAgentResource(false))
            for (const char* key : {"Style Idle", "Style Guide"})
                if (AnimationValueInterfaceBase* value = track->FindControlValue(String(key)))
                    value->mFlags &= ~eValueFlag_Style;
    if (!exchange->mhChore.Save()) {
        Fail(std::string("the chore of ") + name + " was not saved");
        return false;
    }
    std::printf("%s\n", exchange->mhChore.GetObjectName().c_str());
    return true;
}

// The background chore of the greeting's choices, "sample_waiting.chore": the figure
// waits politely (its style idle "polite") while the choices wait.
bool MakeWaiting() {
    Chore waiting;
    String name("sample_waiting.chore");
    PerformMetaOperation(&waiting, GetMetaClassDescription<Chore>(), nullptr, eMetaOpSetObjectName, nullptr, &name);
    ChoreAgent& figure = *waiting.GetAgent(waiting.AddAgent(String("sample_figure")));
    waiting.SetAgentPropertyKey(figure, String("Style Idle"), String("polite"), 0.0f,
                                eValueFlag_Property | eValueFlag_Style);
    waiting.mLength = 1.0f;
    if (!GameDataMaker::Write(waiting, gFolder, name.c_str())) return false;
    std::printf("%s\n", name.c_str());
    return true;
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

    DialogExchange* hello = Speak(Item(start, true, "hello"), {2, 8, 3});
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
    // The light's branch has no exit item of its own: its fallback plays as it leaves.
    DialogItem* wonder = light->AddExitItem();
    wonder->mName = "wondering";
    wonder->mEnterScript = "print(\"Item: wondering, the fallback\")";
    wonder->mbFallbackModeOn = true;
    DialogExchange* wondering = Speak(wonder, {9});
    // The solo item the boot script runs before the dialog.
    DialogItem* muse = dialogs.CreateSoloItem();
    muse->mName = "musing";
    muse->mEnterScript = "print(\"Solo item: musing\")";
    DialogExchange* musing = Speak(muse, {10});
    // While the greeting's choices wait, the figure waits politely.
    if (!MakeWaiting()) return false;
    start->mhBackgroundChore = Handle<Chore>(String("sample_waiting.chore"));

    // Every element its own id, under which the engine keeps its state.
    dialogs.AssignUIDs();

    // The figure's exchanges (and the greeting's) play through auto-acted chores.
    if (!ActedChore(hello, "greeting", true) || !ActedChore(wondering, "wondering", true) ||
        !ActedChore(musing, "musing", false))
        return false;
    if (!GameDataMaker::Write(dialogs, gFolder, kDialogFile)) return false;
    std::printf("%s\n", kDialogFile);
    return true;
}

bool Make(ObjCache& cache) {
    ActorAgentMapper map;
    for (const Speaker& speaker : kSpeakers)
        map.mActorAgentMap.SetKeyValue(String(speaker.mActor), String(speaker.mAgent), true);
    if (!GameDataMaker::Write(map, gFolder, kMapName)) return false;
    std::printf("%s\n", kMapName);
    auto* prefs = new PropertySet;
    prefs->SetKeyValue(String("Actor to Agent Map"), String(kMapName), true);
    // The looks auto-acting makes turn the figure's head.
    prefs->SetKeyValue(String("Default LookAt Host Node"), String("head"), true);
    gPrefs = Handle<PropertySet>(
        cache.Create(String("prefs.prop"), prefs, GetMetaClassDescription<PropertySet>()));
    const ScopedSeamFill prefsFill(Seams::GetPrefs, &Prefs);
    if (!SetSpeakers("french.langdb") || !SetSpeakers("english.langdb")) return false;
    if (!WriteGuide("Figure", {{"calm", nullptr}, {"cheerful", "sample_figure_wave.anm"},
                               {"puzzled", "sample_figure_shrug.anm"}, {"polite", "sample_figure_bow.anm"}},
                    "sample_figure_idle.anm") ||
        !WriteGuide("Cube", {{"calm", nullptr}, {"nod", nullptr}}, nullptr))
        return false;
    SetLanguageDatabase(String("english.langdb"));
    const bool made = MakeDialog();
    ReleaseCurrentLanguageDatabase();
    gPrefs = Handle<PropertySet>();
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    GameDataMaker::gProgram = "sample_make_dialog";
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
    const bool made = GameDataMaker::InGameData(gFolder, &Make);
    // 1 also after any mistake the engine reported on the way (a file not written).
    return GameDataMaker::ExitCode(made);
}
