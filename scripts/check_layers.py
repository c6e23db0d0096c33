#!/usr/bin/env python3
"""Fails on an #include "..." that reaches upward in the engine's layers.

The engine's folders, bottom to top; each may include its own folder and
those below it, never one above:

  format -> corelib -> payload -> run -> net -> crash -> notify -> uninstall -> engine -> wizard -> app

format/ includes nothing of ours but itself; builder/ only format/. Tests,
benchmarks, fuzzing targets and examples may include any layer.
Prints file:line: message for each include against the order; exit 1 if any.
"""
import pathlib
import re
import sys

ENGINE_LAYERS = ["format", "corelib", "payload", "run", "net", "crash", "notify", "uninstall", "engine", "wizard", "app"]
ALLOWED = {folder: set(ENGINE_LAYERS[: i + 1]) for i, folder in enumerate(ENGINE_LAYERS)}
ALLOWED["builder"] = {"builder", "format"}
UNCHECKED = {"tests", "bench", "fuzz", "examples", "build", "cmake", "scripts", "docs"}
SOURCE_SUFFIXES = {".h", ".cpp", ".c", ".rc", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def check(root: pathlib.Path) -> list[str]:
    problems = []
    for top in sorted(p for p in root.iterdir() if p.is_dir()):
        if top.name in UNCHECKED or top.name.startswith("."):
            continue
        sources = [p for p in sorted(top.rglob("*")) if p.suffix in SOURCE_SUFFIXES and p.is_file()]
        if sources and top.name not in ALLOWED:
            problems.append(f"{sources[0].relative_to(root)}:1: folder {top.name}/ has no place in the layer order")
            continue
        for path in sources:
            problems += check_file(root, path)
    return problems


def check_file(root: pathlib.Path, path: pathlib.Path) -> list[str]:
    problems = []
    rel = path.relative_to(root)
    folder = rel.parts[0]
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        target = match.group(1).split("/")
        if len(target) < 2:
            continue  # a file beside it, or a generated header of its own folder
        if target[0] not in ALLOWED[folder]:
            problems.append(f'{rel}:{number}: {folder}/ may not include "{match.group(1)}"'
                            f" ({target[0]}/ is not below it)")
    return problems


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"layer check: {len(problems)} include(s) against the layer order", file=sys.stderr)
        return 1
    print("layer check: every include follows the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
