// The "LuaDictionary" functions: scripts load the word list of a word puzzle,
// ask whether a word is listed and find the longest listed word in a text.
#include "language/Dictionary.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"

SCRIPT_FUNCTION_FILE(DictionaryScriptFunctions)

namespace {

// The C text of a string or a number (up to a zero byte); empty for anything else.
String TextOf(lua_State* L, int index) {
    const char* text = lua_tostring(L, index);
    return String(text ? text : "");
}

} // namespace

SCRIPT_FUNCTION(LuaDictionary, 1, DictionaryLoad, "nil DictionaryLoad(file)", "") {
    if (!frame.Accept(1)) return 0;
    const String name = TextOf(L, 1);
    lua_settop(L, 0);
    String place;
    switch (Dictionary::Load(name, &place)) {
    case Dictionary::LoadResult::Refused: frame.Report("a word file is named by its file name alone"); break;
    case Dictionary::LoadResult::NotOpened:
        frame.Report(("\"" + name + "\": no such word file"));
        break;
    case Dictionary::LoadResult::NoWords:
        frame.Report(("\"" + place + "\": the file holds no word of 3 to 6 letters"));
        break;
    case Dictionary::LoadResult::Loaded: break;
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaDictionary, 2, DictionaryMatch, "bool DictionaryMatch(string)", "") {
    if (!frame.Accept(1)) return 0;
    const String word = TextOf(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, Dictionary::Match(word));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDictionary, 3, DictionaryMatchSubString,
                "matched_string DictionaryMatchSubString(string,minLength)", "") {
    if (!frame.Accept(2)) return 0;
    const String text = TextOf(L, 1);
    const int minLength = ScriptManager::ToInteger(L, 2);
    lua_settop(L, 0);
    const String found = Dictionary::MatchSubString(text, minLength);
    if (found.empty()) lua_pushnil(L);
    else ScriptManager::PushText(L, found);
    return frame.Results(1);
}
