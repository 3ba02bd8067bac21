#!/usr/bin/env bash
# scripts/fetch-lua.sh where the source package cannot be reached (a source list that
# points at a closed port: no network is used): its one line leads with apt's reason, not
# with what apt says of the source list after it, and is cut at a whole word; a tree cut
# short (its src/lvm.c alone, or a file of it emptied) is not taken, a whole one copied
# without the stamp is.
# Usage: fetch-lua-test.sh <source root>
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }
mkdir -p "$work/apt/sources.list.d"
# A long path, so that apt's line runs past the length the message keeps.
echo "deb http://127.0.0.1:9/$(printf 'mirror%.0s' {1..20})/debian bookworm main" >"$work/apt/sources.list"
export LUA_FETCH_APT_DIR="$work/apt"
fetch() { "$root/scripts/fetch-lua.sh" "$1" >"$work/out" 2>"$work/err"; code=$?; }

mkdir -p "$work/half/src" && echo "/* cut short */" >"$work/half/src/lvm.c"
fetch "$work/half"
line=$(head -n 1 "$work/err")
check "a tree of src/lvm.c alone is fetched again; the source unreachable, said on one line, exit 1" \
    '[ "$code" = 1 ] && [ "$(wc -l <"$work/err")" = 1 ] && [ ! -e "$work/half/fetched.stamp" ]'
check "the line leads with apt's reason" \
    '[[ "$line" == "Lua 5.1.5'"'"'s source is missing ($work/half): apt-get could not fetch the source package lua5.1: Could not connect to 127.0.0.1:9 "* ]] &&
     [[ "$line" != *"deb-src"* ]]'
check "the line is cut at a whole word: $line" '[[ "$line" == *" refused)…" ]] && [ "${#line}" -lt 260 ]'

# A whole tree copied without its stamp (this checkout's, when it has one).
if [ -f "$root/build/deps/lua-5.1.5/fetched.stamp" ]; then
    cp -a "$root/build/deps/lua-5.1.5" "$work/whole" && rm "$work/whole/fetched.stamp"
    cp -a "$work/whole" "$work/emptied" && : >"$work/emptied/src/lapi.c"
    fetch "$work/whole"
    check "a whole tree is taken, and stamped" '[ "$code" = 0 ] && [ -s "$work/whole/fetched.stamp" ] && [ ! -s "$work/err" ]'
    fetch "$work/emptied"
    check "a tree with a file emptied is fetched again" '[ "$code" = 1 ] && [ ! -e "$work/emptied/fetched.stamp" ]'
else
    echo "(no stamped build/deps/lua-5.1.5: the whole tree's cases are not played)"
fi
[ "$fails" = 0 ] && echo "the fetch's checks hold"
exit "$fails"
