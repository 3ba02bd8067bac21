// The "LuaMovie" functions: scripts play a movie in the game window's movie mode,
// alone, with a dialog or with a chore, and choose the agent whose mesh shows it.
// Playing alone or with a chore sleeps the calling thread until the movie ends.
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreScriptArguments.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "media/MoviePlayback.h"
#include "platform/MainWindow.h"
#include "scene/Agent.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptThreads.h"

SCRIPT_FUNCTION_FILE(MovieScriptFunctions)

namespace {

// Ends a function by yielding its thread into a wait for the movie's end.
int YieldForMovie(lua_State* L, ScriptFrame& frame, ScriptObject* thread) {
    if (!thread) return frame.Results(0);
    return ScriptManager::YieldIntoWait(L, thread, {});
}

} // namespace

SCRIPT_FUNCTION(LuaMovie, 1, MoviePlay, "nil MoviePlay(movie_file)", "Play the move") {
    if (!frame.Accept(1)) return 0;
    const ScriptManager::WaitPlace place = ScriptManager::WaitingThread(L, frame, "the movie is not played");
    if (place.refused) return frame.Results(0);
    ScriptObject* thread = place.thread;
    {
        const String movie = ScriptManager::ToText(L, 1);
        lua_settop(L, 0);
        MainWindow* window = MainWindow::Get();
        // Nothing would wake a thread put to sleep for a movie that cannot play.
        if (!window) {
            frame.Report("no game window");
            return frame.Results(0);
        }
        // The movie's end wakes the thread (none: it plays unwaited).
        window->PlayMovie(movie, new MovieCompletion(thread, Ptr<PlaybackController>()));
    }
    return YieldForMovie(L, frame, thread);
}

SCRIPT_FUNCTION(LuaMovie, 2, MoviePlayAndDialogRun, "int MoviePlayAndDialogRun(movie_file,resource,dialogName)",
                "Play the movie and Run the dialog or solo item within the resource.  Returns an integer id for the "
                "instance.\nOptional 4th parameter is the name of the start branch.") {
    frame.AcceptAny();
    const ScriptManager::WaitPlace place =
        ScriptManager::WaitingThread(L, frame, "neither the movie nor the dialog is played");
    // The id of a run that failed.
    if (place.refused) {
        lua_pushnumber(L, -1);
        return frame.Results(1);
    }
    int id = -1;
    {
        const int n = frame.Count();
        const String movie = ScriptManager::ToText(L, 1);
        Handle<DialogResource> resource = ScriptManager::ToHandle<DialogResource>(L, 2);
        // The dialog must be named: left out or nil, it is said as such, and none runs.
        const String dialogName = ScriptManager::ToName(L, 3);
        const bool named = !dialogName.empty() || lua_isstring(L, 3);
        const String branch = n > 3 ? ScriptManager::ToText(L, 4) : String();
        lua_settop(L, 0);
        if (named) id = DialogManager::Get().Run(resource, dialogName, branch);
        if (MainWindow* window = MainWindow::Get()) window->PlayMovie(movie, nullptr);
        else frame.Report("no game window");
    }
    lua_pushnumber(L, lua_Number(id));
    if (!place.thread) return frame.Results(1);
    // The thread goes on in the next frame, the id given to its script then.
    return ScriptManager::YieldIntoWait(L, place.thread, {.oneFrame = true}, 1);
}

SCRIPT_FUNCTION(LuaMovie, 3, MoviePlayAndChorePlay, "controller MoviePlayAndChorePlay(movie_file,chore)",
                "Play the specified chore.\nFirst optional parameter is controller priority (default is 100).\n"
                "Additional optional parameters are for remapping chore agent names:\neach pair of parameters "
                "specifies the current agent name, followed by the new agent name.") {
    frame.AcceptAny();
    const ScriptManager::WaitPlace place =
        ScriptManager::WaitingThread(L, frame, "neither the movie nor the chore is played");
    // No controller, as for a chore that cannot be read.
    if (place.refused) {
        lua_pushnil(L);
        return frame.Results(1);
    }
    ScriptObject* thread = place.thread;
    {
        const String movie = ScriptManager::ToText(L, 1);
        HandleLock<Chore> handle;
        Chore* chore = ChoreScript::ReadChore(L, 2, handle);
        if (!chore) {
            lua_settop(L, 0);
            lua_pushnil(L);
            return frame.Results(1);
        }
        const ChoreScript::PlayArguments arguments = ChoreScript::ReadPlayArguments(L, 3, frame.Count());
        lua_settop(L, 0);
        MainWindow* window = MainWindow::Get();
        // Without a window neither the chore nor the movie plays, and nothing waits.
        if (!window) {
            frame.Report("no game window");
            return frame.Results(0);
        }
        window->PlayMovie(movie, new MovieCompletion(thread, ChoreScript::PlayOnNewController(*chore, arguments)));
    }
    return YieldForMovie(L, frame, thread);
}

SCRIPT_FUNCTION(LuaMovie, 4, MovieSetRenderAgent, "nil MovieSetRenderAgent(agent)",
                "Set the name of the agent to draw the movie onto") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    MainWindow* window = MainWindow::Get();
    // A value that names no agent changes nothing.
    if (window && agent) window->SetMovieRenderAgent(agent);
    else if (!window) frame.Report("no game window");
    return frame.Results(0);
}
