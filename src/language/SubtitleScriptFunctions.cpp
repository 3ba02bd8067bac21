// The "LuaSubtitle" functions: the scripts name the callbacks of subtitles and
// read a subtitle by its id (a number, truncated toward zero) from inside them.
// An id of no live subtitle gives the empty result (nil, 0 or "").
#include "core/Seams.h"
#include "language/RenderObject_Text.h"
#include "language/Subtitle.h"
#include "language/TextMarkup.h"
#include "resource/PropertySet.h"
#include "scene/ActorAgentMapper.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"

// Lets scripts choose the four subtitle callbacks and read, bind or advance a subtitle through its
// id. The functions accept the argument count, read what they need from the stack, clear it and
// push any result last, so a read moved below lua_settop would find nothing. An id is resolved to
// a subtitle, then to its line or clock, and the helpers pass a null along, so a stale id needs no
// check of its own in the text getters. The subtitle state itself lives in Subtitle.
SCRIPT_FUNCTION_FILE(SubtitleScriptFunctions)

namespace {

// Resolved anew on each call. The pointer must not be kept beyond it, because the subtitle's
// producer may delete the subtitle between calls.
Subtitle* SubtitleAt(lua_State* L, int index) { return Subtitle::FindByID(ScriptManager::ToInteger(L, index)); }

// The subtitle's line, loaded; null without subtitle or line.
const LanguageResource* LineOf(const Subtitle* subtitle) {
    return subtitle ? static_cast<const LanguageResource*>(subtitle->GetLanguageResource().GetHandleObjectPointer())
                    : nullptr;
}

// The length is passed explicitly, so a zero byte inside the text does not cut it short.
void PushText(lua_State* L, const String& text) { lua_pushlstring(L, text.c_str(), text.size()); }

// The text object of the agent's node, never made here.
RenderObject_Text* TextObjectOf(const Ptr<Agent>& agent) {
    // A missing agent, node or text object all come out as null, and the callers then leave the
    // display alone.
    Ptr<Node> node = agent ? agent->GetNode() : Ptr<Node>();
    return node ? node->GetObjData<RenderObject_Text>(String(), false) : nullptr;
}

// The four callback setters: a function or its name; nil or "" switches the callback
// off. Anything else is said and changes nothing.
int SetCallbackName(lua_State* L, ScriptFrame& frame, const char* kind, void (*set)(const String&)) {
    if (!frame.Accept(1)) return 0;
    String name;
    const bool taken = ScriptManager::ToCallbackName(L, 1, kind, name);
    lua_settop(L, 0);
    // A refused argument keeps the earlier name, while an accepted empty one switches the callback
    // off; `taken` tells the two apart.
    if (taken) set(name);
    return frame.Results(0);
}

// Gives an empty reference for a missing subtitle, so callers handle that and a subtitle without a
// clock in one test.
Ptr<PlaybackController> ControllerOf(const Subtitle* subtitle) {
    return subtitle ? subtitle->GetController() : Ptr<PlaybackController>();
}

}  // namespace

// Runs only for a sequence that opens while no other is open; one that overlaps it starts
// silently.
SCRIPT_FUNCTION(LuaSubtitle, 1, SubtitleSetBeginSequenceCallback, "nil SubtitleSetBeginSequenceCallback(callback)",
                "Sets the name of the lua function to call when a new subtitle sequence begins.\nThe lua function "
                "must have the following prototype:\nlua_func()") {
    return SetCallbackName(L, frame, Subtitle::kBeginSequenceCallback, &Subtitle::SetBeginSequenceCallback);
}

// Runs when the last open sequence closes, so overlapping sequences give one call between them.
SCRIPT_FUNCTION(LuaSubtitle, 2, SubtitleSetEndSequenceCallback, "nil SubtitleSetEndSequenceCallback(callback)",
                "Sets the name of the lua function to call when a new subtitle sequence ends.\nThe lua function "
                "must have the following prototype:\nlua_func()") {
    return SetCallbackName(L, frame, Subtitle::kEndSequenceCallback, &Subtitle::SetEndSequenceCallback);
}

// The call comes when the line's contribution rises above 0, not when the subtitle object is made.
SCRIPT_FUNCTION(LuaSubtitle, 3, SubtitleSetCreateCallback, "nil SubtitleSetCreateCallback(callback)",
                "Sets the name of the lua function to call when a new subtitle is created.\nThe lua function must "
                "have the following prototype:\n\tlua_func( subtitle_ID )") {
    return SetCallbackName(L, frame, Subtitle::kCreateCallback, &Subtitle::SetCreateCallback);
}

// The call comes when the contribution falls to 0 or a visible subtitle is detached. On a detach
// the clock is dropped first, so SubtitleGetLength then gives 0, while the text can still be read.
SCRIPT_FUNCTION(LuaSubtitle, 4, SubtitleSetDestroyCallback, "nil SubtitleSetDestroyCallback(callback)",
                "Sets the name of the lua function to call when a new subtitle is being destroyed.\nThe lua function "
                "must have the following prototype:\n\tlua_func( subtitle_ID )") {
    return SetCallbackName(L, frame, Subtitle::kDestroyCallback, &Subtitle::SetDestroyCallback);
}

SCRIPT_FUNCTION(LuaSubtitle, 5, SubtitleGetPrefix, "string SubtitleGetPrefix(id)",
                "Gets the prefix string for the subtitle with the given ID") {
    if (!frame.Accept(1)) return 0;
    const LanguageResource* line = LineOf(SubtitleAt(L, 1));
    lua_settop(L, 0);
    PushText(L, line ? line->GetPrefix() : String());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSubtitle, 6, SubtitleGetText, "string SubtitleGetText(id)",
                "Gets the text string for the subtitle with the given ID") {
    if (!frame.Accept(1)) return 0;
    const LanguageResource* line = LineOf(SubtitleAt(L, 1));
    lua_settop(L, 0);
    String text = line ? line->GetText() : String();
    // Without this setting the script receives the markup too. HasDisplayText strips it
    // regardless, so the setting does not change which lines get create and destroy calls.
    if (StripDirectorsComments()) StripMarkup(text);
    PushText(L, text);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSubtitle, 7, SubtitleBindDisplayAgent, "nil SubtitleBindDisplayAgent(id,agent)",
                "Bind the subtitle to the agent used to display the subtitle") {
    if (!frame.Accept(2)) return 0;
    Subtitle* subtitle = SubtitleAt(L, 1);
    const Ptr<Agent> agent = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    // An agent argument that yields no agent is passed over without a report; only an agent
    // lacking a text object is reported.
    RenderObject_Text* text = TextObjectOf(agent);
    // An agent that shows no text would show the subtitle nowhere, in silence.
    if (agent && !text)
        frame.Report(String("the agent \"").append(agent->GetName()).append(
            "\" shows no text (its properties lack \"module_text.prop\"); the subtitle is shown by no agent"));
    // The text object receives the clock, not the subtitle or its line. A subtitle that has no
    // clock hands over an empty one, which is what the unbind function does on purpose.
    if (text && subtitle) text->SetPlaybackController(subtitle->GetController());
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaSubtitle, 8, SubtitleUnbindDisplayAgent, "nil SubtitleUnbindDisplayAgent(id,agent)",
                "Bind the subtitle to the agent used to display the subtitle") {
    if (!frame.Accept(2)) return 0;
    // The subtitle serves only as a condition here: with an id of no live subtitle the agent's
    // text object keeps its clock.
    Subtitle* subtitle = SubtitleAt(L, 1);
    const Ptr<Agent> agent = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    // Whoever bound the text object, it lets go of its clock.
    if (RenderObject_Text* text = subtitle ? TextObjectOf(agent) : nullptr)
        text->SetPlaybackController(Ptr<PlaybackController>());
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaSubtitle, 9, SubtitleGetDlgInstanceID, "int SubtitleGetDlgInstanceID(id)",
                "Gets the dialog instance ID associated with the subtitle with the given ID, or nil if none") {
    if (!frame.Accept(1)) return 0;
    const Subtitle* subtitle = SubtitleAt(L, 1);
    lua_settop(L, 0);
    // -1 is the stored mark for no dialog instance and is turned into nil, so scripts do not see
    // it.
    if (subtitle && subtitle->GetDialogInstanceID() != -1)
        ScriptManager::PushNumber(L, subtitle->GetDialogInstanceID());
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSubtitle, 10, SubtitleAdvanceToEnd, "nil SubtitleAdvanceToEnd(id)",
                "Terminates the subtitle with the given id") {
    if (!frame.Accept(1)) return 0;
    Subtitle* subtitle = SubtitleAt(L, 1);
    lua_settop(L, 0);
    // Sets a mark and returns at once. The clock's root jumps at the subtitle's next Update, so
    // the line can still be read after this call.
    if (subtitle) subtitle->AdvanceToEnd();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaSubtitle, 11, AdvanceActiveSubtitles, "nil AdvanceActiveSubtitles()",
                "advances the currently active subtitle(s) to their end") {
    if (!frame.Accept(0)) return 0;
    lua_settop(L, 0);
    // Marks a single subtitle, the visible one with the least time left. A second call before the
    // next update normally picks the same one again, so it does not skip two lines.
    Subtitle::AdvanceActive();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaSubtitle, 12, SubtitleGetContribution, "float SubtitleGetContribution(id)",
                "Gets the playback controller contribution for the given subtitle") {
    if (!frame.Accept(1)) return 0;
    const Ptr<PlaybackController> controller = ControllerOf(SubtitleAt(L, 1));
    lua_settop(L, 0);
    // 0 also stands for a line that is not on screen, so a script cannot tell that case from an
    // unknown id.
    ScriptManager::PushNumber(L, controller ? controller->GetTotalContribution() : 0.0f);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSubtitle, 13, SubtitleGetLength, "float SubtitleGetLength(id)",
                "Gets the playback controller length for the given subtitle") {
    if (!frame.Accept(1)) return 0;
    const Ptr<PlaybackController> controller = ControllerOf(SubtitleAt(L, 1));
    lua_settop(L, 0);
    // The whole length of the clock, not what is left of it.
    ScriptManager::PushNumber(L, controller ? controller->mLength : 0.0f);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaSubtitle, 14, SubtitleGetAgentName, "string SubtitleGetAgentName(id)",
                "Gets the name of the agent associated with the subtitle") {
    if (!frame.Accept(1)) return 0;
    const LanguageResource* line = LineOf(SubtitleAt(L, 1));
    lua_settop(L, 0);
    // The name is derived from the line's prefix through the actor mapping; no agent is looked up
    // in a scene here.
    PushText(L, line ? ActorToAgent(line->GetPrefix()) : String());
    return frame.Results(1);
}
