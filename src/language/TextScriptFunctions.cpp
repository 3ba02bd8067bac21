// The "LuaText" functions: scripts drive text agents. Most read or write a key of
// the agent's runtime property set, which the agent's text object follows once
// the change is dispatched; the page, size and clock functions call the text
// object on the agent's node directly; one sets the text renderer's switch for
// characters without a glyph.
#include <cmath>

#include "anim/PlaybackController.h"
#include "language/Font.h"
#include "language/RenderObject_Text.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"

SCRIPT_FUNCTION_FILE(TextScriptFunctions)

namespace {

const char* const kKeyString = "Text String";
const char* const kKeyBackground = "Text Background";
const char* const kKeyBackgroundColor = "Text Background Color";
const char* const kKeyColor = "Text Color";
const char* const kKeyFont = "Text Font";
const char* const kKeyKerning = "Text Kerning";
const char* const kKeyMinWidth = "Text Min Width";
const char* const kKeyScale = "Text Scale";
const char* const kKeyWidth = "Text Width";

PropertySet* RuntimeSetOf(const Ptr<Agent>& agent) {
    return agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
}

// The text object of the agent's node, never made here.
RenderObject_Text* TextObjectOf(const Ptr<Agent>& agent) {
    Ptr<Node> node = agent ? agent->GetNode() : Ptr<Node>();
    return node ? node->GetObjData<RenderObject_Text>(String(), false) : nullptr;
}

// Writes the key into the agent's own set (a local key, made when missing); the
// change reaches the text object with the next dispatch of changed keys.
template <class T>
void SetKey(ScriptFrame& frame, const Ptr<Agent>& agent, const char* key, const T& value) {
    if (!agent) return;
    PropertySet* set = RuntimeSetOf(agent);
    if (!set) {
        frame.Report("the agent's runtime properties do not load");
        return;
    }
    set->SetKeyValue<T>(String(key), value, true);
}

// The key from the agent's set or its parents; false when none has it.
template <class T>
bool GetKey(const Ptr<Agent>& agent, const char* key, T& out) {
    PropertySet* set = RuntimeSetOf(agent);
    return set && set->GetKeyValue<T>(String(key), out, true);
}

// The shape of the getters: the key's value pushed by `push`, nil when no set has it.
template <class T, class Push>
int GetterOf(lua_State* L, ScriptFrame& frame, const char* key, Push push) {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    T value{};
    if (GetKey(agent, key, value)) push(L, value);
    else lua_pushnil(L);
    return frame.Results(1);
}

// The shape of the setters: an agent and one value read by `read`.
template <class T, class Read>
int SetterOf(lua_State* L, ScriptFrame& frame, const char* key, Read read) {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const T value = read(L, 2);
    lua_settop(L, 0);
    SetKey<T>(frame, agent, key, value);
    return frame.Results(0);
}

int FloatSetter(lua_State* L, ScriptFrame& frame, const char* key) {
    return SetterOf<float>(L, frame, key, [](lua_State* s, int i) { return ScriptManager::ToNumber(s, i); });
}

int ColorSetter(lua_State* L, ScriptFrame& frame, const char* key) {
    return SetterOf<Color>(L, frame, key, [](lua_State* s, int i) {
        Color color;
        ScriptManager::ToColor(s, i, color);
        return color;
    });
}

// The shape of the functions of the text object alone: an agent, nothing more.
// `act` pushes the `results` values.
template <class Act>
int WithTextObject(lua_State* L, ScriptFrame& frame, int results, Act act) {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    act(TextObjectOf(agent));
    return frame.Results(results);
}

} // namespace

SCRIPT_FUNCTION(LuaText, 1, TextRenderEmptyChars, "nil TextRenderEmptyChars(_bOnOff)",
                "For backwards compat so that we can properly render the correct number of characters.") {
    if (!frame.Accept(1)) return 0;
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    RenderEmptyChars = on;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaText, 2, TextGet, "string TextGet(text_agent)", "Get text string.") {
    return GetterOf<String>(L, frame, kKeyString, [](lua_State* s, const String& v) { ScriptManager::PushText(s, v); });
}

SCRIPT_FUNCTION(LuaText, 3, TextSet, "nil TextSet(text_agent,string)", "Set text string.") {
    return SetterOf<String>(L, frame, kKeyString, [](lua_State* s, int i) { return ScriptManager::ToText(s, i); });
}

SCRIPT_FUNCTION(LuaText, 4, TextEnableBackground, "nil TextEnableBackground(text_agent,bEnable)",
                "Enable / disable text background.") {
    return SetterOf<bool>(L, frame, kKeyBackground, [](lua_State* s, int i) { return lua_toboolean(s, i) != 0; });
}

SCRIPT_FUNCTION(LuaText, 5, TextGetBackgroundColor, "Color TextGetBackgroundColor(text_agent)",
                "Get text background color.") {
    return GetterOf<Color>(L, frame, kKeyBackgroundColor,
                           [](lua_State* s, const Color& v) { ScriptManager::PushColor(s, v); });
}

SCRIPT_FUNCTION(LuaText, 6, TextSetBackgroundColor, "nil TextSetBackgroundColor(text_agent,color)",
                "Set text background color.") {
    return ColorSetter(L, frame, kKeyBackgroundColor);
}

SCRIPT_FUNCTION(LuaText, 7, TextSetColor, "nil TextSetColor(text_agent,color)", "Set text color.") {
    return ColorSetter(L, frame, kKeyColor);
}

SCRIPT_FUNCTION(LuaText, 8, TextSetFont, "nil TextSetFont(text_agent,font)", "Set text font.") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Handle<Font> font = ScriptManager::ToHandle<Font>(L, 2);
    lua_settop(L, 0);
    // A font that does not load leaves the one in use.
    if (font.GetHandleObjectPointer()) SetKey(frame, agent, kKeyFont, font);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaText, 9, TextSetKerning, "nil TextSetKerning(text_agent,kern)", "Set text kerning.") {
    return FloatSetter(L, frame, kKeyKerning);
}

SCRIPT_FUNCTION(LuaText, 10, TextGetMinWidth, "float TextGetMinWidth(text_agent)", "Get text minimum width.") {
    return GetterOf<float>(L, frame, kKeyMinWidth, [](lua_State* s, float v) { ScriptManager::PushNumber(s, v); });
}

SCRIPT_FUNCTION(LuaText, 11, TextSetMinWidth, "nil TextSetMinWidth(text_agent,min_width)",
                "Set text minimum width.") {
    return FloatSetter(L, frame, kKeyMinWidth);
}

SCRIPT_FUNCTION(LuaText, 12, TextSetScale, "nil TextSetScale(text_agent,scale)", "Set text scale.") {
    return FloatSetter(L, frame, kKeyScale);
}

SCRIPT_FUNCTION(LuaText, 13, TextSetWidth, "nil TextSetWidth(text_agent,width)", "Set text width.") {
    return FloatSetter(L, frame, kKeyWidth);
}

SCRIPT_FUNCTION(LuaText, 14, TextGetNumPages, "int TextGetNumPages(text_agent)", "Get the number of text pages.") {
    return WithTextObject(L, frame, 1, [&](RenderObject_Text* text) {
        if (text) ScriptManager::PushNumber(L, text->GetNumPages());
        else lua_pushnil(L);
    });
}

SCRIPT_FUNCTION(LuaText, 15, TextGetCurPage, "int TextGetCurPage(text_agent)", "Get the current text page index.") {
    // The page stored in the object, whatever page its clock has reached.
    return WithTextObject(L, frame, 1, [&](RenderObject_Text* text) {
        if (text) ScriptManager::PushNumber(L, text->mCurrentPage);
        else lua_pushnil(L);
    });
}

SCRIPT_FUNCTION(LuaText, 16, TextSetCurPage, "nil TextSetCurPage(text_agent,page)",
                "Set the current text page index.") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const int page = ScriptManager::ToInteger(L, 2);
    lua_settop(L, 0);
    if (RenderObject_Text* text = TextObjectOf(agent)) text->SetCurrentPage(page);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaText, 17, TextAdvancePage, "nil TextAdvancePage(text_agent)", "Advance text page.") {
    return WithTextObject(L, frame, 0, [&](RenderObject_Text* text) {
        if (text) {
            // The page advanced from is the one shown, which a clock may have moved on.
            text->SetCurrentPage(text->GetCurrentPage());
            text->AdvancePage();
        }
    });
}

SCRIPT_FUNCTION(LuaText, 18, TextGetHeight, "float TextGetHeight(text_agent)",
                "Get the height of the text in the text agent") {
    return WithTextObject(L, frame, 1, [&](RenderObject_Text* text) {
        ScriptManager::PushNumber(L, text ? std::fabs(text->GetTextHeight()) : 0.0f);
    });
}

SCRIPT_FUNCTION(LuaText, 19, TextGetWidth, "float TextGetWidth(text_agent)",
                "Get the width of the text in the text agent") {
    return WithTextObject(L, frame, 1, [&](RenderObject_Text* text) {
        ScriptManager::PushNumber(L, text ? std::fabs(text->GetTextWidth()) : 0.0f);
    });
}

SCRIPT_FUNCTION(LuaText, 20, TextCreatePlaybackController, "pbc TextCreatePlaybackController(text_agent)", "") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    RenderObject_Text* text = TextObjectOf(agent);
    if (!text) {
        lua_pushnil(L);
        return frame.Results(1);
    }
    Ptr<PlaybackController> controller(new PlaybackController);
    controller->SetLength(0.0f);
    controller->mName = String("ScriptTextPBC_") + agent->GetName();
    // The text object's reference keeps the clock once this one is dropped.
    text->SetPlaybackController(controller);
    ScriptManager::PushValue(L, controller.Get(), GetMetaClassDescription<PlaybackController>());
    return frame.Results(1);
}
