#!/usr/bin/env bash
# The wait of scripts/install-deps.sh for the package manager's locks, on a lock file of
# its own: a record lock (as apt and dpkg take them) held by another process is waited
# for, said once with its holder, and when it is still held at the end of the wait, said
# with its holder and failed; a lock let go during the wait ends it.
# Usage: package-lock-test.sh <source root>
set -uo pipefail
source "$1/scripts/package-lock.sh"
work=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }
lock="$work/lock-frontend"
: >"$lock"

# The system's Python: a version manager's shim before it on PATH may take seconds to start.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
# hold <seconds>: another process holds a record lock on $lock for that long; its pid
# in $holder once it holds it.
hold() {
    : >"$work/held"
    "$python" -c 'import fcntl, sys, time
f = open(sys.argv[1], "r+")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").write("held")
time.sleep(float(sys.argv[3]))' "$lock" "$work/held" "$1" &
    holder=$!
    while [ ! -s "$work/held" ] && kill -0 "$holder" 2>/dev/null; do sleep 0.1; done
}

wait_for_package_locks 5 "$lock" "$work/not-there" 2>"$work/err"; code=$?
check "no holder: no wait, nothing said" '[ "$code" = 0 ] && [ ! -s "$work/err" ]'

hold 60
check "the holder is seen" '[ "$(package_lock_holders "$lock")" = "$holder" ]'
wait_for_package_locks 1 "$lock" 2>"$work/err"; code=$?
check "still held at the end of the wait: failed" '[ "$code" = 1 ]'
check "still held: the wait said once, then the lock and its holder" \
    '[ "$(grep -c "^Waiting up to 1 s for the package manager.s lock $lock, held by process $holder (.*python3 -c" "$work/err")" = 1 ] &&
     grep -q "^The package manager.s lock $lock is still held, after 1 s of waiting, by process $holder (.*python3 -c .*another install is running; run this again once it has ended.$" "$work/err"'
kill "$holder"
wait "$holder" 2>/dev/null
holder=""

hold 1
start=$SECONDS
wait_for_package_locks 60 "$work/not-there" "$lock" 2>"$work/err"; code=$?
check "let go during the wait: it ends, well before its time" '[ "$code" = 0 ] && [ $((SECONDS - start)) -lt 30 ]'
check "let go during the wait: the wait said once" '[ "$(grep -c "^Waiting up to 60 s" "$work/err")" = 1 ] && [ "$(wc -l <"$work/err")" = 1 ]'
wait "$holder" 2>/dev/null
holder=""

[ "$fails" = 0 ] && echo "the package manager's locks are waited for and their holders said"
exit "$fails"
