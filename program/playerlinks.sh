#!/usr/bin/env bash
# The player's files and the game's data as the player's engine meets them, read
# from its standard error and exit code: a save slot or the preferences kept as a
# link into the game's data (its archive, a property set, or through a link to a
# folder of it) are refused and the data stays as it was; a save through a link to a
# folder no file can be made in names the slot; a pipe or a device under a data
# file's name is missing, at once; a save slot that is a pipe is refused at once.
# Usage: playerlinks.sh <vqengine binary> <vqmodules binary> <vqarch binary>
set -uo pipefail
source "$(dirname "$0")/fixture-game.sh"
vqarch=$(realpath "$3")
printf '600 close\n' >"$work/close.txt"

# The game's data: an archive and a property set (a preference file the engine made).
mkdir -p "$work/archived" "$game/Pack/Properties"
printf 'print("archived")\n' >"$work/archived/archived.lua"
"$vqarch" create "$game/Pack/data.vqarch" "$work/archived" >/dev/null 2>&1 || { echo "FAIL: vqarch create"; exit 1; }
printf 'EngineQuit()\n' >"$game/Pack/_boot.lua"
(cd "$game" && timeout 60 "$engine" >/dev/null 2>&1)
cp "$game/prefs.prop" "$game/Pack/Properties/settings.prop"
cp -a "$game" "$work/pristine"
# A folder no file can be made in: read-only, or for the superuser, whom no permission
# stops, one of the system's own.
if [ "$(id -u)" = 0 ]; then closed=/proc; else mkdir "$work/closed" && chmod 555 "$work/closed" && closed="$work/closed"; fi

# Every plain file of the data with its checksum (a pipe or device is not read).
data() { (cd "$game/Pack" && find . -type f ! -name _boot.lua -print0 | sort -z | xargs -0 md5sum); }

# Each case: what, how the game folder is set up (run there), the boot script (a load
# is done once a frame begins: it waits), the exit code, and what standard error says (each ';'-separated part, $game and
# $closed standing for those folders).
while IFS='|' read -r what setup boot expected said; do
    rm -rf "$game" "$work/elsewhere"
    cp -a "$work/pristine" "$game"
    (cd "$game" && eval "$setup") || { echo "FAIL: $what: set-up"; fails=$((fails + 1)); continue; }
    printf '%s\n' "$boot" >"$game/Pack/_boot.lua"
    before=$(data)
    (cd "$game" && VQ_INPUT_SCHEDULE="$work/close.txt" timeout 60 "$engine" >/dev/null 2>"$work/err"); code=$?
    check "$what: exit code $expected (got $code)" '[ "$code" = "$expected" ]'
    IFS='~' read -ra parts <<<"$said"
    for part in "${parts[@]}"; do
        part=${part//\$game/$game}
        part=${part//\$closed/$closed}
        check "$what: says \"$part\"" 'grep -qF -- "$part" "$work/err"'
    done
    check "$what: the data unchanged" '[ "$(data)" = "$before" ]'
    check "$what: no temporary left" '[ -z "$(find "$game" -name "*vqtmp*")" ]'
    if [ "$fails" != 0 ] && [ -z "${shown:-}" ]; then shown=1; grep -v '^\(Cache\|Render\)' "$work/err" | tail -30; fi
done <<'CASES'
a save slot linked to the data's archive|ln -s Pack/data.vqarch slot.save|SaveGame("slot", false) EngineQuit()|1|GameData: Could not write "$game/slot.save": the file there is a link into the game's data ("$game/Pack/data.vqarch"), which is left as it is~ScriptError: _boot.lua:1: Save game: could not write "$game/slot.save"; nothing was saved
a save slot linked onto a property set of the data|ln -s "$PWD/Pack/Properties/settings.prop" slot.save|SaveGame("slot", false) EngineQuit()|1|GameData: Could not write "$game/slot.save": the file there is a link into the game's data~Save game: could not write "$game/slot.save"; nothing was saved
a save slot linked through a link to a folder of the data|ln -s "$PWD/Pack/Properties" ../elsewhere && ln -s ../elsewhere/new.prop slot.save|SaveGame("slot", false) EngineQuit()|1|GameData: Could not write "$game/slot.save": the file there is a link into the game's data~Save game: could not write "$game/slot.save"; nothing was saved
the preferences linked onto a property set of the data|rm prefs.prop && ln -s Pack/Properties/settings.prop prefs.prop|EngineQuit()|0|GameData: Could not write "$game/prefs.prop": the file there is a link into the game's data~Preferences: could not write "$game/prefs.prop"; the file is left as it was
a save slot linked into a folder no file can be made in|ln -s "$closed/kept.save" slot.save|SaveGame("slot", false) EngineQuit()|1|GameData: Could not write "$game/slot.save": no file can be made in "$closed/"~Save game: could not write "$game/slot.save"; nothing was saved
a pipe under a data file's name|mkfifo Pack/probe.prop Pack/probe.lua|print("load: " .. tostring(Load("probe.prop"))) print(select(2, pcall(dofile, "probe.lua"))) EngineQuit()|0|MissingFile: _boot.lua:1: "probe.prop" was not found in the game's folders~ScriptOutput: load: nil~ScriptOutput: cannot read probe.lua: not found
a device under a data file's name|ln -s /dev/zero Pack/probe.prop && ln -s /dev/zero Pack/probe.lua|print("load: " .. tostring(Load("probe.prop"))) print(select(2, pcall(dofile, "probe.lua"))) EngineQuit()|0|MissingFile: _boot.lua:1: "probe.prop" was not found in the game's folders~ScriptOutput: load: nil~ScriptOutput: cannot read probe.lua: not found
a save slot that is a pipe|mkfifo slot.save|ThreadStart(function() LoadGame("slot") Yield() Yield() EngineQuit() end)|0|MissingFile: _boot.lua:1: Save game: could not open "$game/slot.save"; nothing was loaded, the game goes on.
CASES
[ "$fails" = 0 ] && echo "all player link checks passed"
exit "$fails"
