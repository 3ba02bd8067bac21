#pragma once
// Pieces of the small games that tests and the script-call fuzz target make with the
// engine's own writers: a dialog waiting on two choices and a square floor of walk boxes.
#include <cstdint>

#include "dialog/DialogBranch.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogResource.h"
#include "movement/WalkBoxes.h"

// "talk.dlg": the dialog "greeting", whose start branch offers the choices "hello" and
// "goodbye", shown by lines 1 and 2; every element with an id of its own. False when
// the resource made no dialog or start branch.
inline bool FillGreetingDialog(DialogResource& dialogs) {
    dialogs.SetObjectName(String("talk.dlg"));
    DialogDialog* greeting = dialogs.CreateDialog();
    if (!greeting) return false;
    greeting->mName = "greeting";
    DialogBranch* start = greeting->GetStartBranch();
    if (!start) return false;
    for (int line : {1, 2}) {
        DialogItem* choice = start->AddItem();
        choice->mName = line == 1 ? "hello" : "goodbye";
        choice->mDispTextProxy.mLangID = line;
    }
    uint32_t uid = 0;
    for (auto& [id, element] : dialogs.mResDialogs) element->mUID = ++uid;
    for (auto& [id, element] : dialogs.mResBranches) element->mUID = ++uid;
    for (auto& [id, element] : dialogs.mResItems) element->mUID = ++uid;
    greeting->UpdateChildParents();
    return true;
}

// One quad on the ground (y = 0), from -half to half in x and z.
inline void FillSquareFloor(WalkBoxes& floor, float half) {
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            floor.mVerts.AddElement()->mPos = Vector3(float(i) * 2 * half - half, 0, float(j) * 2 * half - half);
    WalkBoxes::Quad* quad = floor.mQuads.AddElement();
    for (int k = 0; k < 4; ++k) quad->mVerts[k] = k;
}
