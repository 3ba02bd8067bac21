#!/usr/bin/env python3
"""The engine's folders are a stack: a file under src/<folder>/ includes only its own
folder and the folders below it. Reads every `#include "<folder>/..."` under src/ and
fails, naming file, line and include, where a file includes a folder above its own
that the exceptions below do not name. The README's Layout must give the same order.

Usage: check-layers.py [source root]   (default: the folder above this script)
"""
import os
import re
import sys

# Bottom to top. Tests, benches, fuzz targets, tools, program/ and sample/ stand above
# the engine and may include any layer.
ORDER = [
    "core", "platform", "meta", "resource", "script", "scene", "anim", "chore",
    "render", "language", "dialog", "movement", "media", "agent_api", "app",
]

# The includes that must stay upward, each group with its reason: (reason, [(including
# file or folder prefix, included file or folder prefix), ...]). Keep it short; aim for none.
EXCEPTIONS = [
    ("the basic types (strings, containers, maths, callbacks) describe their own reflection in "
     "their headers, and the reflection layer is written with those types: one layer in two folders",
     [("core/", "meta/")]),
    ("the console's reports and the texts of failed system calls end in the platform's debug "
     "output, from the platform's error numbers",
     [("core/Console.cpp", "platform/DebugOutput.h"), ("core/ErrorText.cpp", "platform/")]),
    ("a navigation camera is an animation its camera agent plays, and it moves that agent "
     "through the agent's mover",
     [("scene/NavCam", "anim/"), ("scene/NavCam", "movement/Mover.h")]),
    ("a navigation camera may follow its camera agent's part of a chore, which it makes from the chore",
     [("scene/NavCam.cpp", "chore/")]),
    ("root motion: the animations an agent plays hand the motion of its root to the agent's "
     "mover, which walk animators and paths drive from above",
     [("anim/AnimationManager.cpp", "movement/Mover.h")]),
    ("a resource that plays in chores joins a chore through its add-to-chore operations, which "
     "hand it the chore's resource and agent instance; an animated value may name a chore",
     [("anim/AnimationManager.cpp", "chore/"), ("anim/ProceduralEyes.cpp", "chore/"),
      ("anim/Procedural_LookAt.cpp", "chore/"), ("anim/AnimOrChore.h", "chore/Chore.h")]),
    ("a module's key holds a handle to a resource of a higher subsystem, and registering the "
     "key needs that resource's class description",
     [("scene/SceneModule.cpp", "movement/WalkBoxes.h"), ("scene/SceneScriptFunctions.cpp", "movement/WalkBoxes.h"),
      ("scene/Rollover.cpp", "render/mesh/D3DMesh.h"), ("language/RenderObject_Text.cpp", "dialog/DialogResource.h")]),
    ("a subtitle reads the tag naming the dialog instance its play clock plays for, which is the "
     "dialog system's class",
     [("language/Subtitle.cpp", "dialog/DialogInstance.h"),
      ("language/LanguageResourcePlay.cpp", "dialog/DialogInstance.h"),
      ("language/TimedText.cpp", "dialog/DialogInstance.h")]),
    ("timed text plays the lines of a dialog exchange, which it reads through the exchange's line classes",
     [("language/TimedText.cpp", "dialog/DialogExchange.h"), ("language/TimedText.cpp", "dialog/DialogLine.h")]),
    ("a language line holds a handle to its voice data, and describing that member needs the voice's class "
     "description (its length is asked through the class's length operation)",
     [("language/LanguageResource.cpp", "media/VoiceData.h")]),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"(([^"/]+)/[^"]*)"')


def excepted(path, included):
    return any(path.startswith(src) and included.startswith(dst) for _, pairs in EXCEPTIONS for src, dst in pairs)


def readme_order(root):
    """The layer order the README's Layout gives: the line that starts 'Layers, bottom to top:'."""
    with open(os.path.join(root, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    match = re.search(r"Layers, bottom to top:(.*?)(?:\n\n|\.\s)", text, re.S)
    return re.findall(r"`([a-z_]+)/?`", match.group(1)) if match else None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = os.path.join(root, "src")
    rank = {folder: i for i, folder in enumerate(ORDER)}
    faults = []

    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    for folder in folders:
        if folder not in rank:
            faults.append(f"src/{folder}/ is not in the layer order")

    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            path = os.path.relpath(os.path.join(dirpath, name), src).replace(os.sep, "/")
            own = path.split("/")[0]
            if own not in rank:
                continue
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included, folder = match.group(1), match.group(2)
                    if folder in rank and rank[folder] > rank[own] and not excepted(path, included):
                        faults.append(f"src/{path}:{number}: includes \"{included}\": {folder}/ is above {own}/")

    stated = readme_order(root)
    if stated != ORDER:
        faults.append(f"README.md's Layout gives the layers as {stated}, the check as {ORDER}")

    for fault in faults:
        print(fault)
    if faults:
        print(f"layers: {len(faults)} upward include(s) or mismatch(es)")
        return 1
    print(f"layers: {len(ORDER)} layers, no upward include ({len(EXCEPTIONS)} exception(s) listed)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
