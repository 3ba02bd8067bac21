#!/usr/bin/env bash
# The sample game end to end, as ./run.sh builds and runs it, in a temporary folder:
# made once, then played; a second play reports the run count the first wrote into
# the game folder's prefs.prop.
# Usage: test.sh <build folder>
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
game="$work/game"
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }
# The script's printed lines, frame numbers left out, and without the frames the chime
# and the line started at, which check_audio.py reads; the game's text is Windows-1252
# (what its fonts draw), which the console writes in UTF-8.
# The figure's bones and its walk's length are measured (figure_checks reads them).
said() {
    sed -n 's/^ScriptOutput: //p' "$1" |
        sed '/^Chime at frame /d; /^Line at frame /d; s/ at frame [0-9]*$//; s/ after [0-9]* frames$//' |
        sed '/^Figure [a-z ]*: head /d; /^Figure arrived: /d; /^Figure.s jaw opened /d; /^Figure.s feet /d; /^Figure.s style guide: /d'
}
# The dialog in each language: the cube's welcome, the figure's answer, the cube's
# prompt, its choices as shown, the lamp's line, the figure's fallback line, the
# goodbye, and the figure's solo line.
dialog_english=("Welcome to the cube's dialog." "Hello, cube! I walked all the way here." "Press 1 or 2 to answer."
                "1: Tell me about the light. | 2: Goodbye!" "The lamp shines from the upper left."
                "Is it always this quiet here?" "Goodbye, then." "A cube that talks. Well, well.")
dialog_french=("Bienvenue dans le dialogue du cube." "Salut, le cube ! Je suis venu à pied." "Appuie sur 1 ou 2 pour choisir."
               "1: Parle-moi de la lampe. | 2: Au revoir !" "La lampe brille en haut, sur la gauche."
               "C'est toujours aussi calme ici ?" "Au revoir, alors." "Un cube qui parle. Tiens, tiens.")
# $1 the run count; $2 the line in the current language (the english one by default),
# whose text without the language is also the subtitle's; the language also chooses
# the dialog's lines.
expected() {
    local line="${2:-english: Hello from the sample game.}"
    local -n said_lines="dialog_${line%%:*}"
    printf '%s\n' "Hello from the sample game!" "Run count: $1" "$line" "Word in the tigers: TIGER" "Tick 1" \
        "Entered the scene: sample.scene, sample_camera, sample_camera_figure, sample_caption, sample_cube, sample_figure, sample_figure_shadow, sample_ground, sample_light, sample_subtitle" \
        "On the floor: true" "Over the gap: false" \
        "Set up the scene agent" "Ambient: 0.00 0.00 0.00" \
        "Before the show: ambient 0.00 0.00 0.00, caption: The sample game's cube" "Set up sample_camera" \
        "Set up sample_light" "Set up sample_cube" "Set up sample_ground" "Set up sample_figure" "Set up sample_camera_figure" \
        "Set up sample_caption" "Set up sample_subtitle" "Set up sample_figure_shadow" "Ambient: 0.00 0.00 0.00" "Tick 2" \
        "Ambient: 0.06 0.05 0.22" "Walk to: -0.667 -0.500 -0.182" "Tick 3" \
        "Dawn over, ambient: 0.35 0.30 0.30, caption: A chore turned the cube" \
        "Subtitles begin" "Subtitle: ${line#*: }" "Arrived at: -0.667 -0.500 -0.182" \
        "Subtitle gone" "Subtitles end" "Morning: 0.12 s, its controller 0.12 s" \
        "Figure walks to: 0.95 -0.50 0.10" "Caption: 1 page, 24 high" "Hopped back: sample_cube at 0.000 -0.500 0.000" \
        "Dialog begins" "Solo item: musing" "Subtitles begin" "Subtitle: ${said_lines[7]}" \
        "Figure's style idle: polite" "Camera: sample_camera_figure" "Figure gestures: bow" "Figure gestures: bow" "Subtitle gone" \
        "Subtitles end" "Figure's style idle: none" "Camera: sample_camera" "Dialog ends" \
        "Dialog begins" "Branch: START" "Item: hello" \
        "Subtitles begin" "Subtitle: ${said_lines[0]}" "Figure's style idle: calm" "Subtitle gone" "Subtitle: ${said_lines[1]}" \
        "Figure's style idle: cheerful" "Camera: sample_camera_figure" "Figure gestures: wave" "Subtitle gone" \
        "Subtitle: ${said_lines[2]}" "Camera: sample_camera" "Subtitle gone" \
        "Subtitles end" "Choices: ${said_lines[3]}" "Figure's style idle: polite" "Item: light" "Chose 1" "Branch: light" \
        "Item: shining" "Subtitles begin" "Subtitle: ${said_lines[4]}" "Subtitle gone" "Subtitles end" \
        "Item: wondering, the fallback" "Subtitles begin" "Subtitle: ${said_lines[5]}" \
        "Figure's style idle: puzzled" "Camera: sample_camera_figure" "Figure gestures: shrug" "Subtitle gone" "Subtitles end" "Camera: sample_camera" \
        "Left branch: light" \
        "Choices: ${said_lines[3]}" "Figure's style idle: polite" "Item: goodbye" "Chose 2" \
        "Subtitles begin" "Subtitle: ${said_lines[6]}" "Subtitle gone" "Subtitles end" "Left branch: START" \
        "Dialog ends" "Sample game: goodbye" "Figure's style idle: none"
}
# True when the play's printed arrival is within 0.01 of its printed target on each axis,
# and on the floor of sample_floor.wbox: y -0.5, x -3..3, z -2..2, not in the missing
# quad x 2..3, z 1..2.
arrived_on_floor() {
    said "$1" | awk '
        /^Walk to: / { tx = $3; ty = $4; tz = $5; walk = 1 }
        /^Arrived at: / { ax = $3; ay = $4; az = $5; arrived = 1 }
        function off(a, b) { return a > b ? a - b : b - a }
        END {
            if (!walk || !arrived) exit 1
            if (off(ax, tx) > 0.01 || off(ay, ty) > 0.01 || off(az, tz) > 0.01) exit 1
            if (off(ay, -0.5) > 0.01 || ax < -3 || ax > 3 || az < -2 || az > 2) exit 1
            if (ax > 2 && az > 1) exit 1
        }'
}
# True when the screenshot $1, $2 x $3, matches golden/$4.png (VQ_UPDATE_GOLDENS=1
# rewrites it), with check_shot.py's other checks after them; if not, the picture is
# kept as ${TMPDIR:-/tmp}/$4.actual.png.
like_golden() {
    local shot=$1 width=$2 height=$3 name=$4
    shift 4
    python3 "$here/check_shot.py" "$shot" "$width" "$height" "$@" --golden "$here/golden/$name.png" --png "$work/$name.png" ||
        { cp "$work/$name.png" "${TMPDIR:-/tmp}/$name.actual.png" && echo "the picture: ${TMPDIR:-/tmp}/$name.actual.png"; false; }
}
# True when the show's caption stayed at least 2 s after the show (100 frames of the
# headless clock's 50 a second) before the script set its own.
caption_held() {
    sed -n 's/^ScriptOutput: //p' "$1" | awk '
        /^Dawn over, .* at frame [0-9]+$/ { over = $NF }
        /^Caption: .* at frame [0-9]+$/ { set = $NF }
        END { if (!over || !set || set - over < 100) exit 1 }'
}
# True when the figure's bones, as the play's script read them, looked right: its head
# within 10 degrees of the cube while it spoke, its jaw open at some point of its line
# and shut (under half a degree) after it and while it stood, and its feet, standing
# and once its walk is over, at their standing height (0.04 above its origin, within
# 0.01: mid-stride one is 0.06 or more).
figure_checks() {
    sed -n 's/^ScriptOutput: //p' "$1" | awk '
        /^Figure speaking: head / { speaking = 1; head = $4 }
        /^Figure.s jaw opened up to / { opened = $6 }
        /^Figure after speaking: / { after = 1; shut = $(NF - 2) }
        /^Figure standing: / { standing = 1; rest = $(NF - 2) }
        /^Figure.s feet / { feet[$3 == "standing:" ? "standing" : "walked"] = $(NF - 4) " " $(NF - 3) }
        function off(a) { return a > 0.04 ? a - 0.04 : 0.04 - a }
        END {
            if (!speaking || !after || !standing || !("standing" in feet) || !("walked" in feet)) exit 1
            if (head > 10 || opened <= 2 || shut > 0.5 || rest > 0.5) exit 1
            for (when in feet) {
                split(feet[when], h, " ")
                if (off(h[1]) > 0.01 || off(h[2]) > 0.01) { print "feet " when ": " feet[when]; exit 1 }
            }
        }'
}

"$here/sample.sh" make "$build" "$game" >"$work/out" 2>"$work/err"; code=$?
check "make: exit code 0" '[ "$code" = 0 ]'
check "make: the archive holds the scripts, the ticker only enciphered" \
    'grep -q "^_boot.lua" "$work/out" && grep -q "^sample_ticker.lenc" "$work/out" && ! grep -q "^sample_ticker.lua" "$work/out"'
check "make: the maker wrote the defaults" 'grep -q "ScriptOutput: Wrote .*prefs_sample.prop" "$work/err"'
check "make: the archive holds the scene and the scene module the engine wrote" \
    'grep -q "^sample.scene" "$work/out" && grep -q "^module_scene.prop" "$work/out"'
check "make: the scene holds two cameras, a light, the cube, the figure, the cube's caption and the subtitle's text, each with its property file packed" \
    'grep -q "ScriptOutput: Wrote .*sample.scene: sample.scene, sample_camera, sample_camera_figure, sample_caption, sample_cube, sample_figure, sample_ground, sample_light, sample_subtitle$" "$work/err" &&
     grep -q "^sample_camera_figure.prop" "$work/out" && grep -q "^sample_figure.prop" "$work/out" &&
     grep -q "^sample_camera.prop" "$work/out" && grep -q "^sample_light.prop" "$work/out" &&
     grep -q "^sample_cube.prop" "$work/out" && grep -q "^sample_caption.prop" "$work/out" && grep -q "^sample_subtitle.prop" "$work/out"'
check "make: the caption's font, made with FontCreate, is packed" 'grep -qi "^dejavu_sans_14.font" "$work/out"'
# A key type the engine does not know at start-up makes it refuse the whole file.
check "make: the engine reads every property file the maker uses" '! grep -q "unknown key type" "$work/err"'
# A line laid out or played with no language current has no text and no voice.
check "make: no \"GameData\" report: the maker builds its lines with a language current" '! grep -aq "^GameData" "$work/err"'
check "make: every agent derives from its module, and every key the maker sets exists" \
    '! grep -q "ScriptOutput: No module_" "$work/err" && ! grep -q "^ScriptError" "$work/err"'
check "make: the cube program wrote the cube's and the ground's meshes and textures, and they are packed" \
    'grep -q "^sample_cube.d3dmesh" "$work/out" && grep -q "^sample_cube.d3dtx" "$work/out" &&
     grep -q "^sample_ground.d3dmesh" "$work/out" && grep -q "^sample_ground.d3dtx" "$work/out"'
check "make: the intro movie is packed" 'grep -q "^sample_intro.mkv" "$work/out"'
check "make: the chime is packed, and line 1's voice is in each language's folder" \
    'grep -q "^sample_chime.aud" "$work/out" && [ -s "$game/Pack/Localized/english/1.vox" ] && [ -s "$game/Pack/Localized/french/1.vox" ]'
check "make: the figure's mesh, skeleton, shadow, animations, style guide and step sound are packed" \
    '(for file in sample_figure.d3dmesh sample_figure.skl sample_figure_shadow.d3dmesh sample_figure_walk.anm \
                sample_figure_idle.anm sample_figure_face.anm sample_figure_eyes.anm sample_figure_wave.anm \
                sample_figure_bow.anm sample_figure_shrug.anm figure.style sample_step.aud sample_waiting.chore; do
         grep -q "^$file" "$work/out" || exit 1
     done)'
check "make: every spoken line has its voice and its lip-sync in each language's folder" \
    '(for language in english french; do
         for id in 1 2 3 6 7 8 9 10; do
             [ -s "$game/Pack/Localized/$language/$id.vox" ] && [ -s "$game/Pack/Localized/$language/$id.anm" ] || exit 1
         done
     done)'
check "make: the hello, a chore of line 1 the maker script built, is packed" \
    'grep -q "ScriptOutput: Wrote sample_hello.chore, " "$work/err" && grep -q "^sample_hello.chore" "$work/out"'
check "make: the maker built the dawn animation key by key, and it is packed" \
    'grep -q "ScriptOutput: Wrote sample_dawn.anm, 0.12 s long" "$work/err" && grep -q "^sample_dawn.anm" "$work/out"'
check "make: the cube program wrote the walk boxes of the floor, and they are packed" 'grep -q "^sample_floor.wbox" "$work/out"'
check "make: the show, made with the chore editing operations, is packed" 'grep -q "^sample_show.chore" "$work/out"'
check "make: the morning, a chore the maker script built, is packed" \
    'grep -q "ScriptOutput: Wrote sample_morning.chore, 0.12 s long" "$work/err" && grep -q "^sample_morning.chore" "$work/out"'
check "make: the two language databases, made with the language functions, are packed" \
    'grep -q "ScriptOutput: Wrote english.langdb, line 1: \[calm\] Hello from the sample game.$" "$work/err" &&
     grep -q "^english.langdb" "$work/out" && grep -q "^french.langdb" "$work/out"'

check "make: the dialog, its speaker's map, its chore and its keys' input mapper are packed" \
    'grep -q "^sample.dlg" "$work/out" && grep -q "^sample.aam" "$work/out" && grep -q "^greeting.chore" "$work/out" &&
     grep -q "^sample_dialog.imap" "$work/out"'

"$here/sample.sh" play "$build" "$game" >/dev/null 2>"$work/err1"; code=$?
check "first play: exit code 0" '[ "$code" = 0 ]'
check "first play: greeting, run 1, the thread's ticks, the show's key on its way and its caption, the walk to the click, the hop back to the start, the dialog answered with keys 1 and 2, the quit" '[ "$(said "$work/err1")" = "$(expected 1)" ]'
check "first play: the show's caption stays 2 s or more, long enough to be read, before the script's" 'caption_held "$work/err1"'
check "first play: the scheduled click walked the cube to the clicked place on the floor" 'arrived_on_floor "$work/err1"'
check "first play: the figure's \"Style Guide\" names its packed guide as the style module finds it (the name and \".style\")" \
    'guide=$(sed -n "s/^ScriptOutput: Figure.s style guide: //p" "$work/err1") && [ -n "$guide" ] &&
     grep -qiE "^$guide\.style[[:space:]]" "$work/out"'
check "first play: the engine reads every property file of the game, and the scripts run without errors" \
    '! grep -q "unknown key type" "$work/err1" && ! grep -q "^ScriptError" "$work/err1"'
# The play's own reports on the engine's console: its data must give none (an agent whose
# chores key a value it has no key for, two animations driving one agent's style ...);
# lines on the console's own channel are allowed only empty (two, at start-up).
check "first play: the engine reports nothing on its console about the game's data" \
    '! grep -aE "^Console: .+" "$work/err1"'
check "first play: no \"GameData\" report" '! grep -aq "^GameData" "$work/err1"'
check "first play: no failed-open report for the optional files (a dialog line's voice and lip-sync)" \
    '! grep -q "could not open" "$work/err1"'
check "first play: prefs.prop written" '[ -s "$game/prefs.prop" ]'
check "first play: the script's screenshot written, as large as the window, showing the cube where the click sent it, its caption and the line's subtitle" \
    'python3 "$here/check_shot.py" "$game/Pack/sample.bmp" 800 600 --cube --caption --subtitle --at 560 420'
check "first play: the dialog's screenshot, showing the cube and the greeting's first line" \
    'python3 "$here/check_shot.py" "$game/Pack/sample_dialog.bmp" 800 600 --cube --subtitle'
check "first play: the figure standing in its idles, mid-stride on its walk, and speaking with its head turned to the cube and standing on both feet, as the goldens show them" \
    '(for shot in idle walk speaking; do
         like_golden "$game/Pack/sample_figure_$shot.bmp" 800 600 "sample_figure_$shot" || exit 1
     done)'
check "first play: the figure's bones, read by the script: its head to the cube while it speaks, its jaw open while its voice plays and shut after, its feet on the floor standing and after its walk" \
    'figure_checks "$work/err1"'
check "first play: the chime and the spoken line in its sound, as oggdec and speexdec decode them, where the script started them" \
    '/usr/bin/python3 "$here/check_audio.py" "$game" "$work/err1"'
check "first play: the intro movie's tone in its sound, at the music volume (the preferences' 1)" \
    '/usr/bin/python3 "$here/check_intro.py" sound "$game" "$game/sample.wav" 1'
cp "$game/prefs.prop" "$work/prefs-after-first.prop"
cp "$game/sample.wav" "$work/first.wav"

"$here/sample.sh" play "$build" "$game" >/dev/null 2>"$work/err2"; code=$?
check "second play: exit code 0" '[ "$code" = 0 ]'
check "second play: the count the first wrote, plus one" '[ "$(said "$work/err2")" = "$(expected 2)" ]'
check "second play: the sound of the first, sample for sample" 'cmp -s "$work/first.wav" "$game/sample.wav"'

# The count lives in that file: the first play's file gives 2 again.
cp "$work/prefs-after-first.prop" "$game/prefs.prop"
"$here/sample.sh" play "$build" "$game" >/dev/null 2>"$work/err3"; code=$?
check "the first play's prefs.prop again: run 2 again" '[ "$code" = 0 ] && [ "$(said "$work/err3")" = "$(expected 2)" ]'

# Drawn small, in a copy of the game folder (the window size stays in its prefs.prop):
# the picture matches the golden (VQ_UPDATE_GOLDENS=1 rewrites it).
cp -r "$game" "$work/small"
"$here/sample.sh" play "$build" "$work/small" sample_small.lua >/dev/null 2>"$work/err4"; code=$?
check "small play: exit code 0" '[ "$code" = 0 ]'
check "small play: the cube, its caption and the subtitle in a 320 x 240 picture that matches the golden" \
    'like_golden "$work/small/Pack/sample.bmp" 320 240 sample_small --cube --caption --subtitle'

check "small play: the screenshot during the intro movie matches FFmpeg's decode of its picture" \
    '/usr/bin/python3 "$here/check_intro.py" picture "$work/small" "$work/small/Pack/sample_intro.bmp"'

# The language chosen by the engine command: the user's prefs.prop names the french
# database afterwards, and the next play speaks french.
(cd "$game" && env -u VQ_INPUT_SCHEDULE VQ_PLATFORM=headless VQ_DEBUG_OUTPUT=1 "$build/program/vqengine" \
    SetLanguageDatabase french) >/dev/null 2>"$work/err5"; code=$?
check "SetLanguageDatabase french: exit code 0, the user's prefs.prop names french.langdb" \
    '[ "$code" = 0 ] && grep -aq "french\.langdb" "$game/prefs.prop" && ! grep -aq "english\.langdb" "$game/prefs.prop"'
"$here/sample.sh" play "$build" "$game" >/dev/null 2>"$work/err6"; code=$?
french="french: Bonjour de la part du jeu d'exemple."
check "the play after it: the line in french, its subtitle too" '[ "$code" = 0 ] && [ "$(said "$work/err6")" = "$(expected 3 "$french")" ]'
# The lines are Windows-1252, the code page the fonts draw ("à" the one byte 0xE0); the
# console writes them in UTF-8, so a terminal shows "à" (0xC3 0xA0), and the whole
# standard error is UTF-8.
check "the play after it: standard error is UTF-8, the figure's french line in it with its \"à\"" \
    'iconv -f UTF-8 -t UTF-8 "$work/err6" >/dev/null &&
     grep -aq "^ScriptOutput: Subtitle: Salut, le cube ! Je suis venu à pied\.$" "$work/err6"'
check "the play after it: the figure speaking its french line, \"à\" drawn as \"à\" in its subtitle, as the golden shows it" \
    'like_golden "$game/Pack/sample_figure_speaking.bmp" 800 600 sample_figure_speaking_french'
check "the play after it: the french voice in its sound, and its subtitle in the screenshot, the dialog's french line in its own" \
    '/usr/bin/python3 "$here/check_audio.py" "$game" "$work/err6" french &&
     python3 "$here/check_shot.py" "$game/Pack/sample.bmp" 800 600 --cube --caption --subtitle &&
     python3 "$here/check_shot.py" "$game/Pack/sample_dialog.bmp" 800 600 --cube --subtitle'

# One extra answer key pressed while the goodbye line plays (15 frames after the
# schedule's key 2 chose it), in a copy of the game folder: the key is refused, and
# the play is the last one's, one subtitle at a time, with the run count one higher.
# A dialog that took the key would wait for ever: a minute of game time ends that play
# with exit code 1.
goodbye=$(awk '$2 == "down" && $3 == "2" { frame = $1 } END { print frame }' "$here/sample_input.txt")
cp -r "$game" "$work/extra"
{ cat "$here/sample_input.txt"; echo "$((goodbye + 15)) down 1"; echo "$((goodbye + 16)) up 1"; } >"$work/extra_key.txt"
(cd "$work/extra" && env VQ_INPUT_SCHEDULE="$work/extra_key.txt" VQ_PLATFORM=headless VQ_DEBUG_OUTPUT=1 \
    VQ_HEADLESS_CEILING=60 timeout 300 "$build/program/vqengine") >/dev/null 2>"$work/err7"; code=$?
check "an extra answer key during the goodbye: exit code 0, the dialog as before, the key refused" \
    '[ -n "$goodbye" ] && [ "$code" = 0 ] && [ "$(said "$work/err7")" = "$(expected 4 "$french")" ]'

# A headless run with no input ends by itself once nothing can act any more (exit code
# 1, said on "ScriptError"), and a game that waits for something still to come plays on
# to its own quit; in a copy of the game folder, each case a script of its own. A loop,
# a sound, line, walk or subtitle that is over, a pause nothing resumes and a dialog
# that nothing can move on do not count. Each case: what, the script (its Enter runs
# once the scene is open), the exit code, a line the console holds, a line it lacks.
cp -r "$game" "$work/stall"
stalled="ScriptError: Nothing in the game can act any more"
while IFS='|' read -r what script expected holds lacks; do
    printf '%b' "$script" >"$work/stall/Pack/stall_case.lua"
    (cd "$work/stall" && env -u VQ_INPUT_SCHEDULE -u VQ_DEBUG_OUTPUT VQ_PLATFORM=headless VQ_HEADLESS_CEILING=60 \
        timeout 300 "$build/program/vqengine" LoadScript stall_case.lua) >/dev/null 2>"$work/err8"; code=$?
    holds=${holds/#stall/$stalled}
    check "no input, $what: exit code $expected, \"$holds\" said, \"$lacks\" not" \
        '[ "$code" = "$expected" ] && grep -qF "$holds" "$work/err8" && ! grep -qF "$lacks" "$work/err8"'
done <<'CASES'
the scene opened by a thread, its figure idling|ThreadStart(function() SceneOpen("sample", "") end)\n|1|stall|still running
the cube's dialog waiting for a choice|function Enter()\n  ThreadStart(function()\n    DialogRunAndWait(AgentGetProperty("sample_cube", "Dialog Resource"), AgentGetProperty("sample_cube", "Dialog Name"))\n    print("over")\n  end)\nend\nSceneOpen("sample", "Enter")\n|1|waits at stall_case.lua:3 for the dialog run 1, which waits for a choice that no input is left to make: the headless|over
a finished PathAgentToAndWait|function Enter()\n  SceneSetWalkBoxes("sample", "sample_floor.wbox")\n  ThreadStart(function()\n    Sleep(0.1)\n    PathAgentToAndWait("sample_cube", {x = -2.5, y = -0.5, z = -1.5})\n    print("arrived")\n  end)\nend\nSceneOpen("sample", "Enter")\n|1|stall|still running
the chime played and over|chime = AudioPlay("sample_chime")\n|1|stall|still running
the spoken chore left to end|function Enter() hello = ChorePlay("sample_hello") end\nSceneOpen("sample", "Enter")\n|1|stall|still running
a subtitle bound to an agent, gone|function Shown(id)\n  SubtitleBindDisplayAgent(id, "sample_subtitle")\n  print("shown")\nend\nfunction Enter()\n  SubtitleSetCreateCallback("Shown")\n  hello = ChorePlay("sample_hello")\nend\nSceneOpen("sample", "Enter")\n|1|stall|still running
ControllerWait on a chore paused for good|function Enter()\n  morning = ChorePlay("sample_morning")\n  ControllerPause(morning)\n  ThreadStart(function() ControllerWait(morning) print("resumed") end)\nend\nSceneOpen("sample", "Enter")\n|1|waits at stall_case.lua:4 for the play "sample_morning.chore", which is paused: the headless|resumed
ControllerWait on a looping chore|function Enter()\n  morning = ChorePlay("sample_morning")\n  ControllerSetLooping(morning, true)\n  ThreadStart(function()\n    ControllerWait(morning)\n    print("resumed")\n  end)\nend\nSceneOpen("sample", "Enter")\n|1|waits at stall_case.lua:5 for the play "sample_morning.chore", which loops: the headless|resumed
the spoken chore looping, its subtitle shown|function Enter()\n  hello = ChorePlay("sample_hello")\n  ControllerSetLooping(hello, true)\nend\nSceneOpen("sample", "Enter")\n|1|stall|still running
DialogSetBranch to a missing branch under DialogRunAndWait|function Enter()\n  local name = AgentGetProperty("sample_cube", "Dialog Name")\n  ThreadStart(function()\n    DialogRunAndWait(AgentGetProperty("sample_cube", "Dialog Resource"), name)\n    print("over")\n  end)\n  ThreadStart(function() Sleep(0.5) DialogSetBranch(nil, name, "nowhere") end)\nend\nSceneOpen("sample", "Enter")\n|1|waits at stall_case.lua:4 for the dialog run 1, which has no branch to play|over
the spoken chore waited for, then the quit|function Enter()\n  ThreadStart(function() ChorePlayAndWait("sample_hello") print("spoken") EngineQuit() end)\nend\nSceneOpen("sample", "Enter")\n|0|spoken|ScriptError
a paused chore resumed by a thread|function Enter()\n  hello = ChorePlay("sample_hello")\n  ControllerPause(hello)\n  ThreadStart(function() Sleep(2) ControllerPlay(hello) ControllerWait(hello) print("spoken") EngineQuit() end)\nend\nSceneOpen("sample", "Enter")\n|0|spoken|ScriptError
a long walk waited for, then the quit|function Enter()\n  SceneSetWalkBoxes("sample", "sample_floor.wbox")\n  ThreadStart(function()\n    Sleep(0.1)\n    PathAgentToAndWait("sample_cube", {x = -2.5, y = -0.5, z = -1.5})\n    print("arrived")\n    EngineQuit()\n  end)\nend\nSceneOpen("sample", "Enter")\n|0|arrived|ScriptError
the figure's solo item, then the quit|function Enter()\n  ThreadStart(function()\n    DialogRunAndWait(AgentGetProperty("sample_cube", "Dialog Resource"), "musing")\n    print("mused")\n    EngineQuit()\n  end)\nend\nSceneOpen("sample", "Enter")\n|0|mused|ScriptError
CASES
# A movie paused as the window lost its focus waits for the focus, which is input: with
# none left to come, nothing can act, and the thread that waits for the movie is named.
printf 'ThreadStart(function()\n  MoviePlay("sample_intro.mkv")\n  print("watched")\nend)\n' >"$work/stall/Pack/stall_case.lua"
printf '10 focus off\n' >"$work/focus_off.txt"
(cd "$work/stall" && env -u VQ_DEBUG_OUTPUT VQ_INPUT_SCHEDULE="$work/focus_off.txt" VQ_PLATFORM=headless \
    VQ_HEADLESS_CEILING=60 timeout 300 "$build/program/vqengine" LoadScript stall_case.lua) >/dev/null 2>"$work/err8"; code=$?
check "a movie paused by a lost focus, no input left: exit code 1, the waiter named" \
    '[ "$code" = 1 ] && grep -qF "$stalled" "$work/err8" && grep -qF "waits at stall_case.lua:2 for a wake" "$work/err8" &&
     ! sed -n "/Nothing in the game can act/q;p" "$work/err8" | grep -q "watched"'
# The game itself with no input polls for ever, waiting for the click: the ceiling ends it.
(cd "$work/stall" && env -u VQ_INPUT_SCHEDULE -u VQ_DEBUG_OUTPUT VQ_PLATFORM=headless VQ_HEADLESS_CEILING=30 \
    timeout 300 "$build/program/vqengine") >/dev/null 2>"$work/err8"; code=$?
check "no input, the game: exit code 1 after 30 s of game time, saying what still acts" \
    '[ "$code" = 1 ] && grep -q "^ScriptError: The game is still running after 30 s of game time: the script thread \"" "$work/err8"'

# Made again: the same sound files (the voices and lip-syncs, the chime and foot step,
# the movie) and the same archive, so that a play of either sounds the same. (speexenc
# numbers its streams at random: its .spx files differ, the packets in the voices not.)
"$here/sample.sh" make "$build" "$work/again" >/dev/null 2>&1; code=$?
check "made again: exit code 0, and the same sound files and archive as the first make" \
    '[ "$code" = 0 ] && (cd "$work/again" && for file in Sounds/*.ogg Movies/* Pack/Localized/*/* Pack/sample.vqarch; do
         cmp "$file" "$game/$file" || exit 1
     done)'

if [ "$fails" != 0 ]; then
    echo "--- console of the second play:"
    cat "$work/err2"
fi
[ "$fails" = 0 ] && echo "all sample checks passed"
exit "$fails"
