#pragma once
// Dialogs run end to end: the line-play fixture's scene (Hero, the cast where
// Ann plays Hero), a current language database, the dialog manager and user
// interface made as start-up makes them, the game-logic set the elements'
// rules read, and a dialog resource "talk.dlg" held by the cache. Scripts log
// into `calls`: element scripts through Log, the dialog begin and end
// callbacks as "begin <id>" and "end <id>", and each subtitle as
// "say <text> @<dialog instance id>" when it comes and "gone <text>" when it goes.
#include <functional>
#include <string>
#include <vector>

#include "core/Random.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogUI.h"
#include "language/LinePlayFixture.h"
#include "scene/GameLogic.h"
#include "scene/RuntimeProperties.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"

class DialogRunFixture : public LinePlayFixture {
protected:
    void SetUp() override {
        LinePlayFixture::SetUp();
        GetGameLogicPropertiesHandle() = GetRuntimeProperties(String("runtime_game_logic.prop"));
        RegisterDialogElementClasses();
        DialogManager::Initialize();
        EngineSeedRand(7);
        Subtitle::SetBeginSequenceCallback(String());
        Subtitle::SetEndSequenceCallback(String());
        ScriptManager::DoString(String(
            "function Log(s) table.insert(calls, s) end "
            "function OnCreate(id) Log('say ' .. SubtitleGetText(id) .. ' @' .. tostring(SubtitleGetDlgInstanceID(id))) end "
            "function OnDestroy(id) Log('gone ' .. SubtitleGetText(id)) end "
            "function DlgBegin(id) Log('begin ' .. id) end "
            "function DlgEnd(id) Log('end ' .. id) end"));
        DialogUI::Get().SetDlgBeginCallback(String("DlgBegin"));
        DialogUI::Get().SetDlgEndCallback(String("DlgEnd"));
        auto* resource = new DialogResource;
        mResource = Handle<DialogResource>(
            mCache->Create(String("talk.dlg"), resource, GetMetaClassDescription<DialogResource>()));
        resource->SetObjectName(String("talk.dlg"));
        mDialogs = resource;
        mDatabase = &UseDatabase("english.langdb");
    }
    void TearDown() override {
        DialogManager::ShutdownAll();
        mResource.Clear();
        mCache->Purge(String("talk.dlg"));
        GetGameLogicPropertiesHandle() = Handle<PropertySet>();
        LinePlayFixture::TearDown();
    }

    static DialogManager& Manager() { return DialogManager::Get(); }
    // A "Game Logic" item of `group` holding `key` = value.
    template <class T>
    static void Want(LogicGroup& group, const char* key, const T& value) {
        LogicGroup::LogicItem* item = group.GetItem(String("Game Logic"), true);
        item->mName = "Game Logic";
        item->SetKeyValue(String(key), value, true);
    }
    static PropertySet& Runtime() { return *PropertySet::Resolve(DialogManager::GetRuntimeDialogLogic()); }
    static PropertySet& Logic() { return *PropertySet::Resolve(GetGameLogicPropertiesHandle()); }

    // One engine frame's steps, as far as dialogs take part, in the frame's order.
    static void DialogFrame(float seconds = 0.05f) {
        PC::UpdateAll(seconds);
        PropertySet::UpdateAll();
        ScriptManager::UpdateThreads();
        PropertySet::UpdateAll();
        DialogManager::Get().Update();
        PropertySet::UpdateAll();
        ChoreInst::UpdateAll();
        AnimationManager::UpdateAll(-2);
        Periodic::UpdateAll();
        AnimationManager::UpdateAll(1);
        PropertySet::UpdateAll();
    }
    // What each of `frames` frames logged.
    static std::vector<std::string> Frames(int frames) {
        std::vector<std::string> logged;
        for (int i = 0; i < frames; ++i) {
            DialogFrame();
            logged.push_back(Calls());
        }
        return logged;
    }
    // Frames until the record of `id` is gone (at most `limit`); what they logged, joined.
    static std::string RunOut(int id, int limit = 200) {
        std::string logged;
        for (int i = 0; i < limit && Manager().FindInstance(id); ++i) {
            DialogFrame();
            const std::string frame = Calls();
            if (!frame.empty()) logged += (logged.empty() ? "" : ",") + frame;
        }
        return logged;
    }

    uint32_t NextUID() { return ++mLastUID; }
    // A line of the database, its id the next free one, spoken by `actor`.
    int NewLine(const char* text, const char* actor = "Ann") {
        const int id = ++mLastLine;
        mDatabase->mLanguageResources[id] = Line(id, actor, text);
        return id;
    }
    DialogExchange* AddExchange(DialogItem* item, std::initializer_list<int> lines, const char* name = nullptr) {
        DialogExchange* exchange = item->AddExchange();
        exchange->mUID = NextUID();
        exchange->mParentUID = item->mUID;
        if (name) exchange->mEnterScript = (std::string("Log('") + name + "')").c_str();
        for (int id : lines) {
            DialogLine* line = exchange->AddLine();
            line->mUID = NextUID();
            line->mLangResProxy.mLangID = id;
        }
        return exchange;
    }
    // A solo item `name` of the resource playing in `mode`, with one exchange
    // per letter of `exchanges`, each without lines, logging its letter as it starts.
    DialogItem* Solo(const char* name, int mode = DialogItem::eSequentialLooping, const char* exchanges = "") {
        DialogItem* item = nullptr;
        mDialogs->mSoloItems.Push(mDialogs->AddResItem(String(name), &item));
        item->mUID = NextUID();
        item->mPlaybackMode.mVal = DialogItem::PlaybackMode(mode);
        for (const char* letter = exchanges; *letter; ++letter) AddExchange(item, {}, std::string(1, *letter).c_str());
        return item;
    }
    // A dialog `name` of the resource (its start branch made with it).
    DialogDialog* Dialog(const char* name) {
        DialogDialog* dialog = nullptr;
        mDialogs->mDialogs.Push(mDialogs->AddResDialog(&dialog));
        dialog->mName = name;
        dialog->mUID = NextUID();
        return dialog;
    }
    int Run(const char* name) { return Manager().Run(mResource, String(name), String()); }

    // A script thread, started, that logs "woke" once it runs again.
    ScriptObject* Waiter() {
        ScriptManager::DoString(String("waiter = ThreadStart(function() Yield() Log('woke') end)"));
        lua_getglobal(L, "waiter");
        ScriptObject* thread = ScriptManager::ToScriptObject(L, -1);
        lua_pop(L, 1);
        return thread;
    }
    // `thread` sleeps until the run `id` ends.
    static void WaitOn(ScriptObject* thread, int id) { ScriptManager::SleepThreadOnDialog(thread, id); }

    Handle<DialogResource> mResource;
    DialogResource* mDialogs = nullptr;
    LanguageDatabase* mDatabase = nullptr;
    uint32_t mLastUID = 100;
    int mLastLine = 0;
};
