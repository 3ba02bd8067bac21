#include "script/LuaFunctionRegObject.h"

#include <cmath>
#include <string>
#include <string_view>

#include "core/Console.h"
#include "resource/FileSysBase.h"
#include "script/Collector.h"
#include "script/ProtectedCall.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"

LuaFunctionRegObject::LuaFunctionRegObject(LuaFunctionList& list, int position, const char* name,
                                           const char* prototype, const char* category, const char* help,
                                           lua_CFunction function)
    : mName(name), mPrototype(prototype), mCategory(category), mHelp(help), mFunction(function),
      mPosition(position) {
    // Static initialisers of one file run in order, so the walk back is short.
    LuaFunctionRegObject* after = list.mpTail;
    while (after && after->mPosition > position) after = LuaFunctionList::Prev(after);
    list.InsertBefore(after ? LuaFunctionList::Next(after) : list.mpHead, this);
}

void LuaFunctionRegObject::Register() {
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    lua_pushstring(L, mName);
    lua_pushcclosure(L, mFunction, 0);
    lua_settable(L, LUA_GLOBALSINDEX);
    if (!mInRegistrationSet) {
        ScriptManager::GetRegistrationSet().insert(this);
        mInRegistrationSet = true;
    }
}

int RunScriptFunction(lua_State* L, const LuaFunctionRegObject& record, ScriptFunctionBody body) {
    if (ScriptManager::StateCloses()) [[unlikely]] {
        ScriptFrame frame(L, record);
        frame.Warn("called as the game's scripts close (by a finalizer, at a new game, a loaded game or the "
                   "quit): nothing is done");
        // One nil: the caller's tostring or select of what it gave works as for any call.
        lua_settop(L, 0);
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::EnterFunctionBody();
    int results;
    {
        ScriptFrame frame(L, record);
        results = body(L, frame);
    }
    ScriptManager::LeaveFunctionBody();
    // One test for both: a body returns a count, or one of the two below.
    if (results < 0) [[unlikely]]
        return results == ScriptFrame::kRaiseAfterReturn ? lua_error(L) : lua_yield(L, lua_gettop(L));
    return results;
}

namespace {
// The last frame made: its state, record and count. Checked against the function
// running before use, since a frame left by a long jump never clears it.
struct LastCall {
    lua_State* state = nullptr;
    const LuaFunctionRegObject* record = nullptr;
    int count = -1;
    // "ScriptError" reports before the call: those since are its own.
    int errorsBefore = 0;
};
constinit LastCall gLastCall;
}  // namespace

void ScriptFrame::NoteCall(lua_State* L, const LuaFunctionRegObject& record, int count) {
    gLastCall = {L, &record, count, GetScriptErrorReportCount()};
}

RunningScriptFunction FindRunningScriptFunction(lua_State* L) {
    lua_Debug ar;
    if (!L || !lua_getstack(L, 0, &ar)) return {};
    lua_getinfo(L, "f", &ar);
    const lua_CFunction running = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (!running) return {};
    if (gLastCall.state == L && gLastCall.record && gLastCall.record->GetFunction() == running)
        return {gLastCall.record, gLastCall.count};
    // Another frame was made since (the function called back into a script): the
    // function is known by its C function, its count no longer.
    for (const LuaFunctionRegObject* record : ScriptManager::GetRegistrationSet())
        if (record->GetFunction() == running) return {record, -1};
    return {};
}

bool ScriptFrame::Refuse() {
    Report("wrong number of arguments");
    lua_settop(L, 0);
    return false;
}

void ScriptFrame::SayUnread(int most, const char* read) {
    if (mCount <= most) return;
    std::string reason = std::to_string(mCount) + " arguments given; ";
    reason += read ? std::string("the arguments past ") + read + " are not read" : std::string("none is read");
    Warn(reason);
}

void ScriptFrame::Report(std::string_view reason) { ReportOn("ScriptError", reason); }

void ScriptFrame::Warn(std::string_view reason) { ReportOn("ScriptWarning", reason); }

void ScriptFrame::ReportMissingFile(std::string_view reason) { ReportOn("MissingFile", reason); }

void ScriptFrame::WarnFileKept(const String& name, const char* answer) {
    std::string reason = Quoted(name) + " exists already; it is kept";
    if (answer) reason.append(" and ").append(answer).append(" is returned");
    Warn(reason);
}

void ScriptFrame::ReportOn(const char* channel, std::string_view reason) {
    String text = ScriptManager::GetScriptLocation(L);
    text.append(": ").append(mRecord.mName).append(": ").append(String(reason));
    ConsoleReport(0, channel, text);
}

bool ScriptFrame::AcceptFileName(const String& name) {
    const std::string refusal = FileSysBase::NameRefusal(std::string_view(name.c_str(), name.size()));
    if (refusal.empty()) return true;
    // The empty text a reader made of an argument it reported (a table for the name)
    // is refused without a second report.
    if (name.empty() && HasReported()) return false;
    // The name as the script gave it, every byte: the console shows its control bytes
    // escaped on the report's one line.
    Report(Quoted(name) + " " + refusal);
    return false;
}

bool ScriptFrame::HasReported() const {
    return gLastCall.state == L && gLastCall.record == &mRecord && GetScriptErrorReportCount() > gLastCall.errorsBefore;
}

bool ScriptFrame::AcceptFinite(const char* what, float number, bool nonNegative) {
    if (std::isfinite(number) && (!nonNegative || number >= 0.0f)) return true;
    Report(std::string(what) + " " + ScriptManager::NumberForReport(number) + " is no finite number" +
           (nonNegative ? " of 0 or more" : "") + "; nothing is changed");
    return false;
}

std::string ScriptFrame::Quoted(const String& name) {
    return std::string("\"").append(name.c_str(), name.size()).append("\"");
}

void ScriptFrame::TraceLine() { ConsoleReport(0, "ScriptOutput", ScriptManager::GetScriptLocation(L)); }

void ScriptFrame::WrongResults() {
    String text = ScriptManager::GetScriptLocation(L);
    text.append(": ").append(mRecord.mName).append(": wrong number of results");
    ConsoleReport(0, "ScriptError", text);
}
