#!/usr/bin/env bash
# The layering check on a small tree of its own: a clean stack passes; an include
# that reaches up, an unlisted folder and a README that gives another order fail,
# each named; an include the exception list names passes.
# Usage: check-layers-test.sh <source root>
set -uo pipefail
check="$1/scripts/check-layers.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
expect() {  # expect <name> <exit code> <text the output must hold or ''>
    local out code
    out=$(python3 "$check" "$work" 2>&1); code=$?
    if [ "$code" != "$2" ] || { [ -n "$3" ] && ! grep -qF -- "$3" <<<"$out"; }; then
        echo "FAIL: $1 (exit $code)"; echo "$out"; fails=$((fails + 1))
    fi
}
order=$(python3 -c "import importlib.util as u; s=u.spec_from_file_location('c','$check'); m=u.module_from_spec(s); s.loader.exec_module(m); print(' '.join(m.ORDER))")
readme() { { printf 'Layers, bottom to top:'; for l in $1; do printf ' `%s/`,' "$l"; done; printf '\n\n'; } >"$work/README.md"; }
readme "$order"
mkdir -p "$work/src/core" "$work/src/scene" "$work/src/app"
printf '#include "core/A.h"\n' >"$work/src/scene/S.cpp"
printf '#include "scene/S.h"\n#include "core/A.h"\n' >"$work/src/app/App.cpp"
expect "a clean stack passes" 0 "no upward include"

printf '#include <vector>\n#include "app/GameEngine.h"\n' >"$work/src/scene/Up.cpp"
expect "an upward include fails" 1 'src/scene/Up.cpp:2: includes "app/GameEngine.h": app/ is above scene/'
rm "$work/src/scene/Up.cpp"

mkdir -p "$work/src/stray"
expect "a folder outside the order fails" 1 "src/stray/ is not in the layer order"
rmdir "$work/src/stray"

readme "$(tr ' ' '\n' <<<"$order" | tac | tr '\n' ' ')"
expect "a README with another order fails" 1 "README.md's Layout gives the layers as"
readme "$order"

# Every exception the real list names is honoured: plant each one.
python3 - "$check" "$work" <<'PY' || fails=$((fails + 1))
import importlib.util, os, subprocess, sys
spec = importlib.util.spec_from_file_location("check", sys.argv[1])
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

def named(prefix, stand_in):  # a folder ("core/"), a name prefix ("scene/NavCam") or a file
    last = prefix.rsplit("/", 1)[-1]
    return prefix if "." in last else prefix + stand_in

for reason, pairs in check.EXCEPTIONS:
    assert reason.strip() and pairs, f"an exception without a reason or an include: {pairs}"
    for source, included in pairs:
        path = os.path.join(sys.argv[2], "src", named(source, "Planted.cpp"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a") as planted:
            planted.write(f'#include "{named(included, "Any.h")}"\n')
out = subprocess.run([sys.executable, sys.argv[1], sys.argv[2]], capture_output=True, text=True)
if out.returncode != 0:
    print("FAIL: a listed exception is refused"); print(out.stdout); sys.exit(1)
PY

echo "$(( 5 - fails )) passed, $fails failed"
[ "$fails" -eq 0 ]
