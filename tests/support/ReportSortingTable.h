/*
 * Pairs the wording of a documentation table with small Lua programs that prove it, all as
 * compile-time constants with no code to run. One script builds a game, and each row then carries
 * its four text columns and up to seven calls to play on that game, each with the report it should
 * cause. The calls are written for a game in the state the building script leaves: one sets "Glow"
 * to 2 while others assert it is still 0, and several create the same key, animation or skeleton.
 * A user that plays them therefore needs a fresh game for each call, not one game carried through
 * the table.
 */
#pragma once
// Which script reports fail a headless run: the table of docs/program.md ("Which
// reports fail the run"), row by row, each with calls that show it on a small game.
// Plain data, for the tests that play the calls and check the page against the rows
// (tests/app/ReportSortingTest.cpp) and for any other user: the script-call fuzz
// target plays the calls whose run does not fail and checks they make no report on
// "ScriptError".
//
// A row holds the page's four columns as written there (Markdown), then its calls.
// A call is the text of a script file, "calls.lua", run as the game runs a script
// (LoadScript) on the game below, its scene open; then the game plays on for
// kSortedCallFrames frames. The report the call makes is on `channel`, holds `says`
// and starts with the place "calls.lua:<line>: "; `failsRun` says whether the run
// fails (a report on "ScriptError"). `channel` "" means no report on "ScriptError" or
// "ScriptWarning" at all. A call checks what it leaves with Lua's `assert`, in a
// thread when it must wait for a frame: a failed assert is a script error, and so
// fails the run where it must not.
//
// The game (kSortingGameScript makes it, over the engine's module property sets):
//   box.prop       a key "Glow" (float)
//   figure.prop    a walking figure: the walk animator's module, its shadow
//                  "<name>_shadow" made from shade.prop
//   play.scene     the scene open, with the agent "hero" (box.prop)
//   other.scene, twin.scene   two scenes, not open, each with an agent "guard" (box.prop)
//   glow.anm       raises hero's "Glow" over four seconds; wave.chore plays it
//   lines.langdb   the language database, one line
//   hall.scene     (written by the test: no script function makes one) a scene
//                  whose referenced scenes are other.scene and twin.scene
//   stuck.save     (made by the test) a folder in the game folder, where the save
//                  "stuck" would go: no save can be written there

inline constexpr int kSortedCallFrames = 30;

struct SortedCall {
    // Lines are counted in the Lua text, not in this header. Adjacent C++ literals are joined
    // without a break, so only a written \n starts a new script line. Backslashes meant for Lua
    // are doubled: 'a\\0b' reaches Lua as an escape and makes the NUL there, where a single
    // backslash would end this C string early. Checks placed after `Sleep(0.1)` in a thread run
    // only if the game plays on long enough, so lowering `kSortedCallFrames` too far would let a
    // silent call pass with its asserts never reached. Null marks an unused slot.
    const char* script;  // the file "calls.lua"
    int line;            // the line the report names
    // The bare channel name, without the backticks the page's column has, and the empty text, not
    // null, for a silent call. Compare it by content, since equal literals need not share an
    // address. The empty text rules out only "ScriptError" and "ScriptWarning"; it makes no
    // promise about other channels. The calls in this table use "ScriptWarning" and "MissingFile"
    // for runs that go on, and "ScriptError" for those that fail.
    const char* channel; // "ScriptError", "ScriptWarning", "MissingFile"...; "" for none
    // Matched as a substring, with the real names of the call where the page's column has
    // placeholders. It may stop before a part that varies: the "stuck" save's text ends at the
    // opening quote, ahead of the path. It also has to stop before a NUL byte, as the text for
    // 'box.prop\\0.x' does after "box.prop. Control bytes are written in hex: Lua's '\\31' is
    // decimal 31, so \x1f here. A literal is split after such an escape because hex digits run on:
    // "\x01de" would be read as one number, while "\x01" "de" gives byte 1 and then "de". Empty
    // for a silent call.
    const char* says;    // a part of the report's text
    // True in exactly the entries whose channel is "ScriptError", so the two must be changed
    // together. In an entry with false, a failed `assert` in the script shows up as a failed run,
    // which is how the silent calls check their results: after `AgentDestroy('hero')` and a new
    // `AgentCreate`, the thread asserts that `AgentFind` gives the new agent, and a wrong answer
    // would put a report on "ScriptError" where none is expected.
    bool failsRun;
};

// One line of the page's table with its proof. The four texts are for comparison with the page,
// the calls are for playing, and the two halves use different spellings of the same facts, so a
// change of behaviour usually touches both. Within a row, the calls agree with the last column:
// those of a "no" row all have `failsRun` false and those of a "yes" row all have it true. A
// situation whose outcome differs from case to case therefore needs a row for each outcome, as a
// key given nil and a key given a value of the wrong type have.
struct SortedRow {
    // The page's columns, as written there.
    const char* situation;
    // Page text with its Markdown, often with a placeholder name and a remark in parentheses, so
    // it cannot be searched for in a real report. The first row shows the difference: here the
    // message names "x", while its call looks for the same sentence with "guard". A silent
    // situation starts with "nothing", sometimes followed by what happens instead. Backticks and
    // escaped quotes are part of the text and have to agree with the page.
    const char* said;
    // The page's spelling, not a channel name to look up: it has backticks around the name and
    // says "none" for silence, where `SortedCall::channel` has the bare name or the empty text. It
    // can also name more than one channel. The row for a save that is not there or is damaged
    // gives `MissingFile` and `GameData`, while its one call shows only the first of them.
    const char* channel;
    // Text for the page, not a flag. Besides "no" and "yes" the last row holds "yes, and the run
    // ends", so a test for equality with "yes" would miss that row. Code that needs the outcome
    // should read `failsRun` of the calls, which holds for each call on its own.
    const char* fails;
    // Slots a row does not fill are zeroed by aggregate initialization: a row with one call leaves
    // six whose `script`, `channel` and `says` are null, so test `script` before reading the rest.
    // Two rows, the one on nil or ended threads and the one on names that can name no file, use
    // all seven slots and have no null entry at the end. A loop must therefore also stop at the
    // array's size, or it would read past the row. An eighth call in a row does not compile until
    // the size is raised.
    SortedCall calls[7];  // the first with a null script ends them
};

// The order of the steps matters. "Glow" is created before it is set, since setting an undefined
// key is an error. figure.prop takes its module first because a new set has no "Shadow Properties"
// key of its own, and box.prop is saved before the scenes make agents from it. `ChoreAddResource`
// runs inside `ChoreAddBlock` because the block needs the resource's number. Calls in the table
// rely on these values: "Glow" starting at 0, the chore's length of 4, and the names "hero" and
// "guard". Changing one here means checking the scripts that assert it.
inline constexpr const char* kSortingGameScript = R"(
    local home = ResourceGetGameDataHome()
    Create(home .. "box.prop") PropertyCreate("box.prop", "Glow", "float") PropertySet("box.prop", "Glow", 0)
    Save("box.prop")
    Create(home .. "shade.prop") Save("shade.prop")
    Create(home .. "figure.prop") PropertyAddGlobal("figure.prop", "module_walk_animator.prop")
    PropertySet("figure.prop", "Shadow Properties", "shade.prop") Save("figure.prop")
    SceneCreate(home .. "play.scene") SceneAddAgent("play", "hero", "box.prop") Save("play.scene")
    SceneCreate(home .. "other.scene") SceneAddAgent("other", "guard", "box.prop") Save("other.scene")
    SceneCreate(home .. "twin.scene") SceneAddAgent("twin", "guard", "box.prop") Save("twin.scene")
    AnimationCreate("glow")
    AnimationAddPropertyKey("glow", "Glow", "float", 0, "0", true)
    AnimationAddPropertyKey("glow", "Glow", "float", 4, "1", true)
    AnimationFinalize("glow") Save("glow.anm")
    LanguageCreateDatabase("lines") LanguageDatabaseAdd("lines.langdb", "Hello there", nil, nil) Save("lines.langdb")
    Create(home .. "wave.chore") ChoreAddAgent("wave", "hero")
    ChoreAddBlock("wave", ChoreAddResource("wave", "hero", "glow.anm"), 0) ChoreSetLength("wave", 4) Save("wave.chore")
)";

// clang-format off
inline constexpr SortedRow kSortedRows[] = {
    // ---- States a sound game meets: said or not, the run goes on.
    {"`AgentFind` of a name no agent has", "`AgentFind: no agent is named \"x\"; nil is returned`",
     "`ScriptWarning`", "no",
     {{"assert(AgentFind('guard') == nil)", 1, "ScriptWarning", "AgentFind: no agent is named \"guard\"; nil is returned", false}}},
    {"`AgentExists` of a name no agent has", "nothing (it answers false)", "none", "no",
     {{"assert(AgentExists('guard') == false)", 0, "", "", false}}},
    {"`AgentCreate` of a name an agent of that scene has", "`\"x\" exists already; that agent is returned, not moved`",
     "`ScriptWarning`", "no",
     {{"assert(AgentCreate('hero', 'box.prop') == AgentFind('hero'))", 1, "ScriptWarning",
       "\"hero\" exists already; that agent is returned, not moved", false}}},
    {"`AgentDestroy` of a name no agent has, or of an agent that is gone", "nothing", "none", "no",
     {{"AgentDestroy('guard')", 0, "", "", false},
      {"local hero = AgentFind('hero')\nAgentDestroy(hero)\n"
       "ThreadStart(function() Sleep(0.1) assert(not AgentExists('hero')) AgentDestroy(hero) end)", 0, "", "", false}}},
    {"`AgentCreate`, `AgentDuplicate` or `AgentSetName` to a name whose agent `AgentDestroy` has queued for removal",
     "nothing: the name is free, a new agent is made (or the agent renamed)", "none", "no",
     {{"local old = AgentFind('hero')\nAgentDestroy('hero')\nlocal new = AgentCreate('hero', 'box.prop')\n"
       "assert(new ~= old)\nThreadStart(function() Sleep(0.1) assert(AgentFind('hero') == new) end)", 0, "", "", false},
      {"AgentCreate('dup', 'box.prop')\nAgentDestroy('dup')\nlocal copy = AgentDuplicate('dup', 'hero')\n"
       "ThreadStart(function() Sleep(0.1) assert(AgentFind('dup') == copy) end)", 0, "", "", false},
      {"local fig = AgentCreate('fig', 'box.prop')\nAgentDestroy('hero')\nAgentSetName('fig', 'hero')\n"
       "ThreadStart(function() Sleep(0.1) assert(AgentFind('hero') == fig) end)", 0, "", "", false},
      // Figures: the shadow of the one renamed takes the name of the one going.
      {"AgentCreate('fig', 'figure.prop')\nlocal walker = AgentCreate('walker', 'figure.prop')\nAgentDestroy('fig')\n"
       "AgentSetName(walker, 'fig')\nThreadStart(function() Sleep(0.1) assert(AgentFind('fig') == walker)\n"
       "  assert(AgentExists('fig_shadow') and not AgentExists('walker_shadow')) end)", 0, "", "", false}}},
    {"`SceneAdd` of a scene that is open",
     "`SceneAdd: the scene \"x.scene\" is open already; it is not opened again` (its entry still runs)",
     "`ScriptWarning`", "no",
     {{"SceneAdd('play', '')", 1, "ScriptWarning", "SceneAdd: the scene \"play.scene\" is open already", false}}},
    {"`PropertyAddKeyCallback` on a key that neither the set nor its parents define (most often a misspelt key)",
     "`PropertyAddKeyCallback: the key \"x\" is not defined in the property set \"y.prop\" nor its parents; the "
     "callback runs once a key of that name is made and changes`",
     "`ScriptWarning`", "no",
     {{"function OnCoin() end\nPropertyAddKeyCallback('box.prop', 'coin fond', 'OnCoin')", 2, "ScriptWarning",
       "PropertyAddKeyCallback: the key \"coin fond\" is not defined in the property set \"box.prop\" nor its "
       "parents; the callback runs once a key of that name is made and changes", false}}},
    {"`Create`, `LanguageCreateDatabase`, `SceneCreate`, `SkeletonCreate` or `AnimationCreate` of a file that exists",
     "`\"x.prop\" exists already; it is kept and false is returned` (`SceneCreate` returns nothing)",
     "`ScriptWarning`", "no",
     {{"local home = ResourceGetGameDataHome()\nassert(Create(home .. 'box.prop') == false)", 2, "ScriptWarning",
       "box.prop\" exists already; it is kept and false is returned", false},
      {"assert(LanguageCreateDatabase('lines') == false)", 1, "ScriptWarning",
       "\"lines.langdb\" exists already; it is kept and false is returned", false},
      {"SceneCreate('play')", 1, "ScriptWarning", "\"play.scene\" exists already; it is kept", false},
      {"local bones = ResourceGetGameDataHome() .. 'bones.skl'\nassert(SkeletonCreate(bones))\n"
       "assert(SkeletonCreate(bones) == false)", 3, "ScriptWarning",
       "bones.skl\" exists already; it is kept and false is returned", false},
      {"assert(AnimationCreate('glow') == false)", 1, "ScriptWarning",
       "glow.anm\" exists already; it is kept and false is returned", false}}},
    {"`Unload` of a resource in use (an animation or chore playing, a sound, a mesh an agent shows)",
     "nothing: it is unloaded as its last user lets go of it, unless a script or the game uses it again "
     "before that (`Load`, a change such as `ChoreSetLength`, its name given to a property), which keeps it "
     "with the change (a play, walk, dialog or movie the script waited for holds nothing once the script goes on; "
     "a play stopped with `ControllerStop` still holds its chore while the script keeps its controller, since "
     "`ControllerPlay` may start it again, and lets go at `ControllerKill` or once the script drops the controller)",
     "none", "no",
     {{"local c = PlayAnimation('hero', 'glow')\nUnload('glow.anm')\nassert(ControllerIsPlaying(c))", 0, "", "", false},
      {"local c = ChorePlay('wave')\nControllerStop(c)\nUnload('wave.chore')\nControllerPlay(c)\n"
       "assert(ControllerIsPlaying(c))", 0, "", "", false}}},
    {"`Unload` of a resource that is not loaded, or names no file (a set the game keeps in memory: "
     "`GameLogicGet()`, an agent's `AgentGetProperties`, `SaveLoadGetRuntimeProperties`)",
     "nothing (such a set stays loaded with its keys, through `ResourcePurge` and `UnloadAll` too; a save keeps "
     "it, `NewGame` and `SaveLoadClearRuntimeProperties` empty it)",
     "none", "no",
     {{"Unload('nothing.anm')", 0, "", "", false},
      {"local g = GameLogicGet()\nPropertyCreate(g, 'k', 'int')\nPropertySet(g, 'k', 3)\n"
       "Unload('runtime_game_logic.prop')\nResourcePurge('runtime_game_logic.prop')\nUnloadAll()\n"
       "assert(PropertyGet(GameLogicGet(), 'k') == 3)", 0, "", "", false},
      {"local s = SaveLoadGetRuntimeProperties('st.prop')\nPropertyCreate(s, 'k', 'int')\nPropertySet(s, 'k', 4)\n"
       "Unload(s)\nUnload(AgentGetProperties('hero'))\n"
       "assert(PropertyGet(SaveLoadGetRuntimeProperties('st.prop'), 'k') == 4)", 0, "", "", false}}},
    {"a figure's shadow whose name (`x_shadow`) an agent a script made has",
     "`Agent \"x_shadow\" exists already; it is not made the shadow of \"x\"` (that agent stays as it is)",
     "`ScriptWarning`", "no",
     {{"AgentCreate('fig_shadow', 'box.prop')\nlocal fig = AgentCreate('fig', 'figure.prop')\n"
       "assert(AgentExists('fig_shadow'))", 2, "ScriptWarning",
       "Agent \"fig_shadow\" exists already; it is not made the shadow of \"fig\"", false}}},
    {"a referenced scene whose agent's name another referenced scene gave first",
     "`Agent \"x\" of scene \"y.scene\" exists already; the one made first is kept`", "`ScriptWarning`", "no",
     {{"SceneAdd('hall', '')", 1, "ScriptWarning", "Agent \"guard\" of scene \"twin.scene\" exists already; the one made first is kept", false}}},
    {"`ScreenShot(\"\")` or `ScreenShot(nil)` while a shot is asked for", "nothing: the shot is cancelled", "none", "no",
     {{"ScreenShot('shot.bmp')\nScreenShot('')", 0, "", "", false},
      {"ScreenShot('shot.bmp')\nScreenShot(nil)", 0, "", "", false}}},
    {"a controller function given a controller that is gone (`ControllerKill` in another thread) or nil",
     "nothing: the function does nothing (`ControllerWait` returns at once)", "none", "no",
     {{"local c = PlayAnimation('hero', 'glow')\nThreadStart(function() ControllerKill(c) end)\n"
       "ThreadStart(function() Sleep(0.1) ControllerStop(c) ControllerWait(c) ControllerPlay(c)\n"
       "  assert(not ControllerIsPlaying(c)) assert(ControllerGetLength(c) == nil) end)", 0, "", "", false},
      {"ThreadStart(function() ControllerWait(nil) ControllerStop(nil) end)", 0, "", "", false}}},
    {"a key that takes one kind of resource (`\"D3D Mesh\"`, `\"Shadow Properties\"`) given a name without its "
     "extension, or with one no resource has (`\"lens\"`, `\"lens.old\"`)",
     "nothing: the name takes the key kind's extension, as a function's argument does (`\"lens.d3dmesh\"`); a key "
     "that takes an animation or a chore (`\"Walk Animation - Forward\"`) has two and is said (below)",
     "none", "no",
     {{"PropertySet('figure.prop', 'Shadow Properties', 'box')\n"
       "assert(ResourceGetName(PropertyGet('figure.prop', 'Shadow Properties')) == 'box.prop')", 0, "", "", false},
      {"PropertyCreate('box.prop', 'Cycle', 'class Handle<class Animation>')\nAgentSetProperty('hero', 'Cycle', 'glow.old')\n"
       "assert(ResourceGetName(AgentGetProperty('hero', 'Cycle')) == 'glow.anm')", 0, "", "", false}}},
    {"`SetTimeScale` below 0 (`SetTimeScale(-1)`), or of 10 or more, infinities too",
     "nothing: below 0 pauses the game as 0 does, 10 or more plays it ten times as fast", "none", "no",
     {{"SetTimeScale(-1)\nSetTimeScale(-1/0)\nSetTimeScale(10)\nSetTimeScale(1/0)\nSetTimeScale(1)", 0, "", "",
       false}}},
    {"a resource's name given to a function with another extension than the function's (`ChorePlay(\"wave.anm\")`, "
     "`SceneOpen(\"watch.dlg\")`)",
     "nothing: the name takes the function's extension (`ChorePlay(\"wave.anm\")` plays `wave.chore`); a file of that "
     "name that is not there is said with the name given (see below)",
     "none", "no",
     {{"local c = ChorePlay('wave.anm')\nassert(c and ControllerIsPlaying(c))\n"
       "assert(ChoreGetLength('wave.prop') == ChoreGetLength('wave'))", 0, "", "", false}}},
    {"nil given to a key, by `PropertySet`, `AgentSetProperty` or `set.key = value` (most often an undefined global)",
     "`PropertySet: the key \"Glow\" of the property set \"box.prop\" is given nil; nothing is set, and the key keeps "
     "its value`",
     "`ScriptWarning`", "no",
     {{"PropertySet('box.prop', 'Glow', 2)\nPropertySet('box.prop', 'Glow', nil)\nassert(PropertyGet('box.prop', 'Glow') == 2)",
       2, "ScriptWarning",
       "PropertySet: the key \"Glow\" of the property set \"box.prop\" is given nil; nothing is set, and the key keeps "
       "its value", false},
      {"local before = AgentGetProperty('hero', 'Glow')\nAgentSetProperty('hero', 'Glow', undefined)\n"
       "assert(AgentGetProperty('hero', 'Glow') == before)", 2, "ScriptWarning",
       "AgentSetProperty: the key \"Glow\" of the \"hero:play.scene\" runtime properties is given nil", false},
      {"local before = PropertyGet('box.prop', 'Glow')\nLoad('box.prop').Glow = nil\n"
       "assert(PropertyGet('box.prop', 'Glow') == before)", 2, "ScriptWarning",
       "the key \"Glow\" of the property set \"box.prop\" is given nil", false}}},
    {"a boolean key given a text of a boolean's text form, as a property file holds it: `\"true\"`, `\"True\"`, "
     "`\"TRUE\"`, `\"t\"`, `\"T\"`, `\"1\"` and `\"false\"`, `\"False\"`, `\"FALSE\"`, `\"f\"`, `\"F\"`, `\"0\"`",
     "nothing: the text is read as that form reads it", "none", "no",
     {{"PropertyCreate('box.prop', 'Lit', 'bool')\n"
       "for _, t in ipairs({'true', 'True', 'TRUE', 't', 'T', '1'}) do\n"
       "  PropertySet('box.prop', 'Lit', false) PropertySet('box.prop', 'Lit', t) assert(PropertyGet('box.prop', 'Lit'), t)\n"
       "end\n"
       "for _, t in ipairs({'false', 'False', 'FALSE', 'f', 'F', '0'}) do\n"
       "  Load('box.prop').Lit = true AgentSetProperty('hero', 'Lit', true) Load('box.prop').Lit = t\n"
       "  AgentSetProperty('hero', 'Lit', t) assert(not PropertyGet('box.prop', 'Lit') and not AgentGetProperty('hero', 'Lit'), t)\n"
       "end", 0, "", "", false}}},
    {"a boolean key given a text that is none of its text forms (`\"\"`, `\"no\"`, `\"yes\"`)",
     "`PropertySet: the value for the key \"Lit\" of the property set \"box.prop\" is \"yes\", none of a boolean's text "
     "forms (\"true\", \"1\", \"T\"..., \"false\", \"0\", \"F\"...); it is read as false` (false is set, as a property "
     "file's text is read)",
     "`ScriptWarning`", "no",
     {{"PropertyCreate('box.prop', 'Lit', 'bool')\nPropertySet('box.prop', 'Lit', true)\nPropertySet('box.prop', 'Lit', 'yes')\n"
       "assert(PropertyGet('box.prop', 'Lit') == false)", 3, "ScriptWarning",
       "PropertySet: the value for the key \"Lit\" of the property set \"box.prop\" is \"yes\", none of a boolean's text "
       "forms (\"true\", \"1\", \"T\"..., \"false\", \"0\", \"F\"...); it is read as false", false},
      {"PropertyCreate('box.prop', 'Lit', 'bool')\nAgentSetProperty('hero', 'Lit', true)\nAgentSetProperty('hero', 'Lit', '')\n"
       "assert(AgentGetProperty('hero', 'Lit') == false)", 3, "ScriptWarning",
       "AgentSetProperty: the value for the key \"Lit\" of the \"hero:play.scene\" runtime properties is \"\", none of a "
       "boolean's text forms", false},
      {"PropertyCreate('box.prop', 'Lit', 'bool')\nLoad('box.prop').Lit = true\nLoad('box.prop').Lit = 'no'\n"
       "assert(PropertyGet('box.prop', 'Lit') == false)", 3, "ScriptWarning",
       "the value for the key \"Lit\" of the property set \"box.prop\" is \"no\", none of a boolean's text forms", false}}},
    {"a number with a fraction, or past an int's range, given to an `\"int\"` key (`2.75`, `3e9`)",
     "`PropertySet: the value for the key \"Count\" of the property set \"box.prop\" is 2.75, a number with a fraction; "
     "the int key holds 2`, `... is 3000000000, past an int's range (-2147483648 to 2147483647); the int key holds "
     "2147483647` (the key holds that value)",
     "`ScriptWarning`", "no",
     {{"PropertyCreate('box.prop', 'Count', 'int')\nPropertySet('box.prop', 'Count', 2.75)\n"
       "assert(PropertyGet('box.prop', 'Count') == 2)", 2, "ScriptWarning",
       "PropertySet: the value for the key \"Count\" of the property set \"box.prop\" is 2.75, a number with a fraction; "
       "the int key holds 2", false},
      {"PropertyCreate('box.prop', 'Count', 'int')\nLoad('box.prop').Count = 3e9\n"
       "assert(PropertyGet('box.prop', 'Count') == 2^31)", 2, "ScriptWarning",
       "the value for the key \"Count\" of the property set \"box.prop\" is 3000000000, past an int's range "
       "(-2147483648 to 2147483647); the int key holds 2147483647", false}}},
    {"nil (a thread variable not set yet, most often a misspelt global), or a thread that has ended, given to "
     "`ThreadSleep`, `ThreadWake` or `ThreadKill`",
     "`ThreadWake: argument 1 is nil, which names no thread; nothing is woken`, `ThreadKill: the script thread "
     "\"ThreadStart at x.lua:3\" has ended; nothing is killed` (the call does nothing; to `ThreadSleep` and `ThreadWake`, "
     "a thread `ThreadKill` is ending is said as `... is being killed (ThreadKill); ...`)",
     "`ScriptWarning`", "no",
     {{"local t = ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield() done = true end)\n"
       "ThreadWake(undefined)\n"
       "ThreadStart(function() Sleep(0.1) assert(ThreadIsSleeping(t) and not done) ThreadKill(t) end)", 2,
       "ScriptWarning", "ThreadWake: argument 1 is nil, which names no thread; nothing is woken", false},
      {"ThreadSleep(undefined)", 1, "ScriptWarning",
       "ThreadSleep: argument 1 is nil, which names no thread; nothing is put to sleep", false},
      {"local t = ThreadStart(function() while true do Yield() end end)\n"
       "ThreadKill(undefined)\n"
       "ThreadStart(function() Sleep(0.1) assert(ThreadIsRunning(t)) ThreadKill(t) end)", 2,
       "ScriptWarning", "ThreadKill: argument 1 is nil, which names no thread; nothing is killed", false},
      {"local t = ThreadStart(function() end)\nThreadStart(function() Sleep(0.1) ThreadWake(t) end)", 2, "ScriptWarning",
       "ThreadWake: the script thread \"ThreadStart at calls.lua:1\" has ended; nothing is woken", false},
      {"local t = ThreadStart(function() end)\nThreadStart(function() Sleep(0.1) ThreadSleep(t) end)", 2, "ScriptWarning",
       "ThreadSleep: the script thread \"ThreadStart at calls.lua:1\" has ended; nothing is put to sleep", false},
      {"local t = ThreadStart(function() end)\nThreadStart(function() Sleep(0.1) ThreadKill(t)\n"
       "  assert(not ThreadIsRunning(t)) end)", 2, "ScriptWarning",
       "ThreadKill: the script thread \"ThreadStart at calls.lua:1\" has ended; nothing is killed", false},
      {"local t = ThreadStart(function() while true do Yield() end end)\nThreadKill(t)\nThreadWake(t)", 3,
       "ScriptWarning", "ThreadWake: the script thread \"ThreadStart at calls.lua:1\" is being killed (ThreadKill); "
       "nothing is woken", false}}},
    {"`FileCopy` of a file no folder of the game holds (a save never written: `FileCopy(\"slot1.save\", \"slot1.bak\")`)",
     "`FileCopy: \"slot1.save\" was not found in the game's folders; nothing is copied` (`FileDelete` of a file that is "
     "not there says nothing: nothing is left to delete)",
     "`MissingFile`", "no",
     {{"FileCopy('slot1.save', 'slot1.bak')\nassert(not FileExists('slot1.bak'))\nFileDelete('slot1.bak')", 1,
       "MissingFile", "FileCopy: \"slot1.save\" was not found in the game's folders; nothing is copied", false}}},
    {"the empty text where a function takes a resource it may go without (`LanguageDatabaseAdd(db, text, \"\", \"\")`: "
     "a line with no animation and no voice, as nil gives)",
     "nothing", "none", "no",
     {{"LanguageDatabaseAdd('lines.langdb', 'Quiet', '', '')", 0, "", "", false}}},

    // ---- Mistakes: said with the place, and the run fails.
    {"a wrong number of arguments, or of results", "`F: wrong number of arguments`", "`ScriptError`", "yes",
     {{"AgentFind()", 1, "ScriptError", "AgentFind: wrong number of arguments", true}}},
    {"an argument of the wrong kind (a table that is no agent, resource or object; a resource's table of another kind than the function or key takes; a boolean for a vector; a value that is no thread for `ThreadSleep`, `ThreadWake` or `ThreadKill`...)",
     "the function, the argument, what was given and what is taken (`AgentSetPos: argument 2 is a boolean; a vector is taken`, `AgentGetName: argument 1 is a table that is not an object; ...`)", "`ScriptError`", "yes",
     {{"AgentGetName({})", 1, "ScriptError", "AgentGetName: argument 1 is a table that is not an object", true},
      {"AgentSetPos('hero', true)", 1, "ScriptError", "AgentSetPos: argument 2 is a boolean; a vector is taken", true},
      {"ThreadStart(function() AgentGetName(Load('box.prop')) end)", 1, "ScriptError", "not an agent", true},
      {"ThreadWake(Load('box.prop'))", 1, "ScriptError", "ThreadWake: the object is not a thread", true},
      {"ThreadKill(7)", 1, "ScriptError",
       "ThreadKill: argument 1 is a number; a thread (the table ThreadStart or GetCurrentThread gives) is taken", true}}},
    {"a key that takes a resource given a name or table of another kind (`\"Walk Animation - Forward\"`, which takes an "
     "animation or a chore, given `\"hall.scene\"`; `\"D3D Mesh\"` given an animation's table...)",
     "`PropertySet: the key \"Walk Animation - Forward\": \"hall.scene\" is a resource of the class \"class Scene\", not "
     "an animation (\".anm\") or a chore (\".chore\"); nothing is bound to it` (the key keeps its value)",
     "`ScriptError`", "yes",
     {{"PropertySet('figure.prop', 'Walk Animation - Forward', 'hall.scene')\n"
       "assert(PropertyGet('figure.prop', 'Walk Animation - Forward') == nil)", 1, "ScriptError",
       "PropertySet: the key \"Walk Animation - Forward\": \"hall.scene\" is a resource of the class \"class Scene\", "
       "not an animation (\".anm\") or a chore (\".chore\"); nothing is bound to it", true},
      {"PropertySet('figure.prop', 'Walk Animation - Forward', 'keeper.d3dmesh')", 1, "ScriptError",
       "\"keeper.d3dmesh\" is a resource of the class \"class D3DMesh\", not an animation", true},
      {"Load('figure.prop')['Walk Animation - Forward'] = Load('box.prop')", 1, "ScriptError",
       "the key \"Walk Animation - Forward\": \"box.prop\" is a resource of the class \"class PropertySet\", not an "
       "animation", true},
      {"PropertySet('figure.prop', 'Walk Animation - Forward', 'walk')", 1, "ScriptError",
       "\"walk\" is not the name of an animation (\".anm\") or a chore (\".chore\") (it has no extension, which says "
       "which of them it is)", true}}},
    {"a number, vector, colour or text no game can mean: a table, boolean, function or nil where a number is taken, "
     "or a text that reads as no number (`SetTimeScale(undefined)`, `ControllerSetLength(c, {})`), or NaN as the time "
     "scale (`SetTimeScale(0/0)`: `SetTimeScale: argument 1 is NaN, no number; 0 is taken`); a text that reads as "
     "no vector (`AgentSetPos(\"keeper\", \"door\")`); a table with none of a vector's `x`, `y`, `z` (`{X = -1, Z = 1}`) "
     "or a colour's `r`, `g`, `b`, `a`, or with a field that is no number; a table, boolean or function where a text is "
     "taken",
     "the function, the argument, what was given and what is taken (`SetTimeScale: argument 1 is nil; a number is taken`, "
     "`AgentSetPos: argument 2 is \"door\", a text that reads as no vector; a vector is taken`); the call goes on with 0 "
     "for the number or field, the origin for the text, the empty text where a text is taken (a text that reads as a "
     "number or a vector, `\"2.5\"` or `\"1,2,3\"`, is taken as one; a number is a text; nil is the empty text where a text is "
     "taken, not where a name must name something: see the next row; every value is a boolean)", "`ScriptError`", "yes",
     {{"SetTimeScale(undefined)", 1, "ScriptError", "SetTimeScale: argument 1 is nil; a number is taken", true},
      {"SetTimeScale(0/0)\nSetTimeScale(1)", 1, "ScriptError", "SetTimeScale: argument 1 is NaN, no number; 0 is taken",
       true},
      {"local c = ChorePlay('wave')\nControllerSetLength(c, {})", 2, "ScriptError",
       "ControllerSetLength: argument 2 is a table; a number is taken", true},
      {"AgentSetPos('hero', 'door')", 1, "ScriptError",
       "AgentSetPos: argument 2 is \"door\", a text that reads as no vector; a vector is taken", true},
      {"AgentSetPos('hero', {X = -1, Z = 1})", 1, "ScriptError",
       "AgentSetPos: argument 2 is a table with none of x, y or z; a vector is taken", true},
      {"assert(ChoreExistsResource('wave', {}) == false)", 1, "ScriptError",
       "ChoreExistsResource: argument 2 is a table; a text is taken", true}}},
    {"a value given to a key, by `PropertySet`, `AgentSetProperty` or `set.key = value`, that the key's type does not "
     "take: read as an argument of the type's kind is (a boolean for a text key, a number for an animation key, "
     "`\"far\"`, `\"1,5\"` or `\"7 m\"` for a number key, a number for a boolean key)",
     "the function, the set, the key, what was given and what is taken (`PropertySet: the value for the key \"Glow\" of "
     "the property set \"box.prop\" is \"1,5\", a text that reads as no number; a number is taken; the key keeps its "
     "value`); the key keeps its value (a text that reads as a number is taken by a number key, a number by a text key)",
     "`ScriptError`", "yes",
     {{"PropertySet('box.prop', 'Glow', '1,5')\nassert(PropertyGet('box.prop', 'Glow') == 0)", 1, "ScriptError",
       "PropertySet: the value for the key \"Glow\" of the property set \"box.prop\" is \"1,5\", a text that reads as no "
       "number; a number is taken; the key keeps its value", true},
      {"Load('box.prop').Glow = '7 m'\nassert(PropertyGet('box.prop', 'Glow') == 0)", 1, "ScriptError",
       "the value for the key \"Glow\" of the property set \"box.prop\" is \"7 m\", a text that reads as no number", true},
      {"AgentSetProperty('hero', 'Glow', true)\nassert(AgentGetProperty('hero', 'Glow') == 0)", 1, "ScriptError",
       "AgentSetProperty: the value for the key \"Glow\" of the \"hero:play.scene\" runtime properties is a boolean; a "
       "number is taken; the key keeps its value", true},
      {"AgentCreate('fig', 'figure.prop')\nAgentSetProperty('fig', 'Walk Animation - Forward', 7)", 2, "ScriptError",
       "is a number; an animation or a chore (its name or table) is taken; the key keeps its value", true},
      {"PropertyCreate('box.prop', 'Lit', 'bool')\nPropertySet('box.prop', 'Lit', true)\nPropertySet('box.prop', 'Lit', 0)\n"
       "assert(PropertyGet('box.prop', 'Lit') == true)", 3, "ScriptError",
       "PropertySet: the value for the key \"Lit\" of the property set \"box.prop\" is a number; a boolean is taken; the "
       "key keeps its value", true}}},
    {"a text given for a vector that is not three numbers parted by commas: a short one, a long one, one parted by "
     "blanks (`AgentSetPos(a, \"1 0 1\")`, `\"1,2\"`, `\"1,2,3,4\"`)",
     "`AgentSetPos: argument 2 is \"1 0 1\", a text that reads as no vector; a vector is taken (three numbers: "
     "\"1,2,3\")` (the call goes on with the origin; a key keeps its value)", "`ScriptError`", "yes",
     {{"AgentSetPos('hero', '1 0 1')\nlocal p = AgentGetPos('hero')\nassert(p.x == 0 and p.y == 0 and p.z == 0)", 1,
       "ScriptError", "AgentSetPos: argument 2 is \"1 0 1\", a text that reads as no vector; a vector is taken (three "
       "numbers: \"1,2,3\")", true},
      {"AgentSetPos('hero', '1,2')", 1, "ScriptError", "AgentSetPos: argument 2 is \"1,2\", a text that reads as no vector",
       true},
      {"AgentSetPos('hero', '1,2,3,4')", 1, "ScriptError",
       "AgentSetPos: argument 2 is \"1,2,3,4\", a text that reads as no vector", true}}},
    {"a table of a resource given for an agent, in a script thread or not (the boot script runs in none): "
     "`AgentGetName(Load(\"box.prop\"))`",
     "`AgentGetName: argument 1 is the resource \"box.prop\", not an agent` (as for an agent of no name: nil is returned)",
     "`ScriptError`", "yes",
     {{"assert(AgentGetName(Load('box.prop')) == nil)", 1, "ScriptError",
       "AgentGetName: argument 1 is the resource \"box.prop\", not an agent", true}}},
    {"`PathAgentSetSpeedScale` of 0 or below (a walk at it never arrives, and a script waiting on it would wait for "
     "ever; `PathAgentStop` stops a walk)",
     "`PathAgentSetSpeedScale: the speed scale -1 is not above 0: a walk at it never arrives; nothing is changed`",
     "`ScriptError`", "yes",
     {{"PathAgentSetSpeedScale('hero', -1)", 1, "ScriptError",
       "PathAgentSetSpeedScale: the speed scale -1 is not above 0: a walk at it never arrives; nothing is changed", true},
      {"PathAgentSetSpeedScale('hero', 0)", 1, "ScriptError", "PathAgentSetSpeedScale: the speed scale 0 is not above 0",
       true}}},
    {"`AgentAttachToNode` of a joint or node the agent attached to does not have (`\"hnad\"`)",
     "`AgentAttachToNode: the agent \"x\" has no joint or node named \"hnad\"; nothing is attached`", "`ScriptError`", "yes",
     {{"AgentCreate('fig', 'figure.prop')\nAgentAttachToNode('fig', 'hero', 'hnad')\n"
       "assert(AgentGetParent('fig') == nil)", 2, "ScriptError",
       "AgentAttachToNode: the agent \"hero\" has no joint or node named \"hnad\"; nothing is attached", true}}},
    {"a container function (`ContainerGetNumElements`...) given a table of something that holds no container: a resource "
     "that is no container, an agent",
     "`ContainerGetNumElements: argument 1 is the resource \"box.prop\"; a container (a container key's value, or a "
     "container resource) is taken` (0 is returned; nothing is changed)", "`ScriptError`", "yes",
     {{"assert(ContainerGetNumElements(Load('box.prop')) == 0)", 1, "ScriptError",
       "ContainerGetNumElements: argument 1 is the resource \"box.prop\"; a container (a container key's value, or a "
       "container resource) is taken", true}}},
    {"nil (an undefined global), or the argument left out, where a name must name something: an agent, a resource, a "
     "scene, a key, a type or a callback's function (`AgentGetName(undefined)`, `PropertyGet(set, undefined)`, "
     "`ChorePlay(undefined)`, `SceneHide(undefined, true)`, `ChoreAddAgent(chore)`)",
     "the function, the argument and what is taken (`PropertyGet: argument 2 is nil; a name is taken`, `AgentGetName: "
     "argument 1 is nil; an agent (its name or table) is taken`, `ChoreAddAgent: argument 2 is missing; a name is "
     "taken`); nothing is added, made or named from it; the call goes on as for a name that names nothing (an "
     "optional text given as nil is the empty text: `AgentGetWorldPos(a, nil)` gives the agent's own position, as with "
     "the joint left out; `AgentFind`, `AgentDestroy`, `SceneFind` and `ChoreExistsResource` take nil as a name of "
     "nothing, in silence; `CameraSetNavChore(cam, nil)` clears the camera's chore)", "`ScriptError`", "yes",
     {{"assert(AgentGetName(undefined) == nil)", 1, "ScriptError",
       "AgentGetName: argument 1 is nil; an agent (its name or table) is taken", true},
      {"assert(PropertyGet('box.prop', undefined) == nil)", 1, "ScriptError", "PropertyGet: argument 2 is nil; a name is taken",
       true},
      {"assert(ChorePlay(undefined) == nil)", 1, "ScriptError",
       "ChorePlay: argument 1 is nil; a \".chore\" resource (its name or table) is taken", true},
      {"SceneHide(undefined, true)", 1, "ScriptError",
       "SceneHide: argument 1 is nil; a scene (its name or table) is taken", true},
      {"assert(ChoreAddAgent('wave') == false)", 1, "ScriptError", "ChoreAddAgent: argument 2 is missing; a name is taken",
       true},
      {"assert(ChoreAddResource('wave', 'hero') == -1)", 1, "ScriptError",
       "ChoreAddResource: argument 3 is missing; a name is taken", true}}},
    {"an agent named where one must be and no agent has the name (every function but `AgentFind`, "
     "`AgentExists`, `AgentDestroy`)",
     "`no agent is named \"x\"`", "`ScriptError`", "yes",
     {{"AgentGetName('guard')", 1, "ScriptError", "no agent is named \"guard\"", true}}},
    {"a file name that can name no file (a NUL or control byte, no name before the extension, too long, a folder out of the game; `Create` of a path in no folder of the game, or of an extension no resource has), to a function or to a key that takes a resource (`PropertySet(set, \"D3D Mesh\", \"a\\1.d3dmesh\")`)",
     "`F: \"x\" holds a NUL byte`, `Create: \"x\" is in no folder of the game; ...` and the like", "`ScriptError`", "yes",
     {{"SceneOpen('a\\0b')", 1, "ScriptError", "holds a NUL byte", true},
      {"assert(Create('/nowhere/x.prop') == false)", 1, "ScriptError", "is in no folder of the game", true},
      {"assert(ChorePlay('wa\\1ve') == nil)", 1, "ScriptError", "ChorePlay: argument 1: \"wa\x01" "ve\" holds a control byte", true},
      {"assert(Load('box.prop\\0') == nil)\nassert(PropertyGet('box\\31.prop', 'Glow') == nil)", 2, "ScriptError",
       "PropertyGet: argument 1: \"box\x1f.prop\" holds a control byte", true},
      {"assert(Save('../../box.prop') == false)", 1, "ScriptError",
       "Save: argument 1: \"../../box.prop\" climbs out of the game's folders", true},
      {"assert(Save('box.prop\\0.x') == false)", 1, "ScriptError", "Save: argument 1: \"box.prop",
       true},
      {"PropertySet('figure.prop', 'Shadow Properties', 'sha\\1de.prop')\n"
       "assert(PropertyGet('figure.prop', 'Shadow Properties') == nil)", 1, "ScriptError",
       "PropertySet: the key \"Shadow Properties\": \"sha\x01" "de.prop\" holds a control byte; nothing is bound to it",
       true}}},
    {"`LanguageSetDatabase` of the empty name, or of a name with a folder (`\"link/english.langdb\"`: the language "
     "would be \"link/english\", its voices looked for in `Localized/link/english/`)",
     "`LanguageSetDatabase: \"link/english.langdb\" names a folder; a language database is named by its file name alone "
     "(\"english.langdb\"); the language is not changed`, `LanguageSetDatabase: \"\" is empty; ...; the language is not "
     "changed`", "`ScriptError`", "yes",
     {{"local before = LanguageGetCurLanguage()\nLanguageSetDatabase('link/lines.langdb')\n"
       "assert(LanguageGetCurLanguage() == before)", 2, "ScriptError",
       "LanguageSetDatabase: \"link/lines.langdb\" names a folder; a language database is named by its file name alone "
       "(\"lines.langdb\"); the language is not changed", true},
      {"LanguageSetDatabase('lines')\nLanguageSetDatabase('')\nassert(LanguageGetCurLanguage() == 'lines')", 2,
       "ScriptError",
       "LanguageSetDatabase: \"\" is empty; a language database is named by its file name (\"english.langdb\"); the "
       "language is not changed", true}}},
    {"a number that is no finite number where a finite one is taken: a play's or chore's length, a time, a fade, an "
     "amount, a `Sleep`, a walk's speed scale, a walk-box radius, an id or priority, a number of a "
     "position or colour "
     "(`ControllerSetLength(c, 0/0)`, `ChoreSetLength(c, 1/0)`, `AgentSetPos(a, {x = 0/0, y = 0, z = 0})`; a play's "
     "length below 0 too: `ControllerSetLength(c, -1)`)",
     "`ControllerSetLength: the length NaN is no finite number of 0 or more; nothing is changed`, `AgentSetPos: argument "
     "2 holds NaN, no finite number; a vector is taken` (the play goes on as it was, the agent stays where it was, a walk "
     "does not start; `Sleep` goes on at once; `ChoreSetLength` answers false)", "`ScriptError`", "yes",
     {{"local c = ChorePlay('wave')\nControllerSetLength(c, 0/0)", 2, "ScriptError",
       "ControllerSetLength: the length", true},
      {"assert(ChoreSetLength('wave', 0/0) == false)\nassert(ChoreGetLength('wave') == 4)", 1, "ScriptError",
       "ChoreSetLength: the length NaN is no finite number; nothing is changed", true},
      {"WalkBoxesPosOnWalkBoxes({x = 0, y = 0, z = 0}, 1/0)", 1, "ScriptError",
       "WalkBoxesPosOnWalkBoxes: the radius inf is no finite number", true},
      {"local c = ChorePlay('wave')\nControllerSetLength(c, -1)\nassert(ControllerGetLength(c) == 4)", 2, "ScriptError",
       "ControllerSetLength: the length -1 is no finite number of 0 or more; nothing is changed", true},
      {"AgentSetPos('hero', {x = 1, y = 2, z = 3})\nAgentSetPos('hero', {x = 0/0, y = 0, z = 0})\n"
       "local p = AgentGetPos('hero')\nassert(p.x == 1 and p.y == 2 and p.z == 3)", 2, "ScriptError",
       "AgentSetPos: argument 2 holds NaN, no finite number; a vector is taken", true}}},
    {"`PropertySet`, `AgentSetProperty` or `set.key = value` of a key the set and its parents do not define",
     "`the key \"Volume Typo\" is not defined in the property set \"x.prop\" nor its parents; nothing is set`",
     "`ScriptError`", "yes",
     {{"PropertySet('box.prop', 'Volume Typo', 1)", 1, "ScriptError",
       "the key \"Volume Typo\" is not defined in the property set \"box.prop\" nor its parents; nothing is set", true},
      {"Load('box.prop')['Volume Typo'] = 1", 1, "ScriptError", "\"Volume Typo\" is not defined", true}}},
    {"`PropertyCreate` or `AnimationAddPropertyKey` of a type name that names no type; `PropertyCreate` of a number "
     "type scripts do not count in (`\"long\"`, `\"double\"`, `\"short\"`, `\"char\"`, the unsigned ones); "
     "`AnimationAddPropertyKey` of a type that takes no keys (`\"class PropertySet\"`)",
     "`PropertyCreate: no type is named \"x\"`, `PropertyCreate: \"long\" is a number type scripts do not count in: "
     "...; the number types are \"int\" and \"float\" ...; no key is made`, `AnimationAddPropertyKey: \"class "
     "PropertySet\" is a type that takes no keys; nothing is added` (`AnimationAddPropertyKey` answers false)",
     "`ScriptError`", "yes",
     {{"PropertyCreate('box.prop', 'Size', 'flaot')", 1, "ScriptError", "PropertyCreate: no type is named \"flaot\"", true},
      {"PropertyCreate('box.prop', 'Size', 'long')\nassert(not PropertyExists('box.prop', 'Size'))", 1, "ScriptError",
       "PropertyCreate: \"long\" is a number type scripts do not count in: no script number sets a key of it, and it "
       "reads back as no number; the number types are \"int\" and \"float\"", true},
      {"AnimationCreate('fade')\nassert(AnimationAddPropertyKey('fade', 'Glow', 'flaot', 0, '1') == false)", 2,
       "ScriptError", "AnimationAddPropertyKey: no type is named \"flaot\"", true},
      {"AnimationCreate('fade')\nassert(AnimationAddPropertyKey('fade', 'Set', 'class PropertySet', 0, '') == false)", 2,
       "ScriptError", "AnimationAddPropertyKey: \"class PropertySet\" is a type that takes no keys; nothing is added",
       true}}},
    {"`PropertyAddKeyCallback` or `PropertyAddMultiKeyCallback` of a name that holds no function as it is called "
     "(the callback takes the function the name holds then: define the function first)",
     "`PropertyAddKeyCallback: no function is named \"x\"; ...` (the callback is added and calls nothing)",
     "`ScriptError`", "yes",
     {{"PropertyAddKeyCallback('box.prop', 'Glow', 'OnGlow')\nfunction OnGlow() end", 1, "ScriptError",
       "PropertyAddKeyCallback: no function is named \"OnGlow\"; the callback calls the function the name holds when "
       "it is added, so define the function first", true},
      {"PropertyAddMultiKeyCallback('box.prop', nil, 'Glow')", 1, "ScriptError",
       "PropertyAddMultiKeyCallback: no function is named \"Glow\"", true}}},
    {"a function that sets a callback (`SubtitleSetCreateCallback`, `DialogUISetNewChoiceCallback`, "
     "`ResourceSetLoadingCall`, `InputMapperAddEvent`, `PropertyAddKeyCallback`...) given neither a function nor its name: a number, a table, "
     "a boolean, a `local` function",
     "the function, the argument and what is taken (`SubtitleSetCreateCallback: argument 1 is a number; a function's "
     "name (a text) is taken`); the callback stays as it was",
     "`ScriptError`", "yes",
     {{"SubtitleSetCreateCallback(7)", 1, "ScriptError",
       "SubtitleSetCreateCallback: argument 1 is a number; a function's name (a text) is taken", true},
      {"local function Choices() end\nDialogUISetNewChoiceCallback(Choices)", 2, "ScriptError",
       "DialogUISetNewChoiceCallback: argument 1 is a function; a global function, or the name of one (no global "
       "holds this function), is taken", true},
      {"ResourceSetLoadingCall({})", 1, "ScriptError",
       "ResourceSetLoadingCall: argument 1 is a table; a function's name (a text) is taken", true},
      {"PropertyAddKeyCallback('box.prop', 'Glow', 7)", 1, "ScriptError",
       "PropertyAddKeyCallback: argument 3 is a number; a function's name (a text) is taken", true}}},
    {"a callback whose name holds no function when it is due: a subtitle's, a sequence's, a dialog's (its new "
     "choices then never show), a rollover's, an input mapping's, a trigger's, physics done moving, the loading "
     "call, a scene's entry function (`SceneOpen(\"room\")` runs `room()`)",
     "the call that named it and the name (`PhysicsSetDoneMovingCallback: no function is named \"x\" as the physics "
     "done moving callback is due; it calls nothing (...)`), once; a name a trigger's key or a file holds is said "
     "with the key or file",
     "`ScriptError`", "yes",
     {{"PhysicsSetDoneMovingCallback('NoSuchDone')\n"
       "PhysicsMoveAgentToByTime('hero', {x=1,y=0,z=0}, 0.1, false, false)", 1, "ScriptError",
       "PhysicsSetDoneMovingCallback: no function is named \"NoSuchDone\" as the physics done moving callback is "
       "due; it calls nothing", true},
      {"SceneOpen('play', 'NoSuchEntry')", 1, "ScriptError",
       "SceneOpen: no function is named \"NoSuchEntry\" as the scene's entry function is due", true},
      {"SceneOpen('play')", 1, "ScriptError",
       "SceneOpen: no function is named \"play\" as the scene's entry function is due", true},
      {"Create(ResourceGetGameDataHome() .. 'keys.imap')\nInputMapperAddEvent('keys.imap', 67, 0, 'NoSuchKeyFn')\n"
       "InputMapperActivate('keys.imap')\nThreadStart(function() Yield() InputMapperQueueEvent(67, 0) end)", 2,
       "ScriptError", "InputMapperAddEvent: no function is named \"NoSuchKeyFn\" as the input mapping's callback is due",
       true}}},
    {"a function that takes an agent of one kind given another: `SubtitleBindDisplayAgent` of an agent that shows no "
     "text (its properties lack `\"module_text.prop\"`), `CameraActivate` of an agent that has no camera",
     "`SubtitleBindDisplayAgent: the agent \"x\" shows no text (its properties lack \"module_text.prop\"); the "
     "subtitle is shown by no agent`, `CameraActivate: agent \"x\" has no camera` (nothing is changed)",
     "`ScriptError`", "yes",
     {{"SubtitleBindDisplayAgent(1, 'hero')", 1, "ScriptError",
       "SubtitleBindDisplayAgent: the agent \"hero\" shows no text (its properties lack \"module_text.prop\"); the "
       "subtitle is shown by no agent", true},
      {"CameraActivate('hero')", 1, "ScriptError", "CameraActivate: agent \"hero\" has no camera", true}}},
    {"`AgentDuplicate` to a name an agent of the source's scene has", "`AgentDuplicate: \"x\" exists already; no copy is made`",
     "`ScriptError`", "yes",
     {{"AgentCreate('fig', 'box.prop')\nAgentDuplicate('fig', 'hero')", 2, "ScriptError",
       "AgentDuplicate: \"fig\" exists already; no copy is made", true}}},
    {"`AgentSetName` to a name another agent of its scene has; `AgentAttach` of an agent below itself",
     "`another agent has that name`, `an agent cannot hang from itself...`", "`ScriptError`", "yes",
     {{"AgentCreate('fig', 'box.prop')\nAgentSetName('fig', 'hero')", 2, "ScriptError", "another agent has that name", true},
      {"AgentAttach('hero', 'hero')", 1, "ScriptError", "an agent cannot hang from itself", true}}},
    {"a figure's \"Shadow Properties\" naming a walking figure's set whose shadows' sets lead back to it (the set naming itself)",
     "`\"x.prop\" makes shadows of shadows without end; \"x_shadow\" gets none` (the shadows made before it stay)",
     "`ScriptError`", "yes",
     {{"PropertySet('figure.prop', 'Shadow Properties', 'figure.prop')\nAgentCreate('fig', 'figure.prop')\n"
       "assert(AgentExists('fig_shadow') and not AgentExists('fig_shadow_shadow'))\n"
       "PropertySet('figure.prop', 'Shadow Properties', 'shade.prop')", 2, "ScriptError",
       "\"figure.prop\" makes shadows of shadows without end; \"fig_shadow\" gets none", true}}},
    {"`AgentCreate` with every scene hidden, or a property set that does not load",
     "`no scene to create the agent in...`, `the property set does not load`", "`ScriptError`", "yes",
     {{"SceneHide('play', true)\nAgentCreate('fig', 'box.prop')", 2, "ScriptError", "no scene to create the agent in", true},
      {"AgentCreate('fig', 'never.prop')", 1, "ScriptError", "the property set does not load", true}}},
    {"the empty name given for a file (`SaveGame(\"\")`, `LoadGame(\"\")`, `SceneOpen(\"\")`, `TextureConvert()`...; "
     "`ScreenShot(\"\")` with no shot asked for)",
     "`F: \"\" is empty` and the like", "`ScriptError`", "yes",
     {{"SaveGame('')", 1, "ScriptError", "SaveGame: \"\" is empty", true},
      {"ScreenShot('')", 1, "ScriptError", "ScreenShot: \"\" is empty", true}}},
    {"`FileCopy` or `FileDelete` given a name with a folder (`FileCopy(\"box.prop\", \"saves/box.prop\")`): "
     "they take a file's bare name, search the game's folders for it and write a copy beside its source",
     "`FileCopy: \"saves/box.prop\" names a folder; a file's bare name is taken (\"box.prop\"): ...; nothing is "
     "copied` (nothing is copied or deleted)", "`ScriptError`", "yes",
     {{"FileCopy('box.prop', 'newdir/w1.prop')\nassert(not FileExists('w1.prop'))", 1, "ScriptError",
       "FileCopy: \"newdir/w1.prop\" names a folder; a file's bare name is taken (\"w1.prop\"): the game's folders "
       "are searched for the source by its name, and the copy is written beside it; nothing is copied", true},
      {"FileDelete('Pack\\\\box.prop')\nassert(FileExists('box.prop'))", 1, "ScriptError",
       "FileDelete: \"Pack\\box.prop\" names a folder; a file's bare name is taken (\"box.prop\"): the game's "
       "folders are searched for the file by its name; nothing is deleted", true}}},
    {"`ScreenShot` of a name it cannot write (another extension, a folder that does not exist), or a shot still "
     "waiting when the game ends",
     "`ScreenShot: \"x\" cannot be written: ...`, `... not written: ...`", "`ScriptError`", "yes",
     {{"ScreenShot('shot.txt')", 1, "ScriptError", "ScreenShot: \"shot.txt\" cannot be written: ", true}}},
    {"`SaveGame` or `SaveGameIncremental` that cannot write the save",
     "`Save game: could not write \"...\"; nothing was saved.` (and ` The earlier save of the name is kept.` where there was one)", "`ScriptError`", "yes",
     {{"SaveGame('stuck')", 1, "ScriptError", "Save game: could not write \"", true}}},
    {"`LoadGame` of a save that is not there; a save that is damaged or was made by another game",
     "the save and why", "`MissingFile`; `GameData`", "no",
     {{"LoadGame('nosave')", 1, "MissingFile", "nosave.save", false}}},
    {"nil (an undefined global) or a table given for the name of a runtime set (or the empty name), the game or the script (`SaveLoadGetRuntimeProperties(undefined)`, `GameSetName(undefined)`, `ScriptManagerSetCurrentScriptName(undefined)`); a value name of `ScriptEnumSetValues` given as a table, a boolean or a function",
     "`SaveLoadGetRuntimeProperties: argument 1 is nil; a name is taken`, `SaveLoadGetRuntimeProperties: \"\" is empty`, `ScriptEnumSetValues: argument 3 is a table; a text is taken`; no set is made (nil is given), no name set, no enumeration defined", "`ScriptError`", "yes",
     {{"local s = SaveLoadGetRuntimeProperties(undefined)\nassert(s == nil)", 1, "ScriptError",
       "SaveLoadGetRuntimeProperties: argument 1 is nil; a name is taken", true},
      {"assert(SaveLoadGetRuntimeProperties('') == nil)", 1, "ScriptError", "SaveLoadGetRuntimeProperties: \"\" is empty",
       true},
      {"GameSetName(undefined)", 1, "ScriptError", "GameSetName: argument 1 is nil; a name is taken", true},
      {"ScriptManagerSetCurrentScriptName(undefined)", 1, "ScriptError",
       "ScriptManagerSetCurrentScriptName: argument 1 is nil; a name is taken", true},
      {"ScriptEnumSetValues('SortedMoods', 'calm', {})", 1, "ScriptError",
       "ScriptEnumSetValues: argument 3 is a table; a text is taken", true}}},
    {"`Revert` or `ResourceDelete` of a resource in use",
     "`\"x\" is in use` (it stays; `ResourceDelete` answers false)", "`ScriptError`", "yes",
     {{"local c = PlayAnimation('hero', 'glow')\nRevert('glow.anm')", 2, "ScriptError", "\"glow.anm\" is in use", true},
      {"local c = PlayAnimation('hero', 'glow')\nassert(ResourceDelete('glow.anm') == false)", 2, "ScriptError",
       "\"glow.anm\" is in use", true}}},
    {"a function that waits (`ChorePlayAndWait`, `Sleep`, `PathAgentToAndWait`, `DialogRunAndWait`...) called outside a script thread (the boot script's top level, a coroutine the game made, a finalizer, the loading call), or in one where Lua cannot yield it (under `pcall` or `xpcall`, in a `table.sort` comparator, a metamethod: see [Scripts](scripts.md)); `Yield` where no coroutine runs; `GetCurrentThread` there",
     "`F: not called from a script thread` (the play or dialog goes on, unwaited); `F: cannot wait inside pcall, which a script thread cannot yield across; the chore is not played` (nothing is done); `Yield: not called from a script thread or a coroutine; nothing is done`; `GetCurrentThread: not called from a script thread; no thread is given`", "`ScriptError`", "yes",
     {{"ChorePlayAndWait('wave')", 1, "ScriptError", "ChorePlayAndWait: not called from a script thread", true},
      {"ThreadStart(function()\n  coroutine.wrap(function() DialogRunAndWait('talk.dlg', 'greeting') end)()\nend)", 2,
       "ScriptError", "DialogRunAndWait: not called from a script thread", true},
      {"local function Arm() getmetatable(newproxy(true)).__gc = function() Sleep(1) end end\nArm() collectgarbage()",
       1, "ScriptError", "Sleep: not called from a script thread", true},
      {"ThreadStart(function()\n  pcall(ChorePlayAndWait, 'wave')\nend)", 2, "ScriptError",
       "ChorePlayAndWait: cannot wait inside pcall, which a script thread cannot yield across; the chore is not played",
       true},
      {"Yield()", 1, "ScriptError", "Yield: not called from a script thread or a coroutine; nothing is done", true},
      {"local t = GetCurrentThread()", 1, "ScriptError",
       "GetCurrentThread: not called from a script thread; no thread is given", true}}},
    {"an animation or skeleton a script names that does not load (its file is also said on `MissingFile`), as `PlayAnimation`, `PlayAnimationLooping`, `PlayAnimationAndWait` and `ChoreAddResource` name one; a joint, input mapping or thread that is not there",
     "the function and the name (`PlayAnimation: the animation \"x.anm\" does not load; nothing plays`, `AnimationAddPositionKey: the animation \"x.anm\" does not load; false is returned`)", "`ScriptError`", "yes",
     {{"SkeletonFindEntry('never.skl', 'knee')", 1, "ScriptError",
       "SkeletonFindEntry: the skeleton \"never.skl\" does not load; 0 is returned", true},
      {"PlayAnimation('hero', 'glwo')", 1, "ScriptError", "PlayAnimation: the animation \"glwo.anm\" does not load", true},
      {"assert(AnimationAddPositionKey('nosuch', 'root', 0, 0, 0, 0) == false)", 1, "ScriptError",
       "AnimationAddPositionKey: the animation \"nosuch.anm\" does not load; false is returned", true},
      {"assert(SkeletonCreate(ResourceGetGameDataHome() .. 'bones.skl'))\nSkeletonFindEntry('bones.skl', 'knee')", 2,
       "ScriptError",
       "SkeletonFindEntry: the skeleton \"bones.skl\" has no joint named \"knee\"; 0 is returned", true},
      {"assert(AgentGetWorldPos('hero', 'haed') == nil)", 1, "ScriptError",
       "AgentGetWorldPos: the agent \"hero\" has no joint named \"haed\"; nil is returned", true}}},
    {"a chore, sound, movie or other file a script plays that is not there, or a movie that is no movie",
     "`\"x.chore\" was not found` (one a dialog names: `... (named by \"x.dlg\")`; one named with another extension: "
     "`... (given as \"x.anm\")`; a movie: `MoviePlay` goes on at once; one that is no movie: `\"x.chore\" is not a "
     "movie (a Bink or Matroska file with a picture); nothing plays`, then the box \"Bink Error\")", "`MissingFile`", "no",
     {{"ChorePlay('never')", 1, "MissingFile", "\"never.chore\" was not found", false},
      {"ChorePlay('never.anm')", 1, "MissingFile",
       "\"never.chore\" was not found in the game's folders (given as \"never.anm\")", false},
      {"ThreadStart(function() MoviePlay('never.bik') end)", 1, "MissingFile", "\"never.bik\" was not found", false},
      {"ThreadStart(function() MoviePlay('wave.chore') end)", 1, "MissingFile",
       "\"wave.chore\" is not a movie (a Bink or Matroska file with a picture); nothing plays", false}}},
    {"a dialog that cannot run as made (see above); a chore, scene or other resource that cannot be written "
     "(`SceneCreate`; `Save`, which answers false)",
     "the dialog or file and why (`Save: \"x.chore\" could not be written (why: on \"GameData\" above); false is "
     "returned`)",
     "`ScriptError`", "yes",
     {{"SceneCreate('nofolder/room')", 1, "ScriptError", "the game's data folder holds no folder", true},
      {"ChoreGetLength('wave')\nFileDelete('wave.chore')\nSave('wave.chore')", 3, "ScriptError",
       "Save: \"wave.chore\" could not be written", true}}},
    {"a script error, a script or scene that cannot be read (a script another names: with the calling script and "
     "line), a text `DoString` runs that does not compile (said with Lua's reason and line) or a value it gives "
     "whose text cannot be had, a game that can no longer act, a piece of work past the wall-clock limit "
     "(`VQ_HEADLESS_FRAME_LIMIT`)",
     "see above",
     "`ScriptError`", "yes, and the run ends",
     {{"local x = nil\nx.y = 1", 2, "ScriptError", "attempt to index", true},
      {"DoString('x = = 1')", 1, "ScriptError", "does not compile", true},
      {"DoString('setmetatable({}, {__tostring = function() end})')", 1, "ScriptError",
       "'tostring' must return a string", true},
      {"\nNewGame('gone.lua')", 2, "ScriptError", "NewGame: cannot read gone.lua: not found", true},
      {"\ndofile('gone.lua')", 2, "ScriptError", "cannot read gone.lua: not found", true},
      {"SceneOpen('nowhere')", 1, "ScriptError", "SceneOpen: the scene \"nowhere.scene\" could not be opened", true}}},
};
// clang-format on
