# Sourced by the engine-run tests: the two binaries from the arguments, a work folder
# removed at exit, `check <what> <condition>` counting failures in `fails`, and a game
# folder "$game" whose Pack holds the default module files. Headless, console shown.
engine=$(realpath "$1")
modules=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }
# `grep -q` in a pipeline under pipefail fails at random: it exits at its first match and
# the writer, still writing, dies of SIGPIPE. `has` reads its input to the end.
has() { grep "$@" >/dev/null; }
game="$work/game"
mkdir -p "$game/Pack"
"$modules" "$game/Pack" >/dev/null || { echo "FAIL: vqmodules"; exit 1; }
export VQ_PLATFORM=headless VQ_DEBUG_OUTPUT=1
