// Prints docs/functions.md: every script function the engine registers, by
// category in registration order, each with its prototype and help text, read
// from the registration records themselves. The page is never written by hand:
// `docs.Functions` fails when it and this program's output differ.
//
// Usage: functions-page > docs/functions.md
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptManager.h"
#include "support/MoreArguments.h"
#include "support/ShorterCalls.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Builds a Markdown reference of the registered script functions and writes it to standard output.
// main starts the script state, gathers the records of each category into Category entries while
// checking that no two gathered headings share an anchor, and then prints introduction, category
// list and function sections. Title, Anchor, Plain and Lines turn names and help texts into
// Markdown, and the tables of notes, prototypes and argument marks add to or correct what the
// records say. At the end those tables are checked against the registered names, and a stale entry
// makes the program fail.
struct Category {
    std::string name;  // "LuaScene"
    // Pointers to the engine's own records, in registration order; nothing here owns or frees
    // them.
    std::vector<const LuaFunctionRegObject*> functions;
};

// The category's heading: "LuaWalkBoxes" is "Walk Boxes functions", "LuaSQL" "SQL
// functions" (a bare "Render" would share its anchor with the function `Render`).
std::string Title(const std::string& name) {
    // rfind with position 0 can match only at the very start, so this is a prefix test; a name
    // without "Lua" in front is used whole.
    const std::string bare = name.rfind("Lua", 0) == 0 ? name.substr(3) : name;
    std::string title;
    for (size_t i = 0; i < bare.size(); ++i) {
        // The character classes are defined for unsigned char values and EOF alone, so a plain
        // char, which may be negative, is converted first.
        const bool upper = std::isupper(static_cast<unsigned char>(bare[i]));
        const bool lowerBefore = i > 0 && std::islower(static_cast<unsigned char>(bare[i - 1]));
        // A blank goes in only where a capital follows a small letter. A run of capitals stays
        // together, and so does the word after it: "LuaSQLQuery" would become "SQLQuery
        // functions".
        if (upper && lowerBefore) title += ' ';
        title += bare[i];
    }
    return title + " functions";
}

// The anchor a Markdown renderer gives a heading: lower case, blanks as '-', only
// letters, digits, '-' and '_' kept.
std::string Anchor(const std::string& heading) {
    // Characters outside the kept set vanish without a substitute, and case is lost, so different
    // headings can end in the same anchor; main checks for that. "Walk Boxes functions" gives
    // "walk-boxes-functions". Links and headings have to pass the same text through here to meet.
    std::string anchor;
    for (char c : heading) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_')
            anchor += char(std::tolower(u));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

// Text shown as written: the characters Markdown would read as markup are escaped.
std::string Plain(const std::string& text) {
    // Puts a backslash before each character of the set, the backslash itself included, so that
    // one in the source text stays visible: "a_b" becomes "a\_b". Meant for running text only,
    // since inside code a Markdown renderer would show the added backslashes.
    std::string out;
    for (char c : text) {
        if (std::string_view("\\`*_[]<>#|~").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// The help text's lines (the records break them with '\n'), without blank ones and
// without blanks at their ends.
std::vector<std::string> Lines(const char* help) {
    std::vector<std::string> lines;
    std::string line;
    // Ends the line collected so far: it is trimmed and stored, or dropped when it holds nothing
    // but blanks. The buffer is emptied in both cases, or the blanks of a dropped line would lead
    // the next one.
    auto flush = [&] {
        const size_t first = line.find_first_not_of(" \t\r");
        // The length runs from the first to the last character that is not blank, both included:
        // for two blanks, "ab" and one blank these are 2 and 3, and 3 - 2 + 1 gives 2. The last
        // one must exist because the first was found.
        if (first != std::string::npos) lines.push_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
        line.clear();
    };
    // A record without help text has a null pointer here; it is read as an empty string and yields
    // no lines.
    for (const char* c = help ? help : ""; *c; ++c) {
        if (*c == '\n')
            flush();
        else
            line += *c;
    }
    // The last line usually has no '\n' after it and would be lost without this call. When the
    // text does end in '\n', the buffer is empty and nothing is added.
    flush();
    return lines;
}

// What a function does where its help text, the engine's own record kept as it is
// registered, says otherwise or leaves out what a script must know. Printed after it,
// the help text then quoted as the engine's, so that no reader takes it for what holds.
const std::map<std::string, std::string> kNotes = {
    {"WalkBoxesGetClickPos",
     "What it returns: the point of the bottom scene's walk boxes under the cursor, seen through the scene's view "
     "camera. A cursor off them (a click on a wall or the sky) gives the point of the enabled walk boxes nearest to "
     "where its ray meets their plane; a ray that never meets it (above the horizon) heads for the point of the "
     "plane straight ahead of the camera, as far out as the walk boxes reach, so a click on the wall behind them "
     "gives their edge behind, not the one before the camera: never nil while the scene has walk boxes, so a walk "
     "to it always has a "
     "goal. nil comes only when there is no scene, or the bottom scene has no walk boxes or no view camera."},
    {"GetCurrentThread",
     "Where no script thread runs (the boot script's top level, a finalizer) it gives no value and says "
     "`GetCurrentThread: not called from a script thread; no thread is given` on \"ScriptError\"; a thread "
     "function given its nothing (`ThreadSleep(GetCurrentThread())`) says `ThreadSleep: no thread is given (not "
     "called from a script thread, where GetCurrentThread gives none); nothing is put to sleep`."},
    {"ThreadKill",
     "The call stops no script: a thread that kills itself "
     "(`ThreadKill(GetCurrentThread())`) runs on to its next `Yield` or `Sleep` and is then ended: it prints its "
     "next line at once, and the line after its next `Yield` never."},
    {"ThreadStart",
     "It runs the function at once, inside the call, to its first `Yield` or wait, with the arguments past it "
     "(`ThreadStart(f, 1, \"a\")` calls `f(1, \"a\")`), and gives the thread. Without a function nothing starts "
     "and no value is given: `ThreadStart()` says `ThreadStart: argument 1 is missing; a function is taken` on "
     "\"ScriptError\"."},
    {"ThreadSleep",
     "When it holds: the thread is not resumed until woken, but the call stops no script. A thread that puts "
     "itself to sleep (`ThreadSleep(GetCurrentThread())`) runs on to its next `Yield` or `Sleep` and is then not "
     "resumed until woken: a guard that puts itself to sleep prints its next line at once. Each sleep takes a "
     "wake of its own (see [Scripts](scripts.md#scripts))."},
    {"ThreadWake",
     "What it ends: any wait of the thread, a `Sleep`, a `ChorePlayAndWait` or a `DialogRunAndWait` as well as a "
     "`ThreadSleep`; the thread runs at once, inside this call, to its next `Yield` or wait (one put to sleep "
     "twice takes two wakes). The play or dialog whose wait it cut short goes on, and its end, when it comes, "
     "counts as one more wake: the thread's next `Sleep(10)` returns when the chore or dialog ends. What is left "
     "of a `Sleep` it cut short counts for nothing (see [Scripts](scripts.md#scripts))."},
    {"PropertyAddKeyCallback",
     "When it calls: not inside the call that changes the key, but at the engine's next look at changed keys, of "
     "which each frame has several: a change a script thread makes is called back in the same frame, once all of "
     "that frame's script threads have had their turn; once however often the key changed, with the key's name and its value then, as "
     "a script thread of its own (it may `Sleep`). It calls the function the name holds when the "
     "callback is added: define the function first (a name that holds no function then is said on "
     "\"ScriptError\", and that callback calls nothing); the function itself may be given for its name. A key "
     "that neither the set nor its parents define is said on \"ScriptWarning\" (most often a misspelt key); the "
     "callback is added all the same and calls once a key of that name is made and changes."},
    {"ResourceSetLoadingCall",
     "What it takes: a function or its name, as every function that sets a callback does "
     "(`ResourceSetLoadingCall(\"FerryLoading\")` or `ResourceSetLoadingCall(FerryLoading)`), or a script text "
     "(`\"FerryLoading()\"`, `\"loads = loads + 1\"`); `nil` or `\"\"` switches the loading call off. It runs "
     "while resources load, at most every 0.1 s (see [Scripts](scripts.md)). A name that holds no function when "
     "the call is due is said once on \"ScriptError\", with the line of the `ResourceSetLoadingCall` that named "
     "it; a value of another kind (a number, a table) is said at the call and changes nothing."},
    {"SetTimeScale",
     "The game's clock runs `scale` times as fast: 0 pauses it (no frame step runs: no script thread, play, walk or "
     "dialog goes on, and keys and clicks reach no input mapper; a pause screen takes a small scale instead, "
     "`SetTimeScale(0.001)`: see [The engine program](program.md)), as does anything "
     "below 0 (`SetTimeScale(-1)`); 10 or more, infinities "
     "too, is 10. NaN, or a text that reads as no number, is said on \"ScriptError\" and pauses as 0 does."},
    {"MoviePlay",
     "It waits: the calling script thread sleeps until the movie ends (its last picture, or a release of Escape or "
     "Space), so a script goes on after the movie in the same thread (`ThreadStart(function() MoviePlay(\"intro.mkv\") "
     "ShowTitle() end)`). Outside a script thread it says `MoviePlay: not called from a script thread` on "
     "\"ScriptError\" and the movie plays unwaited; in a thread where Lua cannot yield it (under `pcall`) it says so "
     "and plays nothing; without a game window nothing plays (`no game window`)."},
    {"Yield",
     "It waits one frame in a script thread; in a coroutine the game made it yields that coroutine, as "
     "`coroutine.yield` does. Where nothing can be yielded it does nothing and says so on \"ScriptError\": at the "
     "top level or in a finalizer `Yield: not called from a script thread or a coroutine; nothing is done`, under "
     "the game's `pcall` `Yield: cannot yield inside pcall, which a script thread cannot yield across; nothing is "
     "done` (see [Scripts](scripts.md#scripts))."},
    {"MoviePlayAndChorePlay",
     "It waits as MoviePlay does: the calling script thread sleeps until the movie ends, the chore playing with it. "
     "It gives no value, whatever the engine's prototype says (nil "
     "where it plays nothing: a chore that does not load, a place it cannot wait). To follow the chore, find its "
     "controller from another thread while the movie plays, `ControllerFind(\"wave.chore\")`: the controller "
     "`ChorePlay(\"wave\")` would give."},
    {"SaveGame",
     "`hasImage` left out, the save has a picture; given, its truth value (`false` or nil: none). It is read only as "
     "the second of two arguments: `SaveGame(\"slot\", false, \"extra\")` saves with a picture, and says so on "
     "\"ScriptWarning\". A name given as nil (a misspelt variable) is said as nil "
     "(`SaveGame: argument 1 is nil; a name is taken`) and saves nothing."},
    {"Print",
     "It writes nothing, anywhere: not on the console, the standard output or error, nor in a file, whatever its "
     "arguments. A game's own messages go through Lua's `print`, which writes on \"ScriptOutput\" "
     "(see [The engine program](program.md))."},
    {"ChoreAddBlock",
     "The third argument, the block's start in seconds, must be given: left out, it is said on \"ScriptError\" "
     "(`ChoreAddBlock: argument 3 is missing; a number is taken`) and read as 0. The optional argument is the "
     "fourth, the fade length in seconds (`ChoreAddBlock(chore, id, 2, 0)`: no fades): left out, the resource's "
     "default fade; given as nil, it is said as any number is; with five or more arguments it is not read, and the "
     "default fade holds."},
    {"SceneOpen",
     "The entry function left out, the scene's own is called: `SceneOpen(\"hall\")` calls `hall()` once the scene "
     "is open, and where the game defines no `hall` then, nothing is called and that is said on \"ScriptError\" "
     "(`SceneOpen: no function is named \"hall\" as the scene's entry function is due; it calls nothing ...`): a "
     "headless run ends with exit code 1. Given, the second argument is the function's name or the function "
     "itself; nil or `\"\"` opens the scene with no entry function (see [Scenes](scenes.md))."},
    {"SceneAdd",
     "As SceneOpen's: the entry function left out, the scene's own is called (`SceneAdd(\"hall\")` calls `hall()` "
     "once the scene is added), and where the game defines no `hall` then, nothing is called and that is said on "
     "\"ScriptError\" (`SceneAdd: no function is named \"hall\" ...`): a headless run ends with exit code 1. Given, the second argument is the function's name or the function itself, as SceneOpen's, or a "
     "script text run as it is (`SceneAdd(\"hall\", \"hallIn\")`, `SceneAdd(\"hall\", hallIn)`, "
     "`SceneAdd(\"hall\", \"print('in')\")`); nil adds the scene with no entry function."},
};

// A prototype whose result word says otherwise than the function gives: the page shows
// what it gives, and the engine's record beside it.
const std::map<std::string, std::string> kPrototypes = {
    {"MoviePlayAndChorePlay", "nil MoviePlayAndChorePlay(movie_file,chore)"},
};

// The way out for failures after the script state has been made: it shuts the state down and hands
// back the exit code, so main can write "return Fail()". The message has to be printed before.
int Fail() {
    ScriptManager::Shutdown();
    return 1;
}

}  // namespace

// Returns 0 only when the state could be made, all gathered anchors differ and the tables agree
// with the registrations. Messages go to stderr, so the redirected standard output contains
// nothing but the page. The table checks come after the printing: a complete page may have been
// written although the exit code is 1.
int main() {
    // Some records take their texts only when a script state registers them.
    ScriptManager::Initialize();
    if (!ScriptManager::GetState()) {
        std::fputs("functions-page: the script state could not be made\n", stderr);
        return 1;
    }
    std::vector<Category> categories;
    // Both sets span all categories: anchors because the page is one document, registered because
    // the tables name functions without their category.
    std::set<std::string> anchors, registered;
    // Every heading must have an anchor of its own, or links would land on the wrong one.
    auto claim = [&anchors](const std::string& heading) {
        // insert reports through second whether the anchor was new. Anchors are compared and not
        // headings, so two names that differ only in letter case are refused as well.
        if (anchors.insert(Anchor(heading)).second) return true;
        std::fprintf(stderr, "functions-page: two headings share the anchor \"%s\"\n", Anchor(heading).c_str());
        return false;
    };
    size_t total = 0;
    for (const ScriptCategory& category : kScriptCategories) {
        if (!category.name) continue;  // the unit without functions
        Category entry{category.name, {}};
        // Category headings and function names share one set, so a category cannot take the anchor
        // of a function in another category either.
        if (!claim(Title(entry.name))) return Fail();
        // Follows the category's linked list from its head. The order of this list is the order on
        // the page, with no sorting afterwards.
        for (LuaFunctionRegObject* r = category.list->mpHead; r; r = LuaFunctionList::Next(r)) {
            if (!claim(r->mName)) return Fail();
            registered.insert(r->mName);
            entry.functions.push_back(r);
        }
        // Has to come before the move below, which leaves entry.functions empty.
        total += entry.functions.size();
        categories.push_back(std::move(entry));
    }

    std::printf("# Script functions\n\n");
    // The totals stand in the first paragraph, which is why all categories are gathered before
    // anything is printed. Both counts are size_t and need %zu.
    std::printf("Every function the engine offers to a game's Lua scripts: %zu functions in %zu categories, "
                "listed by category in the order the engine registers them, each with the prototype and the "
                "help text the engine keeps for it; where that text says otherwise than the function does, or leaves out "
                "what a script must know, it is quoted as the engine's and a paragraph \"What holds\" after it says "
                "what the function does.\n\n",
                total, categories.size());
    // This text is itself the format string and has no arguments: a percent sign added to it must
    // be written twice.
    std::printf("The prototype gives what the function returns (`nil` for nothing), its name and its "
                "arguments; the help text is the engine's own and names the optional arguments. Most functions "
                "take exactly the arguments their prototype names: a call with more or fewer does nothing, gives "
                "no value (not even nil) and is reported on \"ScriptError\" (`F: wrong number of arguments`). "
                "Those marked \"Takes any count\" refuse no count. A call without the last argument their "
                "prototype names is taken where the function is marked \"Takes a call cut short\" too, the "
                "argument left out taking its default; elsewhere an argument left out is read as nil, which is "
                "said where it must be given (`ChoreAddBlock: argument 3 is missing; a number is taken`). A call "
                "with more arguments than they read passes over the ones past, except where the function reads "
                "its optional arguments only up to a count: a call of more then reads none of them and is said on \"ScriptWarning\" with the script's line. "
                "`AgentCreate(\"x7\", \"figure.prop\", {x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 0}, \"dining\", "
                "true, \"extra\")` makes the agent at the origin, shown, in the bottom scene, and says `AgentCreate: "
                "7 arguments given; the arguments past the name and the set are not read`; `SaveGame(\"slot\", "
                "false, \"extra\")` saves with a picture and says `SaveGame: 3 arguments given; the arguments past "
                "the name are not read`. An argument left out takes the function's "
                "default; one given is read by its kind, nil included: a truth value given as nil is false, a "
                "number given as nil is said on \"ScriptError\" (see [Scripts](scripts.md)). Most arguments that name an agent, a scene or a "
                "resource take its name or its script object alike. A function that waits (`Sleep`, "
                "`ChorePlayAndWait`, `DialogRunAndWait`, `MoviePlay`...) waits only in "
                "a script thread, where Lua can yield it: not under the game's `pcall` or `xpcall`, in a "
                "function a library function calls back, a metamethod or a for loop's iterator; there, and "
                "outside any thread, it says so on \"ScriptError\" (see [Scripts](scripts.md#scripts)).\n\n");
    std::printf("This page is made from the engine's registration records by `functions-page` (a program "
                "built with the tests; see [Testing](testing.md)); `docs.Functions` fails when the two differ.\n\n");

    std::printf("## Categories\n\n");
    // The link target is built from the same Title as the section heading further down; a change
    // to one of them alone would break these links.
    for (const Category& c : categories)
        std::printf("- [%s](#%s) (`%s`, %zu)\n", Title(c.name).c_str(), Anchor(Title(c.name)).c_str(),
                    c.name.c_str(), c.functions.size());

    for (const Category& c : categories) {
        std::printf("\n## %s\n\n", Title(c.name).c_str());
        std::printf("Category `%s`:", c.name.c_str());
        // The comma goes before each name but the first, and the blank is part of the format, so
        // two functions give "Category `LuaX`: [A](#a), [B](#b)."
        for (size_t i = 0; i < c.functions.size(); ++i) {
            const char* name = c.functions[i]->mName;
            std::printf("%s [%s](#%s)", i ? "," : "", name, Anchor(name).c_str());
        }
        std::printf(".\n");
        for (const LuaFunctionRegObject* r : c.functions) {
            std::printf("\n### %s\n\n", r->mName);
            // A corrected prototype takes the place of the engine's, which is then quoted below
            // it, so a reader can see that the two differ.
            const auto prototype = kPrototypes.find(r->mName);
            if (prototype == kPrototypes.end()) {
                // Four leading blanks make a Markdown code block, in which characters such as '*'
                // and '_' stand for themselves; the prototype therefore does not go through Plain.
                std::printf("    %s\n\n", r->mPrototype);
            } else {
                std::printf("    %s\n\n", prototype->second.c_str());
                std::printf("The engine's prototype: `%s`.\n\n", r->mPrototype);
            }
            // Independent of the next mark: a function found in both sets gets both sentences.
            if (kTakesShorterCall.count(r->mName)) std::printf("Takes a call cut short.\n\n");
            // Picks one of four sentences, and the order of the tests decides. An entry in
            // kPassedOn wins, even over one in kUnreadPast. A function in neither table simply
            // passes over surplus arguments. Otherwise the entry's read text tells whether some
            // arguments are still read past the limit or, when it is null, none.
            if (kTakesAnyCount.count(r->mName)) {
                // Both look-ups are made only for functions marked as taking any count. An entry
                // for an unmarked function would have no effect on the page, which is why the
                // checks at the end refuse it.
                const auto past = kUnreadPast.find(r->mName);
                const auto passed = kPassedOn.find(r->mName);
                if (passed != kPassedOn.end())
                    std::printf("Takes any count: the arguments past %s are passed to it.\n\n", passed->second);
                else if (past == kUnreadPast.end())
                    std::printf("Takes any count: the arguments past those it reads are passed over.\n\n");
                else if (past->second.read)
                    std::printf("Takes any count: with more than %d arguments it reads only %s, and says so on "
                                "\"ScriptWarning\" (`%s`).\n\n",
                                past->second.most, past->second.read, UnreadPastSaid(r->mName, past->second).c_str());
                else
                    std::printf("Takes any count: with more than %d argument%s it reads none of them and says so "
                                "on \"ScriptWarning\" (`%s`).\n\n",
                                past->second.most, past->second.most == 1 ? "" : "s",
                                UnreadPastSaid(r->mName, past->second).c_str());
            }
            // The lines come trimmed and without blank ones, so paragraphs within a help text are
            // joined into one block.
            const std::vector<std::string> lines = Lines(r->mHelp);
            const auto note = kNotes.find(r->mName);
            // Decides the layout of the whole help text: with a note, each line is quoted with ">
            // " under an introductory sentence; without one, the text stands as the page's own.
            const bool noted = note != kNotes.end();
            // A help text a note corrects is shown as the engine's words, not as the page's.
            if (noted) std::printf("The engine's help text:\n\n");
            // An empty result also covers a record whose help text is null or consists of blanks.
            // The loop below then prints nothing.
            if (lines.empty()) std::printf("%s(no help text)\n", noted ? "> " : "");
            // A backslash at the end of a line is a hard line break in Markdown; the last line
            // gets none. It is added after Plain, which would otherwise escape it. With a note,
            // the lines "A" and "B" come out as "> A\" and "> B".
            for (size_t i = 0; i < lines.size(); ++i)
                std::printf("%s%s%s\n", noted ? "> " : "", Plain(lines[i]).c_str(), i + 1 < lines.size() ? "\\" : "");
            // The blank line ends the quotation; without it the note would be read as its
            // continuation. The note is printed as it stands and not through Plain, because it has
            // Markdown of its own, such as links and code.
            if (noted) std::printf("\n**What holds.** %s\n", note->second.c_str());
        }
    }
    // An entry here affects the page only through the any-count branch above. Without the mark its
    // limit would be left out silently, so this is treated as an error.
    for (const auto& [name, past] : kUnreadPast)
        if (!kTakesAnyCount.count(name)) {
            std::fprintf(stderr, "functions-page: \"%s\" reads up to a count, and is not marked\n", name.c_str());
            return Fail();
        }
    // The same rule for functions that pass their arguments on: without the mark the sentence
    // about it would not be printed.
    for (const auto& [name, read] : kPassedOn)
        if (!kTakesAnyCount.count(name)) {
            std::fprintf(stderr, "functions-page: \"%s\" passes arguments on, and is not marked\n", name.c_str());
            return Fail();
        }
    // Closes the chain for the two tables before: their names are all in kTakesAnyCount, and these
    // are all registered, so those tables need no check of their own against the registrations.
    for (const std::string& name : kTakesAnyCount)
        if (!registered.count(name)) {
            std::fprintf(stderr, "functions-page: \"%s\" is marked, and no category registers it\n", name.c_str());
            return Fail();
        }
    // The page looks names up from the registered side, so a mark for a renamed or misspelt
    // function would just not be found. Only this direction brings it to light.
    for (const std::string& name : kTakesShorterCall)
        if (!registered.count(name)) {
            std::fprintf(stderr, "functions-page: \"%s\" is marked, and no category registers it\n", name.c_str());
            return Fail();
        }
    // A corrected prototype under a name that is no longer registered would drop out unnoticed,
    // and the page would show the engine's again.
    for (const auto& [name, prototype] : kPrototypes)
        if (!registered.count(name)) {
            std::fprintf(stderr, "functions-page: a prototype names \"%s\", which no category registers\n", name.c_str());
            return Fail();
        }
    // A note must stand beside a function the engine registers.
    for (const auto& [name, note] : kNotes)
        if (!registered.count(name)) {
            std::fprintf(stderr, "functions-page: a note names \"%s\", which no category registers\n", name.c_str());
            return Fail();
        }
    // The successful path shuts the state down itself; the failing ones above do it through Fail.
    ScriptManager::Shutdown();
    return 0;
}
