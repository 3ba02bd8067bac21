#!/usr/bin/env bash
# Statements of docs/scripts.md, docs/program.md and docs/functions.md, each quoted here
# as the page writes it (its line breaks aside) and played as a small headless game: the
# page must say it, and the engine must do it.
# Usage: check-statements.sh <vqengine binary> <source root> <talk-dialog binary>
set -uo pipefail
engine=$(realpath "$1")
root=$2
talkDialog=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }
# page_says <page> <text>: the page holds the text, its line breaks and runs of blanks
# read as one blank.
page_says() { tr '\n' ' ' <"$root/docs/$1" | tr -s ' ' | grep -qF -- "$2"; }
said() { sed -n 's/^ScriptOutput: //p' "$work/err"; }
export VQ_PLATFORM=headless
unset VQ_DEBUG_OUTPUT VQ_HEADLESS_CEILING
# play <boot script> <input schedule> [talk|every-load] [maker script] [next.lua]: the
# game's run, its standard error in $work/err (its output in $work/out), its exit code in $code; with "talk", its
# data holds talk.dlg (the dialog "greeting", waiting on a choice); with "every-load", the
# loading call runs at every load (VQ_LOADING_CALL_EVERY_LOAD); the maker script, when
# given, is run first in the game's folder (LoadScript), as a game maker makes the game's
# data; next.lua, when given, is a script beside the boot script (for NewGame).
# The timeout only stops a hang.
play() {
    rm -rf "$work/game"
    mkdir -p "$work/game/Pack/Properties/Preferences"
    if [ "${3:-}" = talk ] && ! "$talkDialog" "$work/game/Pack" >/dev/null; then
        echo "FAIL: talk-dialog made no dialog"
        exit 1
    fi
    local everyLoad=0
    [ "${3:-}" = every-load ] && everyLoad=1
    if [ -n "${4:-}" ]; then
        printf '%s\n' "$4" >"$work/game/make.lua"
        (cd "$work/game" && timeout 300 "$engine" LoadScript make.lua </dev/null >/dev/null 2>&1) ||
            echo "FAIL: the maker script"
    fi
    printf '%s\n' "$1" >"$work/game/Pack/_boot.lua"
    [ -n "${5:-}" ] && printf '%s\n' "$5" >"$work/game/Pack/next.lua"
    printf '%b' "$2" >"$work/input.txt"
    (cd "$work/game" && VQ_INPUT_SCHEDULE="$work/input.txt" VQ_LOADING_CALL_EVERY_LOAD=$everyLoad timeout 300 "$engine" \
        </dev/null >"$work/out" 2>"$work/err")
    code=$?
}

# ---- Key callbacks (docs/scripts.md), and a pause screen (docs/program.md): one game.
# A thread changes two keys of a set, a thread after it only prints. OnGlow sets its
# key again at once, OnLit after a Yield; OnGlowToo is the key's other callback. P
# pauses with a small time scale, R resumes; the pause's slices are counted, and a
# Sleep started with the pause ends the game.
play '
local home = ResourceGetGameDataHome()
Create(home .. "box.prop")
PropertyCreate("box.prop", "Glow", "float") PropertySet("box.prop", "Glow", 0)
PropertyCreate("box.prop", "Lit", "float") PropertySet("box.prop", "Lit", 0)
glows, glowsToo, lits = 0, 0, 0
function OnGlow(key, value)
    glows = glows + 1
    print("OnGlow " .. glows .. ": frame " .. GetFrameNumber() .. ", " .. key .. " = " .. value)
    PropertySet("box.prop", "Glow", value + 1)
end
function OnGlowToo() glowsToo = glowsToo + 1 end
function OnLit(key, value)
    lits = lits + 1
    print("OnLit " .. lits .. ": " .. value)
    Yield()
    if lits == 1 then PropertySet("box.prop", "Lit", value + 1) end
end
PropertyAddKeyCallback("box.prop", "Glow", "OnGlow")
PropertyAddKeyCallback("box.prop", "Glow", "OnGlowToo")
PropertyAddKeyCallback("box.prop", "Lit", "OnLit")
ThreadStart(function()
    Yield()
    print("changer: frame " .. GetFrameNumber())
    PropertySet("box.prop", "Glow", 0.25)
    PropertySet("box.prop", "Glow", 0.5)
    PropertySet("box.prop", "Lit", 1)
end)
ThreadStart(function() Yield() print("after: frame " .. GetFrameNumber()) end)
ThreadStart(function()
    for i = 1, 10 do Yield() end
    print("OnGlow " .. glows .. ", OnGlowToo " .. glowsToo .. ", Glow = " .. PropertyGet("box.prop", "Glow"))
end)

Create(home .. "keys.imap")
InputMapperAddEvent("keys.imap", 80, 0, "OnPause")
InputMapperAddEvent("keys.imap", 82, 0, "OnResume")
InputMapperActivate("keys.imap")
function OnPause()
    SetTimeScale(0.001)
    pausedAt, slices = GetFrameNumber(), 0
    ThreadStart(function() while not resumed do Yield() slices = slices + 1 end end)
    ThreadStart(function() Sleep(0.5) print("the sleep ended") EngineQuit() end)
    print("paused")
end
function OnResume()
    resumed = true
    SetTimeScale(1)
    print("resumed: " .. slices .. " slices in " .. GetFrameNumber() - pausedAt .. " frames")
end' '30 down 80\n31 up 80\n100 down 82\n101 up 82\n'
check "keys and a pause: exit code 0, no script error" '[ "$code" = 0 ] && ! grep -q "^ScriptError" "$work/err"'
frame=$(said | sed -n 's/^changer: frame //p')
check "a thread's change is called back in its frame, once every thread has had its turn, once however often the key changed" \
    '[ -n "$frame" ] && [ "$(said | head -4)" = "$(printf "changer: frame %s\nafter: frame %s\nOnGlow 1: frame %s, Glow = 0.5\nOnLit 1: 1" "$frame" "$frame" "$frame")" ]'
check "scripts.md says so" 'page_says scripts.md "| the key'"'"'s value changes | the frame'"'"'s next look at changed keys, never the function that set it: a script thread'"'"'s change is called back in the same frame, once all of that frame'"'"'s script threads have had their turn;"'
check "a key set again by its callback before a Yield: no callback of the key called for it, the key keeps the value" \
    'said | grep -x "OnGlow 1, OnGlowToo 1, Glow = 1.5" >/dev/null'
check "a key set again by its callback after a Yield: called back" \
    'said | grep -x "OnLit 2: 2" >/dev/null && ! said | grep "^OnLit 3" >/dev/null'
check "scripts.md says so" 'page_says scripts.md "A key callback that sets the key it was called for again before its first \`Yield\` or \`Sleep\` is not called back for that change, nor is any other callback of that key: the key keeps the new value; set after a \`Yield\`, it is called back at the next look."'
pause=$(said | sed -n 's/^resumed: \([0-9]*\) slices in \([0-9]*\) frames$/\1 \2/p')
check "a pause screen at a small time scale: the keys reach the mapper, the scripts run every frame of it, a Sleep goes slower and ends after it" \
    '[ "$(said | grep -E "^(paused|resumed|the sleep ended)" | cut -c1-7)" = "$(printf "paused\nresumed\nthe sle")" ] &&
     set -- $pause && [ "$2" -ge 60 ] && [ "$1" -ge $(($2 - 2)) ]'
check "program.md says so" 'page_says program.md "A game that wants a pause screen sets a small time scale instead (\`SetTimeScale(0.001)\`): every frame step runs, so keys reach its input mappers and its scripts run, while its plays, walks and timed \`Sleep\`s go a thousand times slower (and its sounds are silent, as below a time scale of 0.9: [Sound](sound.md)); the key that ends the pause sets the scale back (\`SetTimeScale(1)\`)."'

# ---- Time scale 0 (docs/program.md): the key that would resume reaches nothing, and
# the run ends once it has come.
play '
local home = ResourceGetGameDataHome()
Create(home .. "keys.imap")
InputMapperAddEvent("keys.imap", 82, 0, "OnResume")
InputMapperActivate("keys.imap")
function OnResume() print("resumed") SetTimeScale(1) EngineQuit() end
ThreadStart(function() Yield() Yield() SetTimeScale(0) print("time scale 0") end)' '30 down 82\n31 up 82\n'
check "time scale 0: the scheduled key reaches no script, and the run ends with exit code 1 once it has come" \
    '[ "$code" = 1 ] && [ "$(said)" = "time scale 0" ] && grep -q "^ScriptError: Nothing in the game can act any more" "$work/err"'
check "program.md says so" 'page_says program.md "At time scale 0 (\`SetTimeScale(0)\`) no frame step runs: no script thread, play, walk or dialog goes on, and no input step either, so a key or click that comes then reaches no input mapper and no script" &&
    page_says program.md "a headless game at time scale 0 ends with exit code 1 once its last scheduled input has come"'

# ---- A raising loading call (docs/scripts.md), run at each of five loads in one frame.
play '
local home = ResourceGetGameDataHome()
for i = 1, 5 do Create(home .. "crate" .. i .. ".prop") ResourcePurge("crate" .. i .. ".prop") end
function Hook() runs = (runs or 0) + 1 print("loading") error("the crates are not ready") end
ResourceSetLoadingCall("Hook")
for i = 1, 5 do Load("crate" .. i .. ".prop") end
print("the loading call ran " .. runs .. " times")' '' every-load
check "a loading call that raises at five loads of a frame: its error said once, the run ended after the frame, its prints all shown" \
    '[ "$code" = 1 ] && [ "$(grep -c "^ScriptError: Hook(): _boot.lua:4: the crates are not ready$" "$work/err")" = 1 ] &&
     grep -qx "ScriptError: The script callback \"Hook()\" failed: the headless run ends with exit code 1" "$work/err" &&
     [ "$(grep -c "^ScriptError" "$work/err")" = 2 ] && [ "$(said | grep -c "^loading$")" = 5 ] &&
     said | grep -qx "the loading call ran 5 times"'
check "program.md says so" 'page_says program.md "the loading call, which runs as no thread, is named the same way (\`Hook(): _boot.lua:4: boom\`, \`The script callback \"Hook()\" failed: ...\`)"'
check "scripts.md says so" 'page_says scripts.md "The loading call runs at every load it is due for, whether it raised before or not. Its mistakes are said once a frame: an error it raises, or another mistake it makes (a file it names that is missing), is said the first time in the frame, as any callback'"'"'s error is (on \"ScriptError\", which ends a headless run after that frame); the same report at the frame'"'"'s later loads is not said again, a different one is, and the next frame says it again. What it prints is said every time."'

# ---- ThreadSleep and ThreadWake (docs/scripts.md, docs/functions.md). A guard puts
# itself to sleep; another thread wakes it ten frames later.
play '
guard = ThreadStart(function()
    Yield()
    print("guard sleeps: " .. GetFrameNumber())
    ThreadSleep(GetCurrentThread())
    print("guard next line: " .. GetFrameNumber())
    Yield()
    print("guard woken: " .. GetFrameNumber())
    EngineQuit()
end)
ThreadStart(function()
    for i = 1, 10 do Yield() end
    print("wake: " .. GetFrameNumber())
    ThreadWake(guard)
end)' ''
check "a guard that puts itself to sleep: exit code 0, no script error" '[ "$code" = 0 ] && ! grep -q "^ScriptError" "$work/err"'
slept=$(said | sed -n 's/^guard sleeps: //p')
woke=$(said | sed -n 's/^wake: //p')
check "a thread that puts itself to sleep runs its next line at once, and from its next Yield on waits for the wake" \
    '[ -n "$slept" ] && [ -n "$woke" ] && [ "$woke" -gt "$((slept + 5))" ] &&
     [ "$(said)" = "$(printf "guard sleeps: %s\nguard next line: %s\nwake: %s\nguard woken: %s" "$slept" "$slept" "$woke" "$woke")" ]'
check "scripts.md says so" 'page_says scripts.md "\`ThreadSleep\` stops no script at the call: a thread that puts itself to sleep runs on to its next \`Yield\` or \`Sleep\` and is then not resumed until woken, so a guard that puts itself to sleep prints its next line at once."'
check "functions.md says so" 'page_says functions.md "A thread that puts itself to sleep (\`ThreadSleep(GetCurrentThread())\`) runs on to its next \`Yield\` or \`Sleep\` and is then not resumed until woken: a guard that puts itself to sleep prints its next line at once."'

# ---- ThreadKill (docs/functions.md): a thread that kills itself runs on to its next Yield.
play '
killer = ThreadStart(function()
    ThreadKill(GetCurrentThread())
    print("killer next line")
    Yield()
    print("killer after its Yield")
end)
ThreadStart(function()
    for i = 1, 3 do Yield() end
    print("killer running: " .. tostring(ThreadIsRunning(killer)))
    EngineQuit()
end)' ''
check "a thread that kills itself prints its next line, not the one after its next Yield, and is ended" \
    '[ "$code" = 0 ] && ! grep -q "^ScriptError" "$work/err" &&
     [ "$(said)" = "$(printf "killer next line\nkiller running: false")" ]'
check "functions.md says so" 'page_says functions.md "The call stops no script: a thread that kills itself (\`ThreadKill(GetCurrentThread())\`) runs on to its next \`Yield\` or \`Sleep\` and is then ended: it prints its next line at once, and the line after its next \`Yield\` never."'

# ---- Waits where no script thread runs, and where a thread cannot yield (docs/scripts.md),
# and GetCurrentThread there (docs/functions.md): each said with its line; the dialog
# starts all the same, a wait refused does nothing.
play 'DialogRunAndWait("talk.dlg", "greeting")
print("top level went on")
ThreadStart(function()
    local co = coroutine.wrap(function() Sleep(1) print("coroutine went on") end)
    co()
    local function Arm() getmetatable(newproxy(true)).__gc = function() Sleep(2) print("finalizer went on") end end
    Arm() collectgarbage()
    local yielded = coroutine.create(function() Yield() print("never") end)
    coroutine.resume(yielded)
    print("the coroutine Yield yielded: " .. coroutine.status(yielded))
    Yield()
    print("pcall of DialogRunAndWait: " .. tostring(pcall(DialogRunAndWait, "talk.dlg", "greeting")))
    table.sort({2, 1}, function(a, b) Sleep(1) return a < b end)
    print("the dialogs run: " .. tostring(DialogIsRunning(1)) .. " " .. tostring(DialogIsRunning(2)))
    EngineQuit()
end)
print("top Yield: " .. tostring(pcall(Yield)))
ThreadSleep(GetCurrentThread())' '' talk
check "waits outside a script thread or where it cannot yield: each said with its line, the scripts went on, the first dialog started, exit code 1" \
    '[ "$code" = 1 ] &&
     [ "$(grep "^ScriptError" "$work/err" | grep -v "the headless run ends" | sed "s/^ScriptError: //")" = "$(printf "%s\n" \
        "_boot.lua:1: DialogRunAndWait: not called from a script thread" \
        "_boot.lua:4: Sleep: not called from a script thread" \
        "_boot.lua:6: Sleep: not called from a script thread" \
        "_boot.lua:17: Yield: not called from a script thread or a coroutine; nothing is done" \
        "_boot.lua:18: GetCurrentThread: not called from a script thread; no thread is given" \
        "_boot.lua:18: ThreadSleep: no thread is given (not called from a script thread, where GetCurrentThread gives none); nothing is put to sleep" \
        "_boot.lua:12: DialogRunAndWait: cannot wait inside pcall, which a script thread cannot yield across; the dialog is not run" \
        "_boot.lua:13: Sleep: cannot wait inside table.sort, which a script thread cannot yield across; the thread does not sleep")" ] &&
     [ "$(said)" = "$(printf "%s\n" "top level went on" "coroutine went on" "finalizer went on" \
        "the coroutine Yield yielded: suspended" "top Yield: true" \
        "pcall of DialogRunAndWait: true" "the dialogs run: true false")" ]'
check "scripts.md says so" 'page_says scripts.md "A function that waits (\`Sleep\`, \`ChorePlayAndWait\`, \`DialogRunAndWait\`, \`MoviePlay\`...) waits only in the code of a script thread itself: where none runs (the boot script'"'"'s top level, a coroutine the game made with \`coroutine.create\` or \`coroutine.wrap\`, a finalizer, the loading call) it says \`F: not called from a script thread\` on \"ScriptError\", does its work unwaited (a dialog starts all the same) and returns at once. In a thread it waits where Lua can yield the thread: in the thread'"'"'s function and the Lua functions it calls, at any depth, but not inside a call Lua cannot yield across: the game'"'"'s \`pcall\` or \`xpcall\`, a function a library function calls back (a \`table.sort\` comparator, a \`string.gsub\` function), a metamethod (\`__index\`...) or a for loop'"'"'s iterator (the game'"'"'s own debug hook function and an \`xpcall\` message handler are such places too, said as \`inside a debug hook\` and \`inside a message handler\`). There, in a script thread or the quit override alike, it says what stands in the way on \"ScriptError\" with the line (\`ChorePlayAndWait: cannot wait inside pcall, which a script thread cannot yield across; the chore is not played\`), does none of its work and returns at once: the script goes on, and a \`pcall\` around it returns true. \`Yield\` waits one frame in a thread as the others wait; in a coroutine the game made it yields that coroutine, as \`coroutine.yield\` does (where that coroutine cannot yield, said as above: \`which a coroutine cannot yield across\`); at the top level, in a finalizer or in the loading call it says \`Yield: not called from a script thread or a coroutine; nothing is done\` and the script goes on, as after any other wait that cannot be made. Lua'"'"'s own \`coroutine.yield\` there raises \"attempt to yield across metamethod/C-call boundary\", which would end the calling script at that line (a boot script'"'"'s every later line with it): \`Yield\` says the mistake with its line instead, as the other waits do."'
check "functions.md says so" 'page_says functions.md "Where no script thread runs (the boot script'"'"'s top level, a finalizer) it gives no value and says \`GetCurrentThread: not called from a script thread; no thread is given\` on \"ScriptError\"; a thread function given its nothing (\`ThreadSleep(GetCurrentThread())\`) says \`ThreadSleep: no thread is given (not called from a script thread, where GetCurrentThread gives none); nothing is put to sleep\`."'

# ---- The loading call (docs/scripts.md): to its end, inside the load, as no thread, at the
# top level's load and a thread's alike; Lua's own yield there, and Yield.
play 'local home = ResourceGetGameDataHome()
Create(home .. "spare.prop") Save("spare.prop")
function LC() print("call") Sleep(1) print("thread " .. tostring((GetCurrentThread())))
print("lua yield: " .. tostring(select(2, pcall(coroutine.yield)))) Yield() print("went on") end
ResourceSetLoadingCall("LC")
ResourcePurge("spare.prop") Load("spare.prop") print("loaded")
ThreadStart(function() ResourcePurge("spare.prop") Load("spare.prop") print("loaded in a thread")
    ResourceSetLoadingCall("") EngineQuit() end)' '' every-load
check "the loading call: run to its end in each load, its Sleep and Yield said, no thread there, exit code 1" \
    '[ "$code" = 1 ] &&
     [ "$(grep "^ScriptError" "$work/err" | grep -v "the headless run ends" | sed "s/^ScriptError: //" | sort -u)" = "$(printf "%s\n" \
        "_boot.lua:3: GetCurrentThread: not called from a script thread; no thread is given" \
        "_boot.lua:3: Sleep: not called from a script thread" \
        "_boot.lua:4: Yield: not called from a script thread or a coroutine; nothing is done")" ] &&
     [ "$(said)" = "$(printf "%s\n" "call" "thread nil" "lua yield: attempt to yield across metamethod/C-call boundary" \
        "went on" "loaded" "call" "thread nil" "lua yield: attempt to yield across metamethod/C-call boundary" \
        "went on" "loaded in a thread")" ]'
check "scripts.md says so" 'page_says scripts.md "The loading call runs to its end before the load goes on, and it is no script thread, whoever'"'"'s load runs it: \`GetCurrentThread()\` there gives nothing and says so, and a wait in it (\`Sleep(1)\`, \`ChorePlayAndWait\`) is said as outside a thread and does not wait; the engine'"'"'s callbacks it meets run to their ends in it too."'

# ---- A waiting function's results (docs/scripts.md): MoviePlayAndDialogRun gives the
# dialog's id in a thread, after its frame's wait, as at the top level.
play 'top = MoviePlayAndDialogRun("intro.mkv", "talk.dlg", "greeting")
print("top " .. type(top) .. " " .. tostring(DialogIsRunning(top)))
ThreadStart(function()
    local id = MoviePlayAndDialogRun("intro.mkv", "talk.dlg", "greeting")
    print("thread " .. type(id) .. " " .. tostring(DialogIsRunning(id)) .. " " .. tostring(id ~= top))
    EngineQuit()
end)' '' talk
check "MoviePlayAndDialogRun gives the running dialog's id in a thread as at the top level" \
    '[ "$(said)" = "$(printf "%s\n" "top number true" "thread number true true")" ] &&
     [ "$(grep "^ScriptError" "$work/err" | grep -v "the headless run ends" | sed "s/^ScriptError: //")" = \
        "_boot.lua:1: MoviePlayAndDialogRun: not called from a script thread" ]'
check "scripts.md says so" 'page_says scripts.md "What a function that waits gives it gives wherever it is called: in a thread once its wait is over (\`local id = MoviePlayAndDialogRun(\"intro.mkv\", \"talk.dlg\", \"greeting\")\` waits a frame and gives the dialog'"'"'s id then), where it does not wait at once."'

# A thread waits in a Sleep, a ThreadSleep, a two-second chore and a dialog in turn;
# another wakes it out of each, and stops the dialog. The Sleep of 0.5 s is cut at
# 0.2 s, and its ThreadSleep woken at 0.8 s.
play '
local home = ResourceGetGameDataHome()
Create(home .. "wave.chore") ChoreSetLength("wave", 2)
function at(what) print(what .. ": " .. GetFrameNumber()) end
sleeper = ThreadStart(function()
    Sleep(0.5)
    at("Sleep ended")
    ThreadSleep(GetCurrentThread())
    Yield()
    at("ThreadSleep ended")
    ChorePlayAndWait("wave")
    at("ChorePlayAndWait ended")
    Sleep(10)
    at("the next Sleep(10) ended")
    dialogRuns = true
    DialogRunAndWait("talk.dlg", "greeting")
    at("DialogRunAndWait ended")
    Sleep(10)
    at("the Sleep(10) after it ended")
    EngineQuit()
end)
ThreadStart(function()
    Sleep(0.2) at("wake 1") ThreadWake(sleeper)
    Sleep(0.6) at("wake 2") ThreadWake(sleeper)
    Sleep(0.2) at("wake 3") ThreadWake(sleeper)
    while not dialogRuns do Yield() end
    Sleep(0.2) at("wake 4") ThreadWake(sleeper)
    Sleep(0.2) at("stop") DialogStopAll()
end)' '' talk
check "waits cut short: exit code 0, no script error" '[ "$code" = 0 ] && ! grep -q "^ScriptError" "$work/err"'
frame() { said | sed -n "s/^$1: //p"; }
check "ThreadWake ends a Sleep, and what was left of it counts for nothing" \
    '[ -n "$(frame "wake 1")" ] && [ "$(frame "Sleep ended")" = "$(frame "wake 1")" ] &&
     [ "$(frame "ThreadSleep ended")" = "$(frame "wake 2")" ]'
check "ThreadWake ends a ChorePlayAndWait, and the chore's end counts as one more wake: the next Sleep(10) ends with it" \
    '[ -n "$(frame "wake 3")" ] && [ "$(frame "ChorePlayAndWait ended")" = "$(frame "wake 3")" ] &&
     ended=$(( $(frame "the next Sleep(10) ended") - $(frame "ThreadSleep ended") )) && [ "$ended" -ge 100 ] && [ "$ended" -le 110 ]'
check "ThreadWake ends a DialogRunAndWait, and the dialog's end counts as one more wake: the next Sleep(10) ends with it" \
    '[ -n "$(frame "wake 4")" ] && [ "$(frame "DialogRunAndWait ended")" = "$(frame "wake 4")" ] &&
     [ -n "$(frame "stop")" ] && [ "$(frame "the Sleep(10) after it ended")" = "$(frame "stop")" ]'
check "scripts.md says so" 'page_says scripts.md "\`ThreadWake\` ends any wait of the thread, a \`Sleep\`, a \`ChorePlayAndWait\` or a \`DialogRunAndWait\` as well as a \`ThreadSleep\`, and runs the thread at once, inside the call, to its next \`Yield\` or wait. The play or dialog whose wait a wake cut short goes on, and its end, when it comes, counts as one more wake: the thread'"'"'s next \`Sleep(10)\` returns when the chore or dialog ends. What is left of a \`Sleep\` a wake cut short counts for nothing."'
check "functions.md says so" 'page_says functions.md "What it ends: any wait of the thread, a \`Sleep\`, a \`ChorePlayAndWait\` or a \`DialogRunAndWait\` as well as a \`ThreadSleep\`; the thread runs at once, inside this call, to its next \`Yield\` or wait (one put to sleep twice takes two wakes). The play or dialog whose wait it cut short goes on, and its end, when it comes, counts as one more wake: the thread'"'"'s next \`Sleep(10)\` returns when the chore or dialog ends. What is left of a \`Sleep\` it cut short counts for nothing"'

# ---- A stalled game's report (docs/program.md): a guard, started first, sleeps until
# the main thread's dialog is answered, and no input is left to answer it.
play 'guard = ThreadStart(function()
    ThreadSleep(GetCurrentThread())
    Yield()
    print("the guard goes on")
end)
ThreadStart(function()
    DialogRunAndWait("talk.dlg", "greeting")
    ThreadWake(guard)
    EngineQuit()
end)' '' talk
waiters='called EngineQuit; the script thread "ThreadStart at _boot.lua:6" waits at _boot.lua:7 for the dialog run 1, which waits for a choice that no input is left to make; the script thread "ThreadStart at _boot.lua:1" waits at _boot.lua:3 for a wake nothing is left to give (a ThreadWake, a movie'"'"'s end): the headless run ends with exit code 1'
check "a stalled game names every thread left waiting, the one waiting for a choice first" \
    '[ "$code" = 1 ] && [ "$(grep -c "^ScriptError" "$work/err")" = 1 ] &&
     grep "^ScriptError: Nothing in the game can act any more" "$work/err" | grep -qF -- "never $waiters"'
check "program.md says so" 'page_says program.md "$waiters" &&
    page_says program.md "It names the threads left waiting, each with the line it waits at and what it waits for, the causes first: those that wait for a dialog run (a choice no input is left to make), then those that wait for a play, a walk, a \`Sleep\` or (at time scale 0) their next slice, and last those that wait for a wake, which most often one of the others would have given (above, a guard that sleeps until the main thread'"'"'s dialog is answered), each group in the order the threads were started. It names four at most, and then says how many more wait (\`; and 2 more script threads wait\`)."'

# ---- A room change (docs/scripts.md, docs/program.md): the mapper activated at boot is
# deactivated by the second scene's open; the key still to come reaches no script, and the
# stall report says so. Activated again in the entry, the key reaches it.
for entry in '' 'InputMapperActivate("keys.imap")'; do
    play '
Create(ResourceGetGameDataHome() .. "keys.imap")
InputMapperAddEvent("keys.imap", 69, 0, "OnE")
InputMapperActivate("keys.imap")
function OnE() print("E reached a script") EngineQuit() end
function Cellar() print("in the cellar") '"$entry"' end function Hall() end
SceneCreate("hall") SceneCreate("cellar")
SceneOpen("hall", "Hall")
ThreadStart(function() Sleep(1) SceneOpen("cellar", "Cellar") end)' '200 down e\n202 up e\n'
    if [ -z "$entry" ]; then
        check "a room change deactivates the mapper: the stall report counts the keys left and names the scene" \
            '[ "$code" = 1 ] && [ "$(said)" = "in the cellar" ] &&
             grep "^ScriptError: Nothing in the game can act any more" "$work/err" | grep -F -- "no input mapper takes the input still to come) and it never called EngineQuit; 2 scheduled inputs are still to come, but no input mapper is active since frame " |
             grep -qF -- ", when the scene \"cellar.scene\" opened (SceneOpen at _boot.lua:9) over an open scene, which deactivates every input mapper: activate one again in the scene'"'"'s entry function: the headless run ends with exit code 1"'
    else
        check "the mapper activated again in the entry function takes the key" \
            '[ "$code" = 0 ] && [ "$(said)" = "$(printf "in the cellar\nE reached a script")" ]'
    fi
done
check "scripts.md says so" 'page_says scripts.md "A \`SceneOpen\` over an open scene ends every script thread, deactivates the input mappers (activate the new scene'"'"'s in its entry function: until then no key or click reaches a script)" &&
    page_says scripts.md "A \`SceneOpen\` over an open scene deactivates the mappers that are active, so a game that activates its mapper once, at boot, hears no key after its first room change: activate the mapper again in each scene'"'"'s entry function. A headless run counts keys and clicks still scheduled while no mapper is active as nothing that can act, and its report says how many are left and since which scene no mapper is active"'
check "program.md says so" 'page_says program.md "Keys and clicks still scheduled while no input mapper is active reach no script, so they keep nothing going; the report then says so in the place of the input left to come, with how many are left and since when no mapper is active: \`(..., no input mapper takes the input still to come) and it never called EngineQuit; 2 scheduled inputs are still to come, but no input mapper is active since frame 101, when the scene \"cellar.scene\" opened (SceneOpen at _boot.lua:2) over an open scene, which deactivates every input mapper: activate one again in the scene'"'"'s entry function\`"'

# ---- The quit override (docs/program.md): a quit that comes before the boot script has
# run is asked of the boot script's state, which alone defines the override, and whose
# keys answer it.
for close in 0 1; do
    play '
asking = false
function AskQuit() asking = true print("Really quit? (frame " .. GetFrameNumber() .. ")") end
function OnYes() print(asking and "Y: quitting" or "Y: nothing was asked") if asking then EngineQuit() end end
Create(ResourceGetGameDataHome() .. "keys.imap")
InputMapperAddEvent("keys.imap", 89, 0, "OnYes")
InputMapperActivate("keys.imap")
print("boot at frame " .. GetFrameNumber())
ThreadStart(function() while true do Yield() end end)' "$close close\n20 down y\n21 up y\n" '' '
local prefs = "prefs_project.prop"
Create(ResourceGetGameDataHome() .. "Properties\\Preferences\\" .. prefs)
PropertyCreate(prefs, "Engine Quit Override", "class String")
PropertySet(prefs, "Engine Quit Override", "AskQuit")
Save(prefs)
EngineQuit()'
    check "closed at frame $close: the boot script's state asks, its key answers, exit code 0" \
        '[ "$code" = 0 ] && [ "$(said)" = "$(printf "boot at frame 2\nReally quit? (frame 2)\nY: quitting")" ]'
done
check "program.md says so" 'page_says program.md "A quit is asked of the script state that will answer it. One that comes before the boot script has run (a schedule'"'"'s \`0 close\` or \`1 close\`, a player closing the window at once) waits, the window staying, until the boot script has run in the first frame that has time; then the boot script'"'"'s state is asked, so the function must be defined there, and a question it asks is answered by the keys the boot script maps."'

# ---- Finalizers (docs/scripts.md): one raising in the engine's collection (every step a
# whole cycle, met in a loop that calls nothing), one in the game's own collection, one that
# loops, and one the close of the game's scripts runs at a new game, which calls the engine.
play '
collectgarbage("setpause", 0) collectgarbage("setstepmul", 1000000) collectgarbage()
do local p = newproxy(true) getmetatable(p).__gc = function() error("the finalizer failed", 0) end end
local n = 0
for i = 1, 20000 do n = n + 1 end
print("went on: " .. n)
collectgarbage("setpause", 200) collectgarbage("setstepmul", 200) collectgarbage()
do local p = newproxy(true) getmetatable(p).__gc = function() error("raised in the collection", 0) end end
local ok, e = pcall(collectgarbage)
print("pcall: " .. tostring(ok) .. ", " .. tostring(e))
do local p = newproxy(true) getmetatable(p).__gc = function()
  local k = 0
  while true do k = k + 1 end
end end
collectgarbage()
print("after the looping finalizer")
OTHER = newproxy(true) getmetatable(OTHER).__gc = function() print("its first finalizer") end
BARE = newproxy(true)
KEPT = newproxy(true)
getmetatable(KEPT).__gc = function()
  local function gave(...) print("AgentCreate gave " .. select("#", ...) .. " value: " .. tostring((...))) end
  gave(AgentCreate("zombie", "box.prop"))
  getmetatable(OTHER).__gc = function() print("set in its place during the close") end
  getmetatable(BARE).__gc = function() print("set during the close on a value that had none") end
  MADE = newproxy(true) getmetatable(MADE).__gc = function() print("set on a value made during the close") end
  error("the closing finalizer failed", 0)
end
ThreadStart(function() Yield() NewGame("next.lua") end)' '' '' '' 'print("the next game runs") EngineQuit()'
check "a finalizer's error in the engine's collection is said, the code goes on, the run ends with exit code 1" \
    '[ "$code" = 1 ] && grep -qx "ScriptError: The garbage collection: the finalizer failed" "$work/err" && said | grep -qx "went on: 20000"'
collection='An error a finalizer raises is said on "ScriptError" as `The garbage collection: <the error>` and ends nothing else, wherever the collection ran, in the game'"'"'s own `collectgarbage()` and `collectgarbage("step")` too: the code that was running goes on (the game'"'"'s `pcall` around a `collectgarbage` catches nothing of it), and a headless run ends with exit code 1 when it ends.'
check "scripts.md says so" 'page_says scripts.md "$collection"'
check "a finalizer's error in the game's own collection is said, its pcall catches nothing" \
    'said | grep -qx "pcall: true, nil" && grep -qx "ScriptError: The garbage collection: raised in the collection" "$work/err"'
check "a finalizer that loops is stopped by the loop guard at its line, said, and the game goes on" \
    'grep -qx "ScriptError: The garbage collection: _boot.lua:13: LUA infinite loop detected!" "$work/err" && said | grep -qx "after the looping finalizer"'
check "scripts.md says so" 'page_says scripts.md "The loop guard ([Long loops](#long-loops)) watches a finalizer as any of the game'"'"'s code: a finalizer that loops without calling a Lua function is stopped with \`LUA infinite loop detected!\` (its line), said as its error."'
check "a finalizer the close runs: its error said, the engine function it calls does nothing, gives nil and is said, the next game runs" \
    'grep -qx "ScriptError: A finalizer run as the game'"'"'s scripts close: the closing finalizer failed" "$work/err" &&
     grep -q "^ScriptWarning: .*AgentCreate: called as the game'"'"'s scripts close" "$work/err" &&
     said | grep -qx "AgentCreate gave 1 value: nil" && said | grep -qx "the next game runs"'
close='When the game'"'"'s scripts close (`NewGame`, `LoadGame`, the quit), the finalizers of what the game still holds run last. An error one raises is said as `A finalizer run as the game'"'"'s scripts close: <the error>`; the new game'"'"'s or the loaded game'"'"'s script runs all the same. An engine function a finalizer calls then does nothing, gives nil and is said on "ScriptWarning" (`AgentCreate: called as the game'"'"'s scripts close ...`): nothing it would make outlives the game it was made in.'
check "scripts.md says so" 'page_says scripts.md "$close"'
check "a __gc set during the close: in place of another it runs; on a value that had none, or on one made then, it never runs" \
    'said | grep -qx "set in its place during the close" && ! said | grep -q "its first finalizer\|had none\|made during the close"'
check "scripts.md says so" 'page_says scripts.md "As the game'"'"'s scripts close, the values that had one as the close began are finalized, each by the \`__gc\` it has when its turn comes (one an earlier finalizer set in its place runs); one set during the close on a value that had none, or on a value made during the close, never runs, as in Lua'"'"'s own close."'

# ---- The registry (docs/scripts.md): a game empties every table the registry holds,
# writes a table into every number slot, then plays on: a thread, a property set's key
# callback, its debug hook and a table.setn size work as before it.
play '
local home = ResourceGetGameDataHome()
Create(home .. "box.prop")
PropertyCreate("box.prop", "Glow", "float") PropertySet("box.prop", "Glow", 0)
function OnGlow(key, value) print("OnGlow " .. value) end
PropertyAddKeyCallback("box.prop", "Glow", "OnGlow")
ThreadStart(function()
    local hooked = 0 debug.sethook(function() hooked = hooked + 1 end, "c")
    local r = debug.getregistry()
    for k, v in pairs(r) do if type(v) == "table" and k ~= "_LOADED" then
        for key in pairs(v) do if type(key) ~= "string" then v[key] = nil end end end end
    for i = 0, 100 do r[i] = {} end
    collectgarbage()
    Yield()
    PropertySet("box.prop", "Glow", 0.5)
    Yield() Yield()
    print("hooked " .. tostring(hooked > 0))
    print("a thread " .. tostring(ThreadIsRunning(ThreadStart(function() Yield() end))))
    EngineQuit()
end)' ''
check "a game that empties or writes the registry plays on as before" \
    '[ "$code" = 0 ] && ! grep -q "^ScriptError" "$work/err" && said | grep -qx "OnGlow 0.5" &&
     said | grep -qx "hooked true" && said | grep -qx "a thread true"'
check "scripts.md says so" 'page_says scripts.md "\`debug.getregistry\` gives Lua'"'"'s registry, where the engine keeps nothing it reads back: what a game writes there, takes or empties changes nothing the engine does, and a table"'

# ---- What the engine writes into a game's tables (docs/scripts.md): the `__gc` of a
# userdata's metatable, and nothing of a table kept in the registry; the sets' metatable.
play '
local home = ResourceGetGameDataHome()
Create(home .. "box.prop")
PropertyCreate("box.prop", "Glow", "float") PropertySet("box.prop", "Glow", 0.5)
local f = function() end
local r = debug.getregistry()
r.KEPT = {__gc = f}
local u = newproxy(true) getmetatable(u).__gc = f
local v = newproxy() debug.setmetatable(v, {__gc = f})
collectgarbage()
print("kept " .. tostring(r.KEPT.__gc == f) .. ", proxy " .. tostring(getmetatable(u).__gc == f) ..
      ", given " .. tostring(getmetatable(v).__gc == f))
local set = Load("box.prop")
print("metatable " .. tostring(getmetatable(set)))
local ok, e = pcall(setmetatable, set, {})
print("setmetatable " .. tostring(ok) .. ", " .. tostring(e))
local mt = debug.getmetatable(set)
print("debug " .. tostring(type(mt) == "table" and mt == r.PropertySetMetaTable))
EngineQuit()' ''
check "the engine writes a userdata metatable's __gc and no table a game keeps in the registry" \
    '[ "$code" = 0 ] && said | grep -qx "kept true, proxy false, given false"'
check "scripts.md says so" 'page_says scripts.md "and a table a game keeps there stays as the game left it (unless a userdata has it as its metatable: [Finalizers](#finalizers))." &&
    page_says scripts.md "which it writes in the \`__gc\` field of every userdata'"'"'s metatable that has one as it collects (a \`newproxy(true)\` metatable, one given with \`debug.setmetatable\`, io'"'"'s file metatable): a game that reads that field back after \`collectgarbage()\` finds the engine'"'"'s function, not its own. It writes into no other table."'
check "a set's metatable: its name, setmetatable refused, the debug library reaches it" \
    'said | grep -qx "metatable PropertySetMetaTable" &&
     said | grep -q "^setmetatable false, .*cannot change a protected metatable$" && said | grep -qx "debug true"'
check "scripts.md says so" 'page_says scripts.md "\`getmetatable(set)\` gives the text \`\"PropertySetMetaTable\"\`, and \`setmetatable(set, t)\` fails with \`cannot change a protected metatable\`. The debug library still reaches the table itself (\`debug.getmetatable(set)\`, the registry'"'"'s \`PropertySetMetaTable\`): what a game changes there changes every set."'

# ---- A frame that never ends (docs/program.md): the thread's loop, which calls a function
# each turn, stopped at its place; the game's own hook function, which nothing can stop,
# ended 5 s after the limit. The page shows what each says, line for line.
VQ_HEADLESS_FRAME_LIMIT=3 play 'ThreadStart(function()
    Yield()
    local n = 0 local function f() end while true do n = n + 1; f() end
end)' ''
check "a frame past the limit: its thread stopped, exit code 1, said as program.md shows it" \
    '[ "$code" = 1 ] && [ "$(grep -c "^ScriptError" "$work/err")" = 2 ] &&
     (while read -r line; do page_says program.md "$line" || exit 1; done < <(grep "^ScriptError" "$work/err"))'
VQ_HEADLESS_FRAME_LIMIT=3 play 'local function f() end
local ok = pcall(function()
    while true do f() end
end)
print("after")' ''
check "a stop the boot script's pcall caught comes again past it, said with the place it was caught at" \
    '[ "$code" = 1 ] && ! said | grep -qx after &&
     grep -q "^ScriptError: _boot.lua:5: the frame [0-9]* has run for more than 3 s of wall-clock time (the time limit VQ_HEADLESS_FRAME_LIMIT); the stop at _boot.lua:3 was caught by the game'"'"'s code, and the script is stopped here$" "$work/err" &&
     page_says program.md "and a stop the game'"'"'s \`pcall\` catches comes again at its next step, said with the place of the stop it caught (\`_boot.lua:5: the frame 2 has run for more than 3 s ...; the stop at _boot.lua:3 was caught by the game'"'"'s code, and the script is stopped here\`)."'
VQ_HEADLESS_FRAME_LIMIT=3 play 'ThreadStart(function()
    print("hooking") debug.sethook(function() local function f() end while true do f() end end, "c")
    print("hooked")
end)' ''
check "a frame past the limit in the game's hook function: the process ended, said as program.md shows it" \
    '[ "$code" = 1 ] && [ "$(grep -c "^ScriptError" "$work/err")" = 1 ] && said | grep -qx hooking &&
     page_says program.md "$(grep "^ScriptError" "$work/err")"'

# ---- A call cut short, and an optional argument given as nil (docs/scripts.md): a function
# of a fixed count refuses the shorter call and gives no value; functions that take it read
# an argument left out as their default, and one given as nil by its kind.
play '
local home = ResourceGetGameDataHome()
Create(home .. "box.prop") PropertyCreate("box.prop", "Glow", "float") PropertySet("box.prop", "Glow", 0.5)
print("AgentGetName() gives " .. select("#", AgentGetName()) .. " values")
local ok, why = pcall(function() return tostring(AgentGetName()) end)
print("tostring: " .. tostring(ok) .. ", " .. why)
SubtitleSetCreateCallback()
PropertySet("box.prop", "Glow", nil)
print("Glow " .. PropertyGet("box.prop", "Glow"))
PropertySet("box.prop", "Glow")
print("Glow " .. PropertyGet("box.prop", "Glow"))
Create(home .. "keys.imap")
InputMapperActivate("keys.imap")
print("left out: active " .. tostring(InputMapperIsActive("keys.imap")))
local wanted = nil
InputMapperActivate("keys.imap", wanted)
print("nil: active " .. tostring(InputMapperIsActive("keys.imap")))
ThreadStart(function()
    FullScreen(false) Yield() FullScreen() Yield()
    print("left out: Windowed " .. tostring(PropertyGet("prefs.prop", "Windowed")))
    FullScreen(nil) Yield()
    print("nil: Windowed " .. tostring(PropertyGet("prefs.prop", "Windowed")))
    EngineQuit()
end)' ''
check "a call cut short of a fixed count: refused, said, no value; nil given to PropertySet only warns" \
    '[ "$code" = 1 ] && said | grep -qx "AgentGetName() gives 0 values" &&
     said | grep "^tostring: false, " | grep -qF "bad argument #1 to '"'"'tostring'"'"' (value expected)" &&
     grep -q "^ScriptError: _boot.lua:[0-9]*: AgentGetName: wrong number of arguments" "$work/err" &&
     grep -q "^ScriptError: _boot.lua:7: SubtitleSetCreateCallback: wrong number of arguments" "$work/err" &&
     grep -q "^ScriptWarning: _boot.lua:8: PropertySet: .*is given nil; nothing is set" "$work/err" &&
     ! grep -q "^ScriptError: _boot.lua:8:" "$work/err" &&
     grep -q "^ScriptError: _boot.lua:10: PropertySet: wrong number of arguments" "$work/err" &&
     [ "$(said | grep -c "^Glow 0.5$")" = 2 ]'
check "a call cut short of a function that takes it: the default; nil given: false" \
    'said | grep -qx "left out: active true" && said | grep -qx "nil: active false" &&
     said | grep -qx "left out: Windowed false" && said | grep -qx "nil: Windowed true"'
check "scripts.md says so" 'page_says scripts.md "How many arguments a call gives counts first. Most functions take exactly the arguments their prototype names ([Script functions](functions.md)) and refuse a call with more or fewer before they read any: \`SubtitleSetCreateCallback()\` says \`SubtitleSetCreateCallback: wrong number of arguments\` on \"ScriptError\", changes nothing" &&
    page_says scripts.md "and gives no value at all, not even nil, so that \`tostring(AgentGetName())\` fails once more, on Lua'"'"'s own \`bad argument #1 to '"'"'tostring'"'"' (value expected)\`; \`PropertySet(set, key)\` fails the run where \`PropertySet(set, key, nil)\` sets nothing and only warns." &&
    page_says scripts.md "An argument left out takes the function'"'"'s default; one given is read by its kind, nil included. A truth value given as nil is false: \`FullScreen()\` goes full screen where \`FullScreen(nil)\` switches to a window, \`InputMapperActivate(mapper)\` activates the mapper where \`InputMapperActivate(mapper, wanted)\` deactivates it while \`wanted\` is nil"'

# ---- What holds of Print, ChoreAddBlock, SceneOpen and SceneAdd (docs/functions.md).
play '
Print("PRINT" .. "ED-WORDS", 1, true) Print()
local home = ResourceGetGameDataHome()
Create(home .. "c.chore")
ChoreAddBlock("c", 0)
ChoreAddBlock("c", 0, 2, 0)
ChoreAddBlock("c", 0, 2, nil)
function hall() print("hall() called") end
SceneCreate("hall") SceneCreate("cellar") SceneCreate("attic")
SceneOpen("hall")
ThreadStart(function() Sleep(0.1) SceneAdd("cellar", nil) SceneAdd("attic") Sleep(0.1) print("end") EngineQuit() end)' ''
check "Print writes nothing anywhere" \
    '! grep -q "PRINTED-WORDS" "$work/err" "$work/out" && ! grep -rlq "PRINTED-WORDS" "$work/game" --exclude=_boot.lua'
check "ChoreAddBlock: the third argument said when left out, the fourth taken, nil there said" \
    'grep -q "^ScriptError: _boot.lua:5: ChoreAddBlock: argument 3 is missing; a number is taken" "$work/err" &&
     ! grep -q "^ScriptError: _boot.lua:6:" "$work/err" &&
     grep -q "^ScriptError: _boot.lua:7: ChoreAddBlock: argument 4 is nil; a number is taken" "$work/err"'
check "SceneOpen and SceneAdd: the entry left out calls the scene's own function, failing the run where there is none" \
    '[ "$code" = 1 ] && said | grep -qx "hall() called" && said | grep -qx "end" &&
     grep -q "^ScriptError: _boot.lua:11: SceneAdd: no function is named \"attic\" as the scene'"'"'s entry function is due; it calls nothing" "$work/err" &&
     ! grep "^ScriptError" "$work/err" | grep -q "cellar"'
check "functions.md says so" 'page_says functions.md "It writes nothing, anywhere: not on the console, the standard output or error, nor in a file, whatever its arguments." &&
    page_says functions.md "The third argument, the block'"'"'s start in seconds, must be given: left out, it is said on \"ScriptError\" (\`ChoreAddBlock: argument 3 is missing; a number is taken\`) and read as 0. The optional argument is the fourth" &&
    page_says functions.md "The entry function left out, the scene'"'"'s own is called: \`SceneOpen(\"hall\")\` calls \`hall()\` once the scene is open, and where the game defines no \`hall\` then, nothing is called and that is said on \"ScriptError\"" &&
    page_says functions.md "As SceneOpen'"'"'s: the entry function left out, the scene'"'"'s own is called"'

# ---- More arguments than a function reads (docs/functions.md's opening and SaveGame's
# page), SceneAdd's entry function (its page), a name given as nil, and what
# MoviePlayAndChorePlay gives (its page).
play '
local home = ResourceGetGameDataHome()
Create(home .. "figure.prop")
Create(home .. "wave.chore") ChoreSetLength("wave", 2)
function hall() end
function cellarIn() print("cellarIn() called") end
function atticIn() print("atticIn() called") end
SceneCreate("hall") SceneCreate("cellar") SceneCreate("attic") SceneCreate("den")
SceneOpen("hall")
ThreadStart(function() SceneHide("hall", false) end)
ThreadStart(function()
    Yield() Yield()
    AgentCreate("x7", "figure.prop", {x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 0}, "dining", true, "extra")
    local p = AgentGetPos("x7")
    print("x7 " .. p.x .. " " .. p.y .. " " .. p.z .. " " .. tostring(AgentIsHidden("x7")) .. " " .. tostring(AgentGetScene("x7") == SceneGetBottomScene()))
    SaveGame("slot", false, "extra")
    SaveGame("pictured")
    SaveGame("bare", false)
    SaveGame(undefinedSlot)
    SceneOpen(undefinedScene)
    SceneAdd("cellar", "cellarIn") SceneAdd("attic", atticIn) SceneAdd("den", "print(\"den text\")")
    Sleep(0.1)
    print("gave " .. select("#", MoviePlayAndChorePlay("intro.mkv", "wave")))
    EngineQuit()
end)
ThreadStart(function()
    repeat Yield() until ControllerFind("wave.chore")
    print("followed " .. tostring(ControllerIsPlaying(ControllerFind("wave.chore"))))
end)' ''
size() { stat -c %s "$work/game/$1" 2>/dev/null || echo 0; }
check "one argument too many: the optional arguments not read, said with the line" \
    'said | grep -qx "x7 0 0 0 false true" &&
     grep -q "^ScriptWarning: _boot.lua:13: AgentCreate: 7 arguments given; the arguments past the name and the set are not read$" "$work/err" &&
     grep -q "^ScriptWarning: _boot.lua:16: SaveGame: 3 arguments given; the arguments past the name are not read$" "$work/err" &&
     [ "$(size slot.save)" = "$(size pictured.save)" ] && [ "$(size slot.save)" -gt "$(size bare.save)" ]'
check "a name given as nil is said as nil" \
    'grep -q "^ScriptError: _boot.lua:19: SaveGame: argument 1 is nil; a name is taken$" "$work/err" &&
     grep -q "^ScriptError: _boot.lua:20: SceneOpen: argument 1 is nil; a name is taken$" "$work/err" && ! grep -q "is empty" "$work/err"'
check "SceneAdd takes the function's name, the function or a text" \
    'said | grep -qx "cellarIn() called" && said | grep -qx "atticIn() called" && said | grep -qx "den text"'
check "MoviePlayAndChorePlay gives nothing; its chore is followed through ControllerFind" \
    'said | grep -qx "gave 0" && said | grep -qx "followed true"'
check "functions.md says so" 'page_says functions.md "A call with more arguments than they read passes over the ones past, except where the function reads its optional arguments only up to a count: a call of more then reads none of them and is said on \"ScriptWarning\" with the script'"'"'s line. \`AgentCreate(\"x7\", \"figure.prop\", {x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 0}, \"dining\", true, \"extra\")\` makes the agent at the origin, shown, in the bottom scene, and says \`AgentCreate: 7 arguments given; the arguments past the name and the set are not read\`; \`SaveGame(\"slot\", false, \"extra\")\` saves with a picture and says \`SaveGame: 3 arguments given; the arguments past the name are not read\`." &&
    page_says functions.md "\`hasImage\` left out, the save has a picture; given, its truth value (\`false\` or nil: none). It is read only as the second of two arguments: \`SaveGame(\"slot\", false, \"extra\")\` saves with a picture, and says so on \"ScriptWarning\". A name given as nil (a misspelt variable) is said as nil (\`SaveGame: argument 1 is nil; a name is taken\`) and saves nothing." &&
    page_says functions.md "Given, the second argument is the function'"'"'s name or the function itself, as SceneOpen'"'"'s, or a script text run as it is" &&
    page_says functions.md "nil MoviePlayAndChorePlay(movie_file,chore) The engine'"'"'s prototype: \`controller MoviePlayAndChorePlay(movie_file,chore)\`." &&
    page_says functions.md "It gives no value, whatever the engine'"'"'s prototype says (nil where it plays nothing: a chore that does not load, a place it cannot wait). To follow the chore, find its controller from another thread while the movie plays, \`ControllerFind(\"wave.chore\")\`: the controller \`ChorePlay(\"wave\")\` would give."'

# ---- A text DoString runs (docs/scripts.md's table of callbacks), and a wake of a thread
# that is not asleep (docs/scripts.md).
play '
DoString("print(\"text: thread \" .. tostring(coroutine.running() ~= nil)) Yield() print(\"text: after its Yield\")")
print("top: goes on")
function OnSetupAgent(agent) DoString("print(\"setup text: thread \" .. tostring(coroutine.running() ~= nil))") end
function hall() end
SceneCreate("hall")
SceneOpen("hall")
sleeper = ThreadStart(function()
    Yield()
    ThreadSleep(GetCurrentThread())
    Yield()
    print("sleeper: woken")
end)
ThreadWake(sleeper)
ThreadStart(function()
    Yield() Yield() Yield()
    print("asleep after a wake before its sleep: " .. tostring(ThreadIsSleeping(sleeper)))
    ThreadWake(sleeper)
    Yield()
    EngineQuit()
end)' ''
check "DoString runs its text as a script thread at the top level, to its end in OnSetupAgent" \
    '[ "$(said | grep -v "^setup text" | head -n 3)" = "$(printf "%s\n" "text: thread true" "top: goes on" "text: after its Yield")" ] &&
     said | grep -qx "setup text: thread false" && ! said | grep -qx "setup text: thread true"'
check "a wake of a thread not asleep does nothing; its sleep waits for a wake of its own" \
    'said | grep -qx "asleep after a wake before its sleep: true" && said | grep -qx "sleeper: woken"'
check "scripts.md says so" 'page_says scripts.md "\`ThreadSleep\` and \`ThreadWake\` are counted (two sleeps need two wakes), and a wake counts only for a thread asleep: \`ThreadWake\` of a thread that is not asleep does nothing, and the thread'"'"'s next \`ThreadSleep\` still waits for a wake of its own." &&
    page_says scripts.md "| A text \`DoString\` runs | \`DoString\` | at the call, as a script thread of its own, at the boot script'"'"'s top level too: it may \`Yield\`, and the caller goes on at its first wait (in \`OnSetupAgent\`, to its end, as no thread) | the \`DoString\` call |"'

# ---- The quit override (docs/program.md): the boot script's function is replaced by the
# system file's at the scene's open; a quit it asks that nothing answers is named by the
# stall report.
play '
function AskQuit() print("the boot script asks") end
function hall() print("hall open") end
SceneCreate("hall")
SceneOpen("hall")' '20 close\n' '' '
local prefs = "prefs_project.prop"
Create(ResourceGetGameDataHome() .. "Properties\\Preferences\\" .. prefs)
PropertyCreate(prefs, "Engine Quit Override", "class String")
PropertySet(prefs, "Engine Quit Override", "AskQuit")
PropertyCreate(prefs, "LUA System File", "class String")
PropertySet(prefs, "LUA System File", "next.lua")
Save(prefs)
EngineQuit()' 'function AskQuit() print("the system file asks") end'
check "the system file's override replaces the boot script's at the scene's open; the quit left waiting is named" \
    '[ "$code" = 1 ] && [ "$(said)" = "$(printf "%s\n" "hall open" "the system file asks")" ] &&
     grep -q "^ScriptError: Nothing in the game can act any more (.*) and it never called EngineQuit; the player'"'"'s quit waits: the quit override \"AskQuit\" (the preference \"Engine Quit Override\") was called for it, and no script answered its question with EngineQuit: the headless run ends with exit code 1$" "$work/err"'
check "program.md says so" 'page_says program.md "Define it in the boot script as well when a quit may come before that (during an intro movie): at each scene open the system file'"'"'s function of the same name, where it defines one, replaces the boot script'"'"'s, so the boot script'"'"'s answers only the quits that come before the first scene opens." &&
    page_says program.md "a quit the player asked, which the quit override was called for and no script let through, is named last: \`; the player'"'"'s quit waits: the quit override \"AskQuit\" (the preference \"Engine Quit Override\") was called for it, and no script answered its question with EngineQuit\`"'

# ---- An optional scene given as nil (docs/scripts.md).
play '
Create(ResourceGetGameDataHome() .. "figure.prop")
function hall() end
function cellar() end
SceneCreate("hall") SceneCreate("cellar")
SceneOpen("hall")
ThreadStart(function()
    SceneHide("hall", false) SceneAdd("cellar") Yield() Yield()
    local a, b = CursorGet3DOrigin(nil), CursorGet3DOrigin()
    local c, d = CursorGet3DDirection(nil), CursorGet3DDirection()
    print("ray " .. tostring(a.x == b.x and a.y == b.y and a.z == b.z and c.x == d.x and c.y == d.y and c.z == d.z))
    AgentCreate("guard", "figure.prop", {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, nil)
    print("guard in the bottom scene " .. tostring(AgentGetScene("guard") == SceneGetBottomScene()))
    AgentCreate("porter", "figure.prop", nil)
    local p = AgentGetWorldPos("porter")
    print("porter at the origin " .. tostring(p.x == 0 and p.y == 0 and p.z == 0))
    AgentSetRot("guard", {x = 0, y = 30, z = 0})
    local point = {x = 3, y = 2, z = 5}
    local y1, p1 = AgentGetAnglesTo("guard", point, nil)
    local y2, p2 = AgentGetAnglesTo("guard", point)
    print("angles alike " .. tostring(y1 == y2 and p1 == p2 and y1 ~= 0))
    EngineQuit()
end)' ''
check "nil for an optional scene is the bottom scene, and for an optional vector none, in silence" \
    'said | grep -qx "ray true" && said | grep -qx "guard in the bottom scene true" && said | grep -qx "porter at the origin true" &&
     said | grep -qx "angles alike true" && ! grep -q "^ScriptError" "$work/err" && [ "$code" = 0 ]'
check "scripts.md says so" 'page_says scripts.md "An optional scene given as nil is the bottom scene, as left out, in silence: \`CursorGet3DOrigin(nil)\` gives what \`CursorGet3DOrigin()\` gives, and \`AgentCreate(name, set, position, rotation, nil)\` makes the agent in the bottom scene. So is an optional vector given as nil: \`AgentCreate(name, set, nil)\` makes the agent at the origin, and \`AgentGetAnglesTo(agent, point, nil)\` measures from the agent'"'"'s own position, as \`AgentGetAnglesTo(agent, point)\` does."'

# ---- ThreadStart (docs/functions.md): the arguments past the function passed to it; none refused.
play 'function f(a, b) print("f " .. a .. " " .. b) Yield() print("after") end
print("gives " .. select("#", ThreadStart()))
ThreadStart(f, 1, "a")
print("started")
EngineQuit()' ''
check "ThreadStart passes the arguments past the function to it, at once; without one it starts nothing, said" \
    '[ "$(said | head -3 | tr "\n" ";")" = "gives 0;f 1 a;started;" ] &&
     grep -qx "ScriptError: _boot.lua:2: ThreadStart: argument 1 is missing; a function is taken" "$work/err"'
check "functions.md says so" 'page_says functions.md "Takes any count: the arguments past the function are passed to it." &&
    page_says functions.md "It runs the function at once, inside the call, to its first \`Yield\` or wait, with the arguments past it (\`ThreadStart(f, 1, \"a\")\` calls \`f(1, \"a\")\`), and gives the thread. Without a function nothing starts and no value is given: \`ThreadStart()\` says \`ThreadStart: argument 1 is missing; a function is taken\` on \"ScriptError\"."'

# ---- A precompiled chunk DoString is given (docs/scripts.md): refused as a script file's is.
play 'DoString(string.dump(function() print("ran") end))' ''
check "DoString refuses a precompiled chunk: nothing runs, said, exit code 1" \
    '[ "$code" = 1 ] && ! said | grep -qx ran &&
     grep -aq "^ScriptError: _boot.lua:1: the script text \".*\" does not compile: precompiled scripts are not loaded$" "$work/err"'
check "scripts.md says so" 'page_says scripts.md "so does \`DoString\`: \`DoString(string.dump(f))\` runs nothing and says \`the script text \"...\" does not compile: precompiled scripts are not loaded\` on \"ScriptError\"."'

# ---- WalkBoxesDisableAreaAroundAgent's amount given as nil (its page takes a number or a vector).
play 'WalkBoxesDisableAreaAroundAgent("floor", "crate", nil) EngineQuit()' ''
check "WalkBoxesDisableAreaAroundAgent: nil said with the two kinds taken" \
    'grep -q "^ScriptError: _boot.lua:1: WalkBoxesDisableAreaAroundAgent: argument 3 is nil; a number or a vector is taken$" "$work/err"'
check "functions.md says so" 'page_says functions.md "This can be a single size for uniform or a vector for non-proportional"'

# ---- Numbers (docs/scripts.md): a game counts, prints and writes numbers, sets a float
# key, and measures game time under a time scale; then a loop past 2^24, and one whose
# body calls a function of its own, under a small frame limit.
play '
local n = 0 for t = 0, 1, 0.1 do n = n + 1 end
print("turns " .. n)
print("sums " .. tostring(0.1 + 0.2 == 0.3) .. " " .. tostring(16777216 + 1 == 16777216))
print(table.concat({"texts", tostring(0.7), tostring(1/3), tostring(16777217), tostring(1e10), 1e-7, 3e38, tostring(1e39)}, " "))
print("concat " .. 1/3 .. " " .. string.format("%s", 0.7))
print("formats " .. string.format("%.3f %.10f %d", 0.7, 0.7, -2.7))
print(table.concat({"past 2^24", tostring(2^31), tostring(123456789), tostring(1e13), tostring(2^47),
    tostring(tonumber(tostring(123456789)) == 123456789), string.format("%d", 2^31), string.format("%d", 123456789)}, " "))
io.write(0.7, " ", 1/3, "\n")
print("time " .. os.time() % 128)
local home = ResourceGetGameDataHome()
Create(home .. "n.prop")
PropertyCreate("n.prop", "Third", "float") PropertySet("n.prop", "Third", 1/3)
print("key " .. tostring(PropertyGet("n.prop", "Third") == 1/3))
ThreadStart(function()
    local t0 = GetTotalTime()
    SetTimeScale(2)
    for i = 1, 50 do Yield() end
    local spent = GetTotalTime() - t0
    print("game time " .. tostring(spent > 1.9 and spent < 2.1))
    EngineQuit()
end)' ''
check "numbers count, compare and print as floats; a float key crosses unchanged" \
    'said | grep -qx "turns 10" && said | grep -qx "sums true true" &&
     said | grep -qx "texts 0.7 0.33333334 16777216 10000000000 1e-07 3e+38 inf" &&
     said | grep -qx "concat 0.33333334 0.7" && said | grep -qx "formats 0.700 0.6999999881 -2" && said | grep -qx "past 2^24 2147483648 123456792 9999999827968 1.4073749e+14 true 2147483648 123456792" &&
     grep -qx "0.7 0.33333334" "$work/out" && said | grep -qx "time 0" && said | grep -qx "key true" &&
     said | grep -qx "game time true" && [ "$code" = 0 ]'
play '
local home = ResourceGetGameDataHome()
Create(home .. "n.prop")
PropertyCreate("n.prop", "Count", "int")
PropertySet("n.prop", "Count", 2.75) print("count " .. PropertyGet("n.prop", "Count"))
PropertySet("n.prop", "Count", 3e9) print("count " .. PropertyGet("n.prop", "Count"))
PropertyCreate("n.prop", "Big", "long") print("long " .. tostring(PropertyExists("n.prop", "Big")))
EngineQuit()' ''
check "an int key holds the whole part of a number within an int range, and says what it cut; no key of a number type scripts do not count in" \
    'said | grep -qx "count 2" && said | grep -qx "count 2147483648" && said | grep -qx "long false" &&
     grep -q "^ScriptWarning: _boot.lua:5: PropertySet: .*\"Count\".* is 2.75, a number with a fraction; the int key holds 2$" "$work/err" &&
     grep -q "^ScriptWarning: _boot.lua:6: PropertySet: .*\"Count\".* is 3000000000, past an int.s range (-2147483648 to 2147483647); the int key holds 2147483647$" "$work/err" &&
     [ "$(grep -c "^ScriptError: _boot" "$work/err")" = 1 ] &&
     grep -q "^ScriptError: _boot.lua:7: PropertyCreate: \"long\" is a number type scripts do not count in: .*\"int\" and \"float\"" "$work/err"'
play 'for i = 16777215, 16777300 do end' ''
check "a loop past 2^24 meets the loop guard" 'grep -qx "ScriptError: _boot.lua:1: LUA infinite loop detected!" "$work/err"'
# ---- Long loops (docs/scripts.md): every way a loop reaches a Lua function of its own
# restarts the count, in a thread; a loop of pcall(error) runs none and meets the guard.
play 'ThreadStart(function()
local function f() end local function fail() error("bad item") end
local T = setmetatable({}, {__index = function() return 1 end})
local co = coroutine.wrap(function() while true do coroutine.yield() end end)
local pair = {2, 1}
local turns = 0
for i = 1, 30000 do
  pcall(fail) xpcall(fail, tostring) local x = T.y co() table.sort(pair, function(a, b) return a < b end)
  string.gsub("a", "a", f) turns = turns + 1
end
local gen = coroutine.wrap(function() for i = 1, 60000 do coroutine.yield(i) end end)
for v in gen do turns = turns + 1 end
print("turns " .. turns)
for i = 1, 30000 do pcall(error, "x") end
end)' ''
check "a loop reaching a Lua function through pcall, xpcall, a metamethod, a resume, a comparator, gsub and a generator runs to its end" \
    'said | grep -qx "turns 90000"'
check "a loop of pcall(error) meets the loop guard" \
    'grep -qx "ScriptError: ThreadStart at _boot.lua:1: _boot.lua:14: LUA infinite loop detected!" "$work/err"'
check "scripts.md says so" 'page_says scripts.md "Each run of a Lua function of the script'"'"'s starts the count afresh, however the loop reaches it: a call, \`pcall\` or \`xpcall\` (also when the function fails), a coroutine resumed (\`coroutine.resume\`, a \`coroutine.wrap\` function, a generic \`for\` over one), a metamethod, or a library function that calls it back (\`table.sort\`'"'"'s comparator, \`string.gsub\`'"'"'s function). The engine'"'"'s functions and Lua'"'"'s own library (\`math.floor\`, \`table.insert\`, \`pcall(error, \"x\")\`) run no Lua function of the script'"'"'s and do not count."'
VQ_HEADLESS_FRAME_LIMIT=2 play 'ThreadStart(function()
local function f() end
for i = 16777215, 16777300 do f() end
end)' ''
check "a loop past 2^24 that calls a function of its own is stopped by the frame limit" \
    '[ "$code" = 1 ] && grep -q "^ScriptError: .*_boot.lua:3: the frame .* has run for more than 2 s of wall-clock time" "$work/err"'
check "scripts.md says so" 'page_says scripts.md "So \`for t = 0, 1, 0.1 do\` turns 10 times, and \`0.1 + 0.2 == 0.3\` is true. Integers are exact up to 2^24 (16,777,216); past it they round to the nearest float: \`16777216 + 1 == 16777216\` is true" &&
    page_says scripts.md "(a float key set to \`1/3\` reads back equal to \`1/3\`)" &&
    page_says scripts.md "A numeric \`for\` that counts past 2^24 never ends, since adding 1 changes nothing there: the loop guard stops it ([Long loops](#long-loops)), or, where its body calls a Lua function, the frame'"'"'s wall-clock limit" &&
    page_says scripts.md "A number'"'"'s text (\`tostring\`, \`..\`, \`string.format(\"%s\")\`, \`io.write\`) is the one Lua 5.0 wrote for a float. A whole number below 1e14 is written with all of its digits, the value the variable holds, as \`string.format(\"%d\")\` writes it: \`tostring(16777217)\` is \"16777216\", \`tostring(2^31)\` is \"2147483648\", \`tostring(123456789)\` is \"123456792\" (the float nearest to 123,456,789) and \`tostring(1e13)\` is \"9999999827968\". Any other number is the shortest decimal that reads back as the same float: \`tostring(0.7)\` is \"0.7\" and \`tostring(1/3)\` is \"0.33333334\". A text is written without an exponent from 1e-4 to below 1e14 (\`tostring(1e10)\` is \"10000000000\") and with one beyond (\`1e-07\`, \`3e+38\`, \`tostring(2^47)\` is \"1.4073749e+14\"), and a number past the float'"'"'s range is infinite (\`tostring(1e39)\` is \"inf\"). Every such text reads back as the number it was written from." &&
    page_says scripts.md "\`string.format(\"%.3f\", 0.7)\` is \"0.700\", and \`string.format(\"%.10f\", 0.7)\` is \"0.6999999881\", the float'"'"'s own digits. \`string.format(\"%d\", n)\` writes n'"'"'s whole part (\`string.format(\"%d\", -2.7)\` is \"-2\")" &&
    page_says scripts.md "A property key holds a number as its type does. Scripts count in two of the engine'"'"'s number types: a \`\"float\"\` key holds the number itself, an \`\"int\"\` key its whole part within an int'"'"'s range (-2147483648 to 2147483647); a number with a fraction, or one past that range, is said on \"ScriptWarning\" with the value the key holds (\`PropertySet(set, \"Count\", 2.75)\`: \`... is 2.75, a number with a fraction; the int key holds 2\`; \`3e9\`: \`... is 3000000000, past an int'"'"'s range (-2147483648 to 2147483647); the int key holds 2147483647\`, which a script reads back as the float 2147483648). No script number sets a key of the engine'"'"'s other number types (\`\"char\"\`, \`\"short\"\`, \`\"long\"\`, \`\"double\"\` and the unsigned ones), and none reads back as a number, so \`PropertyCreate\` of one makes no key and says so on \"ScriptError\", naming \`\"int\"\` and \`\"float\"\`." &&
    page_says scripts.md "\`os.time()\` is rounded to a float too: at today'"'"'s dates, some 1.8 billion seconds, to a multiple of 128 seconds" &&
    page_says scripts.md "For durations in the game use \`GetTotalTime()\`, the game'"'"'s seconds since it started (scaled by \`SetTimeScale\`)"'

# ---- Numbers past an integer's range (docs/scripts.md): each call of the page's examples.
play '
local function d(n) return string.format("%d", n) end
print("whole " .. string.sub("hello", 2.9))
print("past " .. string.len(string.rep("ab", -2^31 - 256)) .. " " .. string.len(string.sub("hello", 1e30)))
local v = math.random(1, 2^31)
print("drawn " .. tostring(v >= 1 and v <= 2^31 and v == math.floor(v)))
print("select " .. tostring(pcall(select, 0/0, "a")) .. " " .. tostring(pcall(select, 0, "a")))
print("date " .. tostring(os.date("!%Y", 1e30)))
print("format " .. select(2, pcall(function() local s = string.format("%d", 0/0) return s end)) .. " " .. string.format("%d", 1e30))
local t = {1, 2} table.setn(t, -100)
print("size " .. table.getn(t))
EngineQuit()' ''
check "a number past an integer range is taken as its end; a format refuses NaN" \
    'said | grep -qx "whole ello" && said | grep -qx "past 0 0" && said | grep -qx "drawn true" &&
     said | grep -qx "select false false" && said | grep -qx "date nil" &&
     said | grep -qxF "format _boot.lua:9: bad argument #2 to '"'"'format'"'"' (number has no integer representation) 9223372036854775807" &&
     said | grep -qx "size 2" && [ "$code" = 0 ]'
check "scripts.md says so" 'page_says scripts.md "it takes the number'"'"'s whole part, toward zero (\`string.sub(\"hello\", 2.9)\` is \"ello\"), and a number past the range that whole number is kept in as that range'"'"'s nearer end, NaN as 0: \`string.rep(\"ab\", -2^31 - 256)\` is \"\", \`string.sub(\"hello\", 1e30)\` is \"\", \`math.random(1, 2^31)\` draws a whole number from 1 to 2^31, and \`select(0/0, \"a\")\` is refused as \`select(0, \"a\")\` is." &&
    page_says scripts.md "where a time so far off is no date (\`os.date(\"!%Y\", 1e30)\` is nil)" &&
    page_says scripts.md "\`string.format\`'"'"'s \`%c\`, \`%d\`, \`%i\`, \`%o\`, \`%u\`, \`%x\` and \`%X\` refuse NaN and the infinities (\"bad argument #2 to '"'"'format'"'"' (number has no integer representation)\") and write a finite number past 64 bits as the range'"'"'s end (\`string.format(\"%d\", 1e30)\` is \"9223372036854775807\")." &&
    page_says scripts.md "A negative size given to \`table.setn\` is no size: the table is counted (after \`local t = {1, 2} table.setn(t, -100)\`, \`table.getn(t)\` is 2)."'

if [ "$fails" != 0 ]; then echo "--- the last game's console:"; tail -20 "$work/err"; fi
[ "$fails" = 0 ] && echo "the pages' statements hold"
exit "$fails"
