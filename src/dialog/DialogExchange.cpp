/*
 * Manages one exchange of a dialog: an ordered list of line ids, whose DialogLine objects are held
 * by the owning resource, together with links, scripts and an optional chore. Adding and removing
 * lines changes the list and the resource together. CreateChore writes a new chore file and points
 * the handle at it; BuildChore then fills the loaded chore from the lines in three steps, agents,
 * timing and style guides, and saves it. The remaining methods walk the lines to gather text,
 * language ids and style guides or to check UIDs, passing over ids that find no line.
 */
#include "dialog/DialogExchange.h"

#include <string>

#include "anim/KeyframedValueInterface.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "core/Console.h"
#include "core/TRange.h"
#include "dialog/DialogResource.h"
#include "language/TextMarkup.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/PlatformFolder.h"
#include "resource/FileSysBase.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCache.h"
#include "scene/ActorAgentMapper.h"

namespace {
constexpr const char* kDefaults = "Default_Dialog_Exchange.prop";
constexpr const char* kChannel = "Dialog System";
constexpr const char* kChoreFolder = "Chores\\Dialog\\";
// Reports success without touching its arguments.
MetaOpResult AddToPanel(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOpSuccess; }
}  // namespace

DialogExchange::DialogExchange() {
    mDialogElemType = DialogUtils::eElemExchange;
    BindRule();
}

DialogExchange::DialogExchange(DialogResource* owner) : DialogBase(owner) {
    mDialogElemType = DialogUtils::eElemExchange;
    BindRule();
}

DialogExchange::~DialogExchange() = default;

void DialogExchange::CreateDefaultProperties() { CreateDefaultSet(kDefaults); }
Handle<PropertySet> DialogExchange::GetDefaultProperties() { return DefaultSet(kDefaults); }

bool DialogExchange::ContainsLine(int id) const { return IndexOf(mLines, id) >= 0; }

// The index must lie within the list. The answer can be null, without a resource for one, so
// callers test it.
DialogLine* DialogExchange::GetLine(int index) const {
    return mpResource ? mpResource->GetResLine(mLines[index]) : nullptr;
}

// The line enters the resource before its id enters the list, so the list does not name a line
// that is not there yet. Without a resource nothing is created.
DialogLine* DialogExchange::AddLine() {
    if (!mpResource) return nullptr;
    const int id = mpResource->NextLineID();
    auto* line = new DialogLine(mpResource);
    mpResource->InsertResLine(id, line);
    mLines.Push(id);
    line->mParentUID = mUID;
    return line;
}

// A null source adds no empty line.
void DialogExchange::AddLineCopy(const DialogLine* source) {
    if (!source) return;
    if (DialogLine* line = AddLine()) line->CopyFrom(*source);
}

void DialogExchange::RemoveLineAt(int index) {
    // Fetched before EraseAt, after which this position holds the next line's id or nothing.
    const int id = mLines[index];
    EraseAt(mLines, index);
    if (mpResource) mpResource->RemoveResLine(id);
}

// The false on an empty list is what ends the loop in RemoveAllChildren.
bool DialogExchange::RemoveLastLine() {
    if (mLines.GetSize() == 0) return false;
    RemoveLineAt(mLines.GetSize() - 1);
    return true;
}

void DialogExchange::CopyFrom(const DialogExchange& other) {
    RemoveAllChildren();
    CopyBaseFrom(other);
    mBranchLink = other.mBranchLink;
    mEnterScript = other.mEnterScript;
    mExitScript = other.mExitScript;
    mExitTrigger = other.mExitTrigger;
    mDispTextProxy.CopyFrom(other.mDispTextProxy);
    // Both exchanges now name the same chore, so building it through one changes what the other
    // plays.
    mhChore = other.mhChore;
    // Without a resource on either side the plain members are still copied, but the line list
    // stays empty.
    if (!mpResource || !other.mpResource) return;
    for (int id : other.mLines) {
        DialogLine* source = other.mpResource->GetResLine(id);
        if (!source) continue;
        DialogLine* copy = nullptr;
        // The copies get ids of this exchange's resource, so the two lists need not hold the same
        // numbers. Source ids without a line were passed over, which can make the copy shorter.
        mLines.Push(mpResource->AddResLineCopy(source, &copy));
        copy->mParentUID = mUID;
    }
}

Handle<Chore>& DialogExchange::CreateChore(String name) {
    // Merely reported: the existing handle is still replaced further down.
    if (mhChore.GetHandleObjectPointer())
        ConsoleReportf(0, kChannel, "Exchange %d already has the chore %s", GetID(), mhChore.GetObjectName().c_str());
    // An empty name also drops the chore the exchange had.
    if (name.empty()) {
        ConsoleReport(0, kChannel, String("No name was given for the exchange's chore"));
        mhChore = Handle<Chore>();
        return mhChore;
    }
    String fileName = name;
    // "intro" becomes "intro.chore"; "intro.CHORE" is kept, as case does not count.
    if (!fileName.GetExtension().IsEqualNoCase(String("chore"))) fileName += ".chore";
    fileName.ReplaceInvalidFileChars();
    // Folder separators too: the name must not lead out of the chore folder.
    for (size_t i = 0; i < fileName.size(); ++i)
        if (fileName[i] == '\\' || fileName[i] == '/') fileName[i] = '_';
    FileSysBase* files = FileSysBase::Get();
    // Underscores go in front until the name is free: with "a.chore" and "_a.chore" taken, the
    // file becomes "__a.chore". Without a file system neither this check nor the data folder is
    // available, and the path starts at the chore folder.
    if (files)
        while (files->Exists(fileName)) fileName = String("_") + fileName;
    const String folder = (files ? files->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) : String()) + kChoreFolder;
    const String path = folder + fileName;
    Chore chore;
    chore.mName = fileName;
    MetaStream stream;
    bool written = stream.Open(path, MetaStream::eMode_Write);
    if (written) {
        PerformSerialize(&chore, ::GetMetaClassDescription<Chore>(), stream);
        written = !stream.HasFailed();
        // Close stands on the left so that it runs even after a failed write; the result is true
        // only when both succeeded.
        written = stream.Close() && written;
    }
    if (written) {
        ConsoleReportf(0, kChannel, "Created the chore %s", path.c_str());
    } else {
        // The maker asked for a chore the exchange will now lack: shown by default,
        // in the folder's own spelling.
        String shown = folder;
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] == '\\') shown[i] = '/';
        // Tells a missing folder from a failed write, because the maker has to mend them
        // differently.
        if (PlatformFolder::IsFolder(std::string_view(folder.c_str(), folder.size())))
            ConsoleReportf(0, "ScriptError", "Could not write the chore \"%s\" into \"%s\"", fileName.c_str(),
                           shown.c_str());
        else
            ConsoleReportf(0, "ScriptError", "Could not write the chore \"%s\": the game data has no folder \"%s\"",
                           fileName.c_str(), shown.c_str());
    }
    // Has to precede the assignment below, after which the old chore's object info can no longer
    // be reached from here.
    if (HandleObjectInfo* previous = mhChore.GetHandleObjectInfo().Get()) previous->RequestReload();
    // Takes the bare file name, not the path it was written to.
    mhChore = Handle<Chore>(fileName);
    return mhChore;
}

void DialogExchange::BuildChore(PropertySet* importKeys, Map<String, StyleGuideRef>* styleGuides) {
    // Needs the chore object itself; a handle that yields none ends the build with a report.
    auto* chore = static_cast<Chore*>(mhChore.GetHandleObjectPointer());
    if (!chore) {
        ConsoleReportf(0, kChannel, "Exchange %d has no chore to build", GetID());
        return;
    }
    chore->Clear();
    if (importKeys) chore->mEditorProps.ImportKeyValues(*importKeys, false, true, Handle<PropertySet>());
    // Guides passed in replace the resolved ones entirely; the two are not merged.
    Map<String, StyleGuideRef>& given = styleGuides ? *styleGuides : ResolvedStyleGuides();
    // Guides found during this call. The line infos keep pointers into this map, so it has to
    // outlive ApplyLineStyleGuides, which copies them into the chore.
    Map<String, StyleGuideRef> local;
    DCArray<LineInfo> infos;
    for (int i = 0; i < mLines.GetSize(); ++i) {
        DialogLine* line = GetLine(i);
        if (!line) continue;
        String actor = line->mLangResProxy.GetPrefix();
        // Lower case gives one actor a single key in `local` and a single ".style" name, however
        // the prefix was written.
        actor.ToLower();
        // Such lines get no info, and so no agent, track or time in the chore.
        if (IsActionActor(actor)) continue;
        String agent = ActorToAgent(actor);
        // An actor mapped to no agent plays under its own name, so the agent stays empty only when
        // the prefix itself was empty.
        if (agent.empty()) agent = actor;
        StyleGuideRef* guide = nullptr;
        // Looked up in three places: the given guides, those already found in this call, then a
        // style resource named after the actor. A guide from the last is kept in `local`, so the
        // actor's next line finds it there.
        if (auto found = given.find(actor); found != given.end())
            guide = &found->second;
        else if (auto kept = local.find(actor); kept != local.end())
            guide = &kept->second;
        // A speaker may well have no style guide of its own: looked up without a report.
        else if (Handle<StyleGuide> named = ObjCache::Available(actor + ".style") ? Handle<StyleGuide>(actor + ".style")
                                                                                 : Handle<StyleGuide>();
                 named.GetHandleObjectPointer()) {
            guide = &local[actor];
            guide->SetStyleGuide(named);
        } else {
            ConsoleReportf(0, kChannel, "No style guide for the actor %s", actor.c_str());
        }
        LineInfo* info = infos.AddElement();
        info->mAgentName = agent;
        info->mpStyleGuideRef = guide;
        info->mpLangResProxy = &line->mLangResProxy;
        // A line without a guide keeps its info: it is still laid out, just not styled.
        if (!guide) continue;
        // Applied before the handle is tested, so the test sees the guide as the mapper leaves it.
        guide->ApplyStyleGuideMapper();
        if (!guide->GetStyleGuideHandle().GetHandleObjectPointer())
            ConsoleReportf(0, kChannel, "The style guide of the actor %s cannot be loaded", actor.c_str());
        else if (agent.empty())
            ConsoleReport(0, kChannel, String("A styled line has no agent"));
    }
    // Returns before Save: the chore in memory has been cleared, but the call writes no file.
    if (infos.GetSize() == 0) return;
    // The order matters: laying out attaches tracks to agents that must exist by then, and the
    // automatic acting at the end of the last step comes after the tracks are placed.
    SyncChoreAgents(infos);
    LayOutLineResources(infos);
    ApplyLineStyleGuides(infos);
    if (!mhChore.Save()) ConsoleReportf(0, "ScriptError", "Could not save the chore %s", mhChore.GetObjectName().c_str());
}

void DialogExchange::SyncChoreAgents(DCArray<LineInfo>& infos) {
    auto* chore = static_cast<Chore*>(mhChore.GetHandleObjectPointer());
    if (!chore) {
        ConsoleReportf(0, kChannel, "Exchange %d has no chore for its speakers", GetID());
        return;
    }
    DCArray<String> names;
    chore->CollectAgentNames(names);
    // Agents who do not speak in this exchange are left alone, and a speaker loses only language
    // tracks; its other resources stay.
    for (const String& name : names) {
        bool speaks = false;
        for (const LineInfo& info : infos) speaks = speaks || info.mAgentName.IsEqualNoCase(name);
        if (!speaks) continue;
        ChoreAgent* agent = chore->GetAgent(chore->FindAgentIndex(name));
        if (!agent) continue;
        // Each removal shortens the agent's list; the same position is read again.
        for (int at = 0; at < agent->mResources.GetSize();) {
            // The agent's list holds positions in the chore's own resource list, and
            // RemoveResourceAt takes that position, not `at`.
            const int index = agent->mResources[at];
            ChoreResource* track = chore->GetResource(index);
            if (track && track->mResName.GetExtension().IsEqualNoCase(String("langres")))
                chore->RemoveResourceAt(index);
            else
                ++at;
        }
    }
    // Looking the agent up each time means a speaker with several lines is added once.
    for (const LineInfo& info : infos)
        if (chore->FindAgentIndex(info.mAgentName) < 0) chore->AddAgent(info.mAgentName);
}

void DialogExchange::LayOutLineResources(DCArray<LineInfo>& infos) {
    auto* chore = static_cast<Chore*>(mhChore.GetHandleObjectPointer());
    if (!chore) return;
    // Start time of the next line; lines follow one another in list order whoever speaks them.
    float t = 0.0f;
    for (const LineInfo& info : infos) {
        Ptr<LanguageResource> spoken = info.mpLangResProxy ? info.mpLangResProxy->GetResource() : Ptr<LanguageResource>();
        // A line whose proxy finds no resource takes up no time.
        if (!spoken.Get()) continue;
        const String name = spoken->GetName();
        // A resource used by two lines has one track, which gets a second block at the later time.
        int index = chore->FindResourceIndex(name);
        if (index < 0) index = chore->AddResource(name, 0);
        ChoreResource* track = chore->GetResource(index);
        if (!track) continue;
        track->AddBlock(t, -1.0f, KeyframedValueInterface::eTangentKnot, 0.0f, 0.0f, -1.0f);
        if (ChoreAgent* agent = chore->GetAgent(chore->FindAgentIndex(info.mAgentName)))
            agent->AddResourceIndex(index);
        // A short random pause separates lines. With lengths 2.0 and 1.5 and pauses of 0.3, three
        // lines start at 0, 2.3 and 4.1.
        t += TRange<float>(0.25f, 0.35f).GetRandom() + track->mResLength;
    }
    chore->SetLength(-1.0f);
}

void DialogExchange::ApplyLineStyleGuides(DCArray<LineInfo>& infos) {
    auto* chore = static_cast<Chore*>(mhChore.GetHandleObjectPointer());
    if (!chore) {
        ConsoleReportf(0, kChannel, "Exchange %d has no chore for its style guides", GetID());
        return;
    }
    Map<String, StyleGuideRef>& refs = chore->GetStyleGuideRefs();
    // Emptied first, so a speaker who no longer has a line keeps no guide in the chore.
    refs.clear();
    // Keyed by agent here, not by actor as in BuildChore, and copied by value because the pointers
    // may lead into BuildChore's local map. When one agent has several infos, the last guide
    // stands.
    for (const LineInfo& info : infos)
        if (info.mpStyleGuideRef) refs[info.mAgentName] = *info.mpStyleGuideRef;
    chore->AutoAct(String());
}

// Appends to `out`. With id 7 the header is "Exchange:<<id:7>>" on a line of its own, followed by
// one line break after each line's text.
void DialogExchange::DumpText(String& out, bool withoutHeader) {
    if (!withoutHeader) {
        out += "Exchange:<<id:";
        out += std::to_string(GetID()).c_str();
        out += ">>\n";
    }
    for (int id : mLines)
        if (auto* line = static_cast<DialogLine*>(Child(DialogUtils::eElemLine, id))) {
            line->DumpText(out);
            out += "\n";
        }
}

void DialogExchange::GetPlainText(String& out) {
    // The header is left out because stripping the markup would remove only its id and leave the
    // word "Exchange:" in the text. `out` should come in empty: the stripping runs over all of it,
    // including what the caller had there.
    DumpText(out, true);
    out = RemoveMarkupRanges(out, "<<", ">>");
}

void DialogExchange::RemoveAllChildren() {
    // The condition does the work: lines go from the end, so no remaining id has to shift.
    while (RemoveLastLine()) {
    }
}

// The exchange's own display text is considered even without `recurse`. Ids are pushed as they
// come, so one used twice appears twice.
void DialogExchange::CollectLangResIDs(DArray<int>& ids, bool linesOnly, bool recurse) {
    if (CountsProxy(mDispTextProxy, linesOnly)) ids.Push(mDispTextProxy.mLangID);
    if (!recurse) return;
    for (int id : mLines)
        if (DialogBase* line = Child(DialogUtils::eElemLine, id)) line->CollectLangResIDs(ids, linesOnly, recurse);
}

// Same walk as CollectLangResIDs, but with a tally per id in place of a list.
void DialogExchange::CountLangResIDs(Map<int, int>& counts, bool linesOnly, bool recurse) {
    if (CountsProxy(mDispTextProxy, linesOnly)) CountID(counts, mDispTextProxy.mLangID);
    if (!recurse) return;
    for (int id : mLines)
        if (DialogBase* line = Child(DialogUtils::eElemLine, id)) line->CountLangResIDs(counts, linesOnly, recurse);
}

// Prefers the exchange's own display text, then the text of the first line. Later lines are not
// tried, so a first id without a line gives the empty name.
const String& DialogExchange::GetName() {
    if (!mDispTextProxy.GetText().empty()) return mDispTextProxy.GetText();
    if (mLines.GetSize() > 0)
        if (DialogLine* first = GetLine(0)) return first->mLangResProxy.GetText();
    return String::EmptyString;
}

Map<String, StyleGuideRef>& DialogExchange::ResolvedStyleGuides() {
    // Created on first use, so an exchange that never needs guides carries only a null pointer.
    if (!mpResolvedStyleGuides) mpResolvedStyleGuides = std::make_unique<Resolved>();
    return mpResolvedStyleGuides->mGuides;
}

void DialogExchange::PropagateStyleGuides(const Map<String, StyleGuideRef>& inherited) {
    Map<String, StyleGuideRef> merged;
    MergeStyleGuides(inherited, merged);
    // Nothing to store and nothing stored before. When a map does exist, an empty result must
    // still replace it, or guides no longer inherited would linger.
    if (merged.empty() && !mpResolvedStyleGuides) return;
    // Swapped in whole, so repeated calls do not pile up on earlier results.
    ResolvedStyleGuides().swap(merged);
}

// True when the exchange and all lines found have UIDs; an id without a line does not count
// against it.
bool DialogExchange::HasUIDs() {
    bool all = DialogBase::HasUIDs();
    for (int id : mLines)
        if (DialogBase* line = Child(DialogUtils::eElemLine, id)) all = all && line->HasUIDs();
    return all;
}

// The exchange does not hold its own id: the resource finds it from the pointer. 0 stands for
// having no resource.
int DialogExchange::GetID() { return mpResource ? mpResource->GetResExchangeID(this) : 0; }

// Lines keep a copy of the UID, so this has to run again whenever the exchange's UID changes.
void DialogExchange::UpdateChildParents() {
    for (int id : mLines)
        if (DialogBase* line = Child(DialogUtils::eElemLine, id)) line->mParentUID = mUID;
}

MetaClassDescription* DialogExchange::GetMetaClassDescription() {
    return ::GetMetaClassDescription<DialogExchange>();
}

MetaOpResult DialogExchange::SerializeOp(void* object, MetaClassDescription*, MetaMemberDescription*,
                                         void* userData) {
    auto* self = static_cast<DialogExchange*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    // The result is not looked at here; what the caller gets is taken from the state of the
    // stream.
    MetaOp_SerializeDefault(self, ::GetMetaClassDescription<DialogExchange>(), nullptr, &stream);
    // For reads alone. DialogElementReader makes the same call in its Finish step for an exchange.
    if (stream.IsReading()) self->MarkRuleRead();
    return SerializeOutcome(stream);
}

// The order here is the order in which the members are stored. Shape<DialogExchange> in the
// element reader repeats it: after a change here its match fails and exchanges are read by the
// generic walk until that table and the Members overload follow.
MetaClassDescription* DialogExchange::RegisterMetaMembers() {
    MetaRegistrar<DialogExchange> r;
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &AddToPanel);
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &DialogExchange::SerializeOp);
    r.Base<DialogBase>("Baseclass_DialogBase");
    r.Member<&DialogExchange::mLines>("mLines");
    r.Member<&DialogExchange::mBranchLink>("mBranchLink");
    r.Member<&DialogExchange::mEnterScript>("mEnterScript");
    r.Member<&DialogExchange::mExitScript>("mExitScript");
    r.Member<&DialogExchange::mDispTextProxy>("mDispTextProxy");
    r.Member<&DialogExchange::mExitTrigger>("mExitTrigger");
    r.Member<&DialogExchange::mhChore>("mhChore");
    return r.Done();
}
