#!/usr/bin/env python3
"""Checks that a guide quotes its game's files as they are.

    check_quotes.py <guide.md> <game folder>

Every line of the guide's fenced blocks marked lua, sh, cpp, cmake or text (a line of
"..." aside, which stands for lines left out) must be a line of one of the
folder's files, leading and trailing blanks ignored. Prints each line that is
not, and exits 1 when there is one.
"""
import pathlib
import re
import sys

QUOTED = {"lua", "sh", "cpp", "cmake", "text"}


def main() -> int:
    guide, folder = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    lines = set()
    for path in folder.iterdir():
        if path.is_file():
            lines.update(line.strip() for line in path.read_text(encoding="utf-8").splitlines())
    missing = []
    in_block = quoting = False
    for number, line in enumerate(guide.read_text(encoding="utf-8").splitlines(), 1):
        fence = re.match(r"^```(\w*)\s*$", line)
        if fence:
            in_block = not in_block
            quoting = in_block and fence.group(1) in QUOTED
            continue
        text = line.strip()
        if quoting and text and text != "..." and text not in lines:
            missing.append(f"{guide.name}:{number}: {text}")
    for entry in missing:
        print(f"not in {folder.name}/: {entry}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
