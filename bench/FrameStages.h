#pragma once
// Set-up shared by the benches that run the engine's frame steps on objects made
// in code: the start-up types and value operations, and the dialog "talk" whose
// choices wait for an answer.
#include "anim/IntrinsicCreators.h"
#include "app/StartupTypes.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "resource/ObjCache.h"
#include "scene/GameLogic.h"
#include "scene/RuntimeProperties.h"

// Start-up's types and the value operations; with `animation`, also those that
// play animations (object state, mixers, keyframed values, interpolation).
inline void DescribeFrameTypes(bool animation) {
    static const bool described = [] {
        RegisterIntrinsicSerialize();
        RegisterIntrinsicConvertFrom();
        RegisterIntrinsicEquivalence();
        DescribeStartupTypes();
        return true;
    }();
    (void)described;
    static bool animated = false;
    if (!animation || animated) return;
    animated = true;
    RegisterIntrinsicObjectState();
    RegisterIntrinsicCreateAnimMixer();
    RegisterIntrinsicCreateKeyFramedValue();
    RegisterIntrinsicInterpolate();
}

// The dialog manager made, and "talk.dlg" in `cache`: the dialog "talk" (START
// links through "go" to "sub", which offers "a" and "b"). The returned resource
// is the caller's to fill further before it is used.
inline DialogResource* MakeTalkDialog(ObjCache& cache, Handle<DialogResource>& handle, uint32_t& uid) {
    RegisterDialogElementClasses();
    GetGameLogicPropertiesHandle() = GetRuntimeProperties(String("runtime_game_logic.prop"));
    DialogManager::Initialize();
    auto* r = new DialogResource;
    DialogDialog* talk = nullptr;
    r->mDialogs.Push(r->AddResDialog(&talk));
    talk->mName = "talk";
    talk->mUID = ++uid;
    DialogBranch* start = talk->GetBranch(0);
    start->mUID = ++uid;
    DialogItem* go = start->AddItem();
    go->mName = "go";
    go->mUID = ++uid;
    go->mBranchLink = "sub";
    DialogBranch* sub = talk->AddBranch();
    sub->mName = "sub";
    sub->mUID = ++uid;
    for (const char* name : {"a", "b"}) {
        DialogItem* item = sub->AddItem();
        item->mName = name;
        item->mUID = ++uid;
    }
    r->SetObjectName(String("talk.dlg"));
    handle = Handle<DialogResource>(cache.Create(String("talk.dlg"), r, GetMetaClassDescription<DialogResource>()));
    return r;
}
