#include "dialog/DialogManager.h"

#include <string>
#include <vector>

#include "core/Console.h"
#include "core/FunctionBase.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogUI.h"
#include "resource/PropertySet.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptThreads.h"
#include "scene/RuntimeProperties.h"

namespace {

constexpr const char* kChannel = "Dialog System";
constexpr int kLastID = 2147483647;

DialogManager* gDialogManager = nullptr;

void SetRuntimeSetPurgeable(bool purgeable) {
    const Handle<PropertySet> runtime = DialogManager::GetRuntimeDialogLogic();
    HandleObjectInfo* record = runtime.mpHandleObjectInfo;
    if (!record) return;
    if (purgeable)
        record->ClearFlags(HandleObjectInfo::eNotPurgeable);
    else
        record->SetFlags(HandleObjectInfo::eNotPurgeable);
}

}  // namespace

DialogManager& DialogManager::Get() {
    if (!gDialogManager) gDialogManager = new DialogManager;
    return *gDialogManager;
}

DialogManager* DialogManager::Find() { return gDialogManager; }

void DialogManager::Initialize() {
    Get();
    DialogUI::Get();
    SetRuntimeSetPurgeable(false);
}

void DialogManager::ShutdownAll() {
    if (DialogUI* ui = DialogUI::Find()) ui->DeleteTimedTexts();
    if (gDialogManager) gDialogManager->Shutdown();
    DialogUI::Destroy();
    delete gDialogManager;
    gDialogManager = nullptr;
}

DialogManager::~DialogManager() { ClearAll(); }

void DialogManager::Shutdown() {
    SetRuntimeSetPurgeable(true);
    ClearAll();
    ClearRuntimeState();
}

Handle<PropertySet> DialogManager::GetRuntimeDialogLogic() { return GetRuntimeProperties(String(kRuntimeSetName)); }

// ---- running ----

int DialogManager::NewInstanceID() {
    int id = miNextID;
    while (mInstances.Find(id)) id = id == kLastID ? 1 : id + 1;
    miNextID = id == kLastID ? 1 : id + 1;
    return id;
}

void DialogManager::ReportMistake(DialogResource* resource, const String& where, const String& text) {
    if (resource && !resource->mReportedMistakes.insert(std::string(text.c_str(), text.size())).second) return;
    ConsoleReport(0, "ScriptError", where.empty() ? text : String(where).append(": ").append(text));
}

void DialogManager::ReportElementsWithoutOwnUID(DialogResource& resource, const String& where) {
    if (resource.mbUIDsChecked) return;
    resource.mbUIDsChecked = true;
    const int count = resource.CountElementsWithoutOwnUID();
    if (count == 0) return;
    // Shown by default: the dialog still runs, but its items' states are mixed up.
    ConsoleReportf(0, "ScriptError",
                   "%s%sDialog resource \"%s\": %d of its elements have no mUID of their own (0, or "
                   "another's), so they share one run-time state (an item's next exchange, whether it "
                   "is still offered); its maker gives them one with DialogResource::AssignUIDs",
                   where.c_str(), where.empty() ? "" : ": ", resource.GetObjectName().c_str(), count);
}

int DialogManager::Run(const String& resourceName, const String& name, const String& startBranch) {
    return Run(Handle<DialogResource>(resourceName), name, startBranch);
}

int DialogManager::Run(const Handle<DialogResource>& resource, const String& name, const String& startBranch) {
    auto* loaded = static_cast<DialogResource*>(resource.GetHandleObjectPointer());
    if (!loaded) {
        ConsoleReportf(0, kChannel, "Cannot run \"%s\": dialog resource \"%s\" does not load", name.c_str(),
                       resource.GetObjectName().c_str());
        return -1;
    }
    const String where = ScriptManager::GetRunningScriptLocation();
    ReportElementsWithoutOwnUID(*loaded, where);
    const bool isDialog = loaded->FindDialog(name) != nullptr;
    const bool isSolo = loaded->FindSoloItem(name, false) != nullptr;
    if (isDialog == isSolo) {
        ReportMistake(loaded, where,
                      String("Cannot run \"").append(name).append("\" of \"").append(resource.GetObjectName())
                          .append(isDialog ? "\": it is both a dialog and a solo item"
                                           : "\": it is no dialog and no solo item"));
        return -1;
    }

    const int id = NewInstanceID();
    Pending record;
    record.mpInstance = new DialogInstance(resource, Function<int>(&DialogUINewChoiceNotifier));
    record.mpInstance->SetScriptLocation(where);
    record.mDialogName = name;
    if (!isDialog) {
        mPending.Insert(id, record);
        return id;
    }
    record.mStartBranch = startBranch;
    // One dialog runs as the current one.
    if (miCurrentID > 0 && FindInstance(miCurrentID)) Stop(miCurrentID);
    // A dialog staged earlier in this frame never starts: its waiters wake now.
    if (!FreeStage(String("run \"").append(name).append("\""))) {
        Destroy(record.mpInstance);
        return -1;
    }
    miStagedID = id;
    mStaged = record;
    mbStagedIsContinue = false;
    return id;
}

bool DialogManager::Continue(int id, const String& dialogName, const String& startBranch) {
    DialogInstance** found = mInstances.Find(id);
    if (!found || !*found) return false;
    DialogInstance* instance = *found;
    const String& active = instance->GetActiveDialogName();
    if (miCurrentID == id && !active.empty() && active.IsEqualNoCase(dialogName)) {
        ConsoleReportf(0, kChannel, "Dialog \"%s\" is already the active dialog of instance %d", dialogName.c_str(),
                       id);
        return true;
    }
    instance->SetScriptLocation(ScriptManager::GetRunningScriptLocation());
    if (!FreeStage(String("continue into \"").append(dialogName).append("\""))) return false;
    // The drop's waiters may have stopped or cleared the run meanwhile.
    found = mInstances.Find(id);
    if (!found || *found != instance) return false;
    miStagedID = id;
    mStaged = Pending{instance, dialogName, startBranch};
    mbStagedIsContinue = true;
    return true;
}

bool DialogManager::Stop(int id) {
    // The scripts its end wakes go on once the stop is over: what they ask then
    // (another run, another stop) stands.
    ScriptManager::ResumeAfterEnd waiters;
    if (DialogInstance** found = mInstances.Find(id); found && *found) {
        // Ended already (the next update destroys it): there is nothing to stop.
        if ((*found)->IsFinished()) return false;
        (*found)->End();
        return true;
    }
    // A run that has not begun ends all the same: whoever waits for it wakes.
    if (id != -1 && id == miStagedID) {
        DropStaged(true);
        return true;
    }
    if (mPending.Find(id)) {
        EndPending(id);
        return true;
    }
    return false;
}

void DialogManager::StopAll() {
    ScriptManager::ResumeAfterEnd waiters;
    std::vector<int> ids;
    for (const auto& [id, instance] : mInstances)
        if (instance) ids.push_back(id);
    for (int id : ids)
        if (DialogInstance** found = mInstances.Find(id); found && *found) (*found)->End();
    DropStaged(true);
    ids.clear();
    for (const auto& [id, pending] : mPending) ids.push_back(id);
    for (int id : ids) EndPending(id);
}

Map<int, DialogInstance*>::iterator DialogManager::NextInWalk(Map<int, DialogInstance*>::iterator it) {
    // Only a clear from inside the walk (a script resetting the game) takes
    // entries out of the map: the walk then finds its place again.
    if (muClears == muWalkClears) return ++it;
    const int id = it->first;
    muWalkClears = muClears;
    return mInstances.upper_bound(id);
}

void DialogManager::ClearAll() {
    ++muClears;
    // Taken out first: a destructor finding its own id never meets a freed record.
    DropStaged(false);
    while (!mInstances.empty()) {
        auto first = mInstances.begin();
        DialogInstance* instance = first->second;
        Destroy(instance);
        mInstances.erase(first);
    }
    DestroyPending();
    mChoreAgentRemap.clear();
}

void DialogManager::DropStaged(bool endFirst) {
    if (miStagedID == -1) return;
    const int id = miStagedID;
    DialogInstance* instance = mStaged.mpInstance;
    // A staged continue is an active record: it only leaves the stage.
    if (!mbStagedIsContinue && instance && endFirst) {
        DialogInstance::Hold hold(instance);
        instance->End();
        // A script its end woke stopped it (or every run) meanwhile, and may have
        // staged a run of its own: that stop carried the drop out.
        if (miStagedID != id || mStaged.mpInstance != instance) return;
    }
    if (!mbStagedIsContinue) Destroy(instance);
    miStagedID = -1;
    mStaged = Pending();
    mbStagedIsContinue = false;
}

bool DialogManager::FreeStage(const String& what) {
    DropStaged(true);
    if (miStagedID == -1) return true;
    // Asked later, from inside this very call: that run stands.
    ConsoleReportf(0, kChannel, "Cannot %s: a script the dialog it replaced woke has staged dialog \"%s\" since",
                   what.c_str(), mStaged.mDialogName.c_str());
    return false;
}

void DialogManager::EndPending(int id) {
    Pending* pending = mPending.Find(id);
    if (!pending) return;
    DialogInstance* instance = pending->mpInstance;
    if (instance) {
        DialogInstance::Hold hold(instance);
        instance->End();
        // An end callback may have cleared every run meanwhile.
        pending = mPending.Find(id);
        if (!pending || pending->mpInstance != instance) return;
    }
    mPending.Remove(id);
    Destroy(instance);
}

void DialogManager::DestroyPending() {
    while (!mPending.empty()) {
        auto first = mPending.begin();
        Destroy(first->second.mpInstance);
        mPending.erase(first);
    }
}

void DialogManager::Destroy(DialogInstance* instance) { DialogInstance::Destroy(instance); }

// ---- the frame's step ----

void DialogManager::Update() {
    if (PropertySet* runtime = PropertySet::Resolve(GetRuntimeDialogLogic())) {
        for (const String& key : mDroppedRuntimeKeys) {
            auto* record = runtime->GetKeyValuePtr<PropertySet>(key, false);
            if (record && record->mKeyMap.empty()) runtime->RemoveKey(key);
        }
    }
    mDroppedRuntimeKeys.Clear();

    std::vector<int> ended;
    muWalkClears = muClears;
    for (auto it = mInstances.begin(); it != mInstances.end(); it = NextInWalk(it)) {
        const int id = it->first;
        DialogInstance* instance = it->second;
        if (!instance) {
            if (id == miCurrentID) miCurrentID = -1;
            continue;
        }
        bool finished = false, spoken = false;
        {
            // A script the run's end wakes goes on once the run has gone and holds
            // its dialog no longer: it may unload it at once.
            ScriptManager::ResumeAfterEnd waiters;
            // Gone, if a callback of its step clears every run, once the step is over.
            DialogInstance::Hold hold(instance);
            instance->Update();
            finished = instance->IsFinished();
            if (finished) {
                spoken = instance->IsSpoken();
                // A continue staged for it has nothing left to continue.
                if (mbStagedIsContinue && mStaged.mpInstance == instance) DropStaged(false);
                Destroy(instance);
                // Ended and gone: the walk no longer meets the record.
                if (DialogInstance** slot = mInstances.Find(id)) *slot = nullptr;
            }
        }
        if (finished) {
            ended.push_back(id);
            if (id == miCurrentID) miCurrentID = -1;
            DialogUI& ui = DialogUI::Get();
            if (spoken) ui.OnDialogEnd(id);
            ui.AdvanceTimedTexts(id);
        }
    }
    for (int id : ended) mInstances.Remove(id);

    StartStaged();
}

void DialogManager::StartStaged() {
    if (miStagedID != -1) {
        DialogInstance* instance = mStaged.mpInstance;
        const String dialogName = mStaged.mDialogName;
        const String startBranch = mStaged.mStartBranch;
        if (!mbStagedIsContinue) mInstances.Insert(miStagedID, instance);
        miCurrentID = miStagedID;
        miStagedID = -1;
        mStaged = Pending();
        mbStagedIsContinue = false;
        DialogUI::Get().OnDialogBegin(miCurrentID);
        if (instance) {
            DialogInstance::Hold hold(instance);
            instance->Start(dialogName, startBranch);
        }
    }

    // Each record leaves the pending map as it becomes active, so the callbacks
    // below find every record where it is now.
    while (!mPending.empty()) {
        const auto first = mPending.begin();
        const int id = first->first;
        const Pending record = first->second;
        mPending.erase(first);
        mInstances.Insert(id, record.mpInstance);
        DialogResource* resource = record.mpInstance ? record.mpInstance->GetResource() : nullptr;
        DialogItem* item = resource ? resource->FindSoloItem(record.mDialogName, false) : nullptr;
        if (!item || item->mbSpoken) DialogUI::Get().OnDialogBegin(id);
        if (record.mpInstance) {
            DialogInstance::Hold hold(record.mpInstance);
            record.mpInstance->StartSoloItem(record.mDialogName);
        }
    }
}

// ---- queries ----

bool DialogManager::CanAnyGoOn(bool inputToCome, String* what) {
    int id = miStagedID;
    if (id == -1 && !mPending.empty()) id = mPending.begin()->first;
    for (auto it = mInstances.begin(); id == -1 && it != mInstances.end(); ++it)
        if (it->second && it->second->CanGoOn(inputToCome)) id = it->first;
    if (id == -1) return false;
    if (what) *what = String("the dialog run ").append(std::to_string(id).c_str()).append(" goes on");
    return true;
}

DialogInstance* DialogManager::FindInstance(int id) {
    if (DialogInstance** found = mInstances.Find(id); found && *found) return *found;
    if (id != -1 && id == miStagedID) return mStaged.mpInstance;
    if (Pending* pending = mPending.Find(id)) return pending->mpInstance;
    return nullptr;
}

DialogInstance* DialogManager::FindIfMade(int id) {
    return gDialogManager ? gDialogManager->FindInstance(id) : nullptr;
}

int DialogManager::GetInstanceID(const DialogInstance* instance) const {
    if (!instance) return -1;
    for (const auto& [id, active] : mInstances)
        if (active == instance) return id;
    if (miStagedID != -1 && mStaged.mpInstance == instance) return miStagedID;
    for (const auto& [id, pending] : mPending)
        if (pending.mpInstance == instance) return id;
    return -1;
}

DialogInstance* DialogManager::GetCurrentInstance() {
    if (miCurrentID <= 0) return nullptr;
    DialogInstance** found = mInstances.Find(miCurrentID);
    return found ? *found : nullptr;
}

int DialogManager::GetCurrentInstanceID() { return GetCurrentInstance() ? miCurrentID : -1; }

// ---- lines, state and remap ----

void DialogManager::AdvanceLine(int id) {
    DialogInstance** found = mInstances.Find(id);
    if (!found || !*found) return;
    if (DialogItemInstance* item = (*found)->GetCurrentItemInstance()) item->AdvanceLine();
}

void DialogManager::AdvanceAllLines() {
    for (const auto& [id, instance] : mInstances)
        if (instance)
            if (DialogItemInstance* item = instance->GetCurrentItemInstance()) item->AdvanceLine();
}

void DialogManager::ClearRuntimeState() {
    if (PropertySet* runtime = PropertySet::Resolve(GetRuntimeDialogLogic())) runtime->Clear();
}

void DialogManager::SetChoreAgentRemap(const Map<String, String>& remap) {
    if (&remap != &mChoreAgentRemap) mChoreAgentRemap = remap;
}

bool DialogManager::RemapAgentName(const String& agent, String& out) const {
    const String* found = mChoreAgentRemap.Find(agent);
    if (!found) return false;
    out = *found;
    return true;
}
