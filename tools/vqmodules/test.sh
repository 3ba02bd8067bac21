#!/usr/bin/env bash
# vqmodules end to end: the module files written below a data folder, the usage error.
# Usage: test.sh <vqmodules binary>
set -uo pipefail
vqmodules=$1
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }

check "writes the scene and style modules" \
    '"$vqmodules" "$work/data" >"$work/out" && [ -s "$work/data/Properties/Modules/module_scene.prop" ] && [ -s "$work/data/Properties/Modules/module_style.prop" ]'
check "names what it wrote" 'grep -qx "module_scene.prop" "$work/out" && grep -qx "module_style.prop" "$work/out"'
check "writes both dialog modules" \
    '[ -s "$work/data/Properties/Modules/module_dialog.prop" ] && [ -s "$work/data/Properties/Modules/module_dialog_choice.prop" ] && grep -qx "module_dialog_choice.prop" "$work/out"'
check "writes them again over read-only ones" '"$vqmodules" "$work/data" >/dev/null'
check "writes them below a relative folder" \
    '(cd "$work" && "$vqmodules" relative >"$work/out-relative") && [ -s "$work/relative/Properties/Modules/module_scene.prop" ] && grep -qx "module_scene.prop" "$work/out-relative"'
check "usage: exit code 2" '"$vqmodules" 2>/dev/null; [ $? = 2 ]'

if [ "$fails" -gt 0 ]; then exit 1; fi
echo "all vqmodules checks passed"
