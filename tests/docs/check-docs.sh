#!/usr/bin/env bash
# The README links every page in docs/, and every docs/ page it links exists.
# Usage: check-docs.sh <source root>
set -uo pipefail
root=$1
fails=0
for page in "$root"/docs/*.md; do
    name="docs/$(basename "$page")"
    if ! grep -qF "($name)" "$root/README.md"; then echo "FAIL: README.md does not link $name"; fails=$((fails + 1)); fi
done
for name in $(grep -o '(docs/[^)#]*' "$root/README.md" | tr -d '(' | sort -u); do
    if [ ! -f "$root/$name" ]; then echo "FAIL: README.md links $name, which is not there"; fails=$((fails + 1)); fi
done
[ "$fails" = 0 ] && echo "every docs/ page is linked from the README"
exit "$fails"
