/*
 * Implements a dialog line as a thin layer over one language-resource proxy, which supplies the
 * id, speaker prefix and text that the other methods read. Text may carry "[...]" notes and
 * "{...}" acting commands: validation parses the commands and reports the failures, while the
 * export row can list them, strip them or both. Both work on what the proxy returns and leave the
 * stored line unchanged. Id collection, counting and replacement act on the proxy's language id,
 * whereas GetID asks the owning resource for the line's own id.
 */
#include "dialog/DialogLine.h"

#include <string>

#include "chore/ActingCommand.h"
#include "core/Console.h"
#include "dialog/DialogResource.h"
#include "language/TextMarkup.h"
#include "meta/MetaSerialize.h"
#include "scene/ActorAgentMapper.h"

namespace {
// Creating and fetching the default properties both go through this one name, so the two must keep
// sharing it.
constexpr const char* kDefaults = "Default_Dialog_Line.prop";
constexpr const char* kChannel = "Dialog System";

String Decimal(int value) { return String(std::to_string(value).c_str()); }

// Each entry, between the markers, joined by ", ".
String JoinSpans(const DCArray<String>& spans, const char* open, const char* close) {
    // An empty list gives an empty string. Spans a and b with the markers "[" and "]" give "[a],
    // [b]".
    String joined;
    for (int i = 0; i < spans.GetSize(); ++i) {
        if (i) joined += ", ";
        joined += open;
        joined += spans[i];
        joined += close;
    }
    return joined;
}

// Whether the voice named "<id>.vox" is loaded or loads now. The voice class is
// found by its extension: the media layer stands above this one.
bool VoiceLoads(int id) {
    MetaClassDescription* voice = MetaClassDescription::FindByExtension("vox");
    // With no class registered for the extension, the answer is false and no handle is tried.
    if (!voice) return false;
    HandleBase handle;
    handle.SetFromName(Decimal(id) + ".vox", voice);
    return handle.GetHandleObjectPointer() != nullptr;
}
}  // namespace

DialogLine::DialogLine() {
    mDialogElemType = DialogUtils::eElemLine;
    BindRule();
}

DialogLine::DialogLine(DialogResource* owner) : DialogBase(owner) {
    mDialogElemType = DialogUtils::eElemLine;
    BindRule();
}

DialogLine::~DialogLine() = default;

void DialogLine::CreateDefaultProperties() { CreateDefaultSet(kDefaults); }
Handle<PropertySet> DialogLine::GetDefaultProperties() { return DefaultSet(kDefaults); }

void DialogLine::CopyFrom(const DialogLine& other) {
    CopyBaseFrom(other);
    mLangResProxy.CopyFrom(other.mLangResProxy);
}

void DialogLine::DumpText(String& out) {
    if (!mLangResProxy.HasResource()) {
        out += "<invalid language database ID (";
        out += Decimal(mLangResProxy.mLangID);
        out += ")>";
        ConsoleReportf(0, kChannel, "Dialog line %d names the missing language line %d", GetID(), mLangResProxy.mLangID);
        return;
    }
    out += mLangResProxy.GetPrefix();
    out += ":<<id:";
    out += Decimal(mLangResProxy.mLangID);
    out += ">>\t";
    out += mLangResProxy.GetText();
}

bool DialogLine::ValidateActingCommands(String& report) {
    DCArray<String> spans;
    ExtractMarkupTags(mLangResProxy.GetText(), spans, "{", "}");
    // The heading is written before any failure is known; if every span parses, the whole report
    // is replaced by an empty string below.
    report = String("The following acting commands failed to parse:\n"
                    "-----------------------------------------------------\n");
    bool failed = false;
    const String actor = mLangResProxy.GetPrefix();
    for (const String& span : spans) {
        ActingCommand command;
        if (command.Parse(span, actor)) continue;
        failed = true;
        report += "- ";
        report += span;
        report += "\n";
    }
    if (!failed) report = String();
    return !failed;
}

void DialogLine::WriteExportRow(String& out, int number, int width, const LineExportOptions* options) {
    // Cleared before anything can return, so a line skipped by the actor filter leaves an empty
    // row and not the caller's old text.
    out = String();
    String text = mLangResProxy.GetText();
    const String prefix = mLangResProxy.GetPrefix();
    String notesColumn, actingColumn, lookingColumn, voiceColumn;
    // Null options skip all of this: the text keeps its markup and the row has no optional
    // columns.
    if (options) {
        if (options->mbActorLinesOnly && !IsActorName(prefix)) return;
        if (options->mbMarkVoiceFiles && VoiceLoads(mLangResProxy.mLangID)) voiceColumn = String("EXISTS");
        DCArray<String> notes;
        ExtractMarkupTags(text, notes, "[", "]");
        // Notes are gathered before the next step removes them, so listing and stripping can be
        // combined.
        if (options->mbListNotes) notesColumn = JoinSpans(notes, "[", "]");
        if (options->mbStripNotes) text = RemoveMarkupRanges(text, "[", "]");

        DCArray<String> spans;
        DCArray<Range> ranges;
        // Extracted after the notes are gone, because the ranges must fit the text they are later
        // cut from. In "[sad]{x}Hi" the command starts at 5, but at 0 once the note is stripped.
        ExtractMarkupTags(text, spans, "{", "}", &ranges);
        DCArray<String> acting, looking;
        DCArray<Range> cut;
        for (int i = 0; i < spans.GetSize(); ++i) {
            // A command that fails keeps the aspect and mode its parse reached.
            ActingCommand command;
            command.Parse(spans[i], prefix);
            bool strip = false;
            if (command.mAspect == ActingCommand::eAspectActing) {
                if (options->mbListActCommands) acting.Push(spans[i]);
                strip = options->mbStripActCommands;
            } else if (command.mAspect == ActingCommand::eAspectLooking) {
                if (options->mbListLookCommands) looking.Push(spans[i]);
                strip = options->mbStripLookCommands;
            } else if (command.mAspect == ActingCommand::eAspectBoth && command.mMode == ActingCommand::eModeStop) {
                // A stop for both aspects goes only when both kinds are stripped, since otherwise
                // it still matters to the kind that stays. It enters neither list.
                strip = options->mbStripActCommands && options->mbStripLookCommands;
            }
            // Ranges are collected and cut together after the loop; cutting here would shift the
            // text under the ranges still to come.
            if (strip) cut.Push(ranges[i]);
        }
        actingColumn = JoinSpans(acting, "{", "}");
        lookingColumn = JoinSpans(looking, "{", "}");
        text = RemoveRanges(text, cut);
        // A listed column gets its tab even when empty, so later columns keep their place; an
        // unlisted one adds nothing at all.
        auto tab = [](String& column, bool listed) { column = listed ? String("\t") + column : String(); };
        tab(notesColumn, options->mbListNotes);
        tab(actingColumn, options->mbListActCommands);
        tab(lookingColumn, options->mbListLookCommands);
        tab(voiceColumn, options->mbMarkVoiceFiles);
    }
    // Number 7 at width 3 becomes "007"; 1234 at width 3 stays whole.
    String numberText = Decimal(number);
    while (int(numberText.size()) < width) numberText = String("0") + numberText;
    mLangResProxy.Resolve();
    const bool exists = mLangResProxy.HasResource();
    out = Decimal(mLangResProxy.mLangID);
    for (const String& field : {GetResourceName(), prefix, text, numberText, String(exists ? "true" : "false")}) {
        out += "\t";
        out += field;
    }
    // These columns already begin with their own tab, so they are appended without a separator.
    out += notesColumn;
    out += actingColumn;
    out += lookingColumn;
    out += voiceColumn;
}

// A line counts whatever linesOnly and recurse say.
void DialogLine::CollectLangResIDs(DArray<int>& ids, bool, bool) {
    // An id whose language line is missing is left out, so the list holds only ids that resolve.
    if (mLangResProxy.HasResource()) ids.Push(mLangResProxy.mLangID);
}

void DialogLine::CountLangResIDs(Map<int, int>& counts, bool, bool) {
    if (mLangResProxy.HasResource()) CountID(counts, mLangResProxy.mLangID);
}

int DialogLine::GetID() { return mpResource ? mpResource->GetResLineID(this) : 0; }

MetaClassDescription* DialogLine::GetMetaClassDescription() { return ::GetMetaClassDescription<DialogLine>(); }

int DialogLine::ReplaceLangResID(int from, int to) {
    const int previous = mLangResProxy.mLangID;
    if (previous == from) mLangResProxy.mLangID = to;
    // The old id is returned whether or not it was replaced; a caller detects a match by comparing
    // it with `from`.
    return previous;
}

MetaOpResult DialogLine::SerializeOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
    // Passes this class's own description and a null member, whatever description and member the
    // caller supplied.
    return MetaOp_SerializeDefault(object, ::GetMetaClassDescription<DialogLine>(), nullptr, userData);
}

MetaClassDescription* DialogLine::RegisterMetaMembers() {
    MetaRegistrar<DialogLine> r;
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &DialogLine::SerializeOp);
    r.Base<DialogBase>("Baseclass_DialogBase");
    r.Member<&DialogLine::mLangResProxy>("mLangResProxy");
    return r.Done();
}
