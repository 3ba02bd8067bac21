// Auto-acting's entry: old auto-acted tracks out, the lines' embedded acting
// commands read, then look-ats, gestures and camera cuts rebuilt.
#include <cstdlib>

#include "chore/Chore.h"
#include "chore/ChoreActingCommandSequence.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreLineBlock.h"
#include "chore/ChoreResource.h"
#include "core/Console.h"
#include "core/Range.h"
#include "core/Seams.h"

namespace {

// Rebuilds the automatic acting of a chore from the commands written in braces inside its spoken
// lines. AutoAct clears the earlier results, gathers the line blocks in time order, turns their
// commands into a timed sequence and hands that to the generators. The sequence points at the
// chore's tracks, so old tracks must be gone before it is built.
const String kLineExtension("langres");

} // namespace

void Chore::AutoAct(const String& agentName) {
    // A named run needs an agent that has a style guide. Stopping here also matters for the
    // removal below, which treats a name without an agent like an empty one and would take out the
    // auto-acted tracks of the whole chore.
    if (!agentName.empty()) {
        DCArray<Ptr<ChoreAgent>> guided;
        GetStyleGuidedAgents(guided);
        bool found = false;
        for (const Ptr<ChoreAgent>& agent : guided) found = found || agent->mAgentName == agentName;
        if (!found) return;
    }
    RemoveAutoActedResources(agentName);
    DCArray<ChoreLineBlock> lines;
    // The agent filter stays empty even in a named run, so the sequence covers the lines of all
    // speakers.
    CollectResourceBlocks(lines, String(), kLineExtension);
    ActingCommandSequence sequence;
    ParseEmbeddedActingCommands(lines, sequence);
    sequence.ResolveUnspecifiedStops();
    GenerateLookAts(sequence, agentName);
    AutoActAgents(sequence, agentName);
    if (agentName.empty()) GenerateCameraCuts();
    SetLength(-1.0f);
}

void Chore::ParseEmbeddedActingCommands(const DCArray<ChoreLineBlock>& lineBlocks, ActingCommandSequence& out) {
    out.mContexts.Clear();
    String prefix, text;
    for (int index = 0; index < lineBlocks.GetSize(); ++index) {
        ChoreResource* line = lineBlocks[index].mpResource;
        // The line's number is the leading digits of its resource name: "123.langres" gives 123,
        // and a name without leading digits gives 0.
        const int id = int(std::strtol(line->mResName.c_str(), nullptr, 10));
        const int found = Seams::CurrentLanguageLine(id, prefix, text);
        // Without a database no line has commands.
        if (found < 0) return;
        if (found == 0) {
            ConsoleReportf(0, nullptr, "Chore \"%s\": no line %d in the language database for \"%s\"",
                           mName.c_str(), id, line->mResName.c_str());
            continue;
        }
        DCArray<String> spans;
        DCArray<Range> ranges;
        Seams::ExtractMarkupTags(text, spans, "{", "}", &ranges);
        // Ranges include both ends, hence the + 1. The result is the length of the text without
        // its commands.
        int cleanLength = int(text.length());
        for (const Range& range : ranges) cleanLength -= range.max - range.min + 1;
        // The commands of a line made of nothing else stand at its start.
        const float start = line->mBlocks.GetSize() > 0 ? line->mBlocks[0].mStartTime : 0.0f;
        const float end = line->mBlocks.GetSize() > 0 ? line->mBlocks[0].mEndTime : 0.0f;
        int removed = 0;
        for (int s = 0; s < spans.GetSize(); ++s) {
            // Counts only the characters left once earlier commands are taken out. In a text of 20
            // with ranges 4 to 9 and 14 to 17, ten characters remain; the positions are 4 and 14 -
            // 6 = 8, so 0.4 and 0.8 of the line. In a block from 2 s to 7 s they fall at 4 s and 6
            // s.
            const int position = ranges[s].min - removed;
            removed += ranges[s].max - ranges[s].min + 1;
            String command = spans[s];
            command.Trim();
            if (command.empty()) continue;
            ActingCommandSequence::Context* context = out.mContexts.AddElement();
            context->mCommand.Parse(command, prefix);
            context->mpLineResource = line;
            context->mLineIndex = index;
            context->mLinePosition = cleanLength > 0 ? float(position) / float(cleanLength) : 0.0f;
            context->mTime = start + context->mLinePosition * (end - start);
        }
    }
}

void Chore::ActingCommandSequence::ResolveUnspecifiedStops() {
    for (int i = 0; i < mContexts.GetSize(); ++i) {
        ActingCommand& stop = mContexts[i].mCommand;
        // A stop that names no single aspect takes it from the nearest earlier command it matches;
        // without a match it keeps both.
        if (stop.mMode != ActingCommand::eModeStop || stop.mAspect != ActingCommand::eAspectBoth) continue;
        for (int k = i - 1; k >= 0; --k)
            if (stop.Matches(mContexts[k].mCommand)) {
                stop.mAspect = mContexts[k].mCommand.mAspect;
                break;
            }
    }
}

void Chore::ActingCommandSequence::Filter(ActingCommandSequence& out, int aspect, int mode,
                                          const String& actorName) const {
    // The result is emptied first, so it must not be the sequence being filtered.
    out.mContexts.Clear();
    for (const Context& context : mContexts) {
        if (aspect != kAny && context.mCommand.mAspect != aspect) continue;
        if (mode != kAny && context.mCommand.mMode != mode) continue;
        if (!actorName.empty() && !context.mCommand.mActorName.IsEqualNoCase(actorName)) continue;
        out.mContexts.Push(context);
    }
}
