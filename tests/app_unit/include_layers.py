#!/usr/bin/env python3
"""Checks the include structure of a source tree against its layer table.

A module is a header and its source file (the path without its extension). Module A uses
module B when a file of A includes B's header with #include "...". The check fails when
  - modules use each other in a circle, directly or through others;
  - a module uses a module of a later layer;
  - a module is in no layer, or a layer names a module that does not exist.

The layer table is the Markdown table under the heading "## Layers" of the layers file: one row
per layer, earliest first, the layer's name in the first column and its modules, separated by
commas, in the second.

Usage: include_layers.py SOURCE_DIR LAYERS_FILE
"""

import re
import sys
from pathlib import Path

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_layers(layers_file):
    """The layers in order, each as (name, [modules])."""
    layers = []
    in_section = False
    for line in Path(layers_file).read_text().splitlines():
        if line.startswith("## "):
            in_section = line.strip() == "## Layers"
            continue
        if not in_section or not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or set(cells[0]) <= set("-: ") or cells[0] == "layer":
            continue
        modules = [m.strip().strip("`") for m in cells[1].split(",") if m.strip()]
        layers.append((cells[0], modules))
    return layers


def read_uses(root):
    """module -> {used module: "file:line"} for every include between modules of root."""
    root = Path(root)
    files = sorted(p for p in root.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file())
    module_of = {p: p.relative_to(root).with_suffix("").as_posix() for p in files}
    by_name = {}
    for p in files:
        by_name.setdefault(p.name, []).append(p)

    def resolve(including, name):
        for candidate in (including.parent / name, root / name):
            if candidate in module_of:
                return candidate
        if "/" not in name and len(by_name.get(name, [])) == 1:
            return by_name[name][0]  # a header of a subdirectory on the include path
        return None

    uses = {m: {} for m in module_of.values()}
    for p in files:
        for number, line in enumerate(p.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            target = resolve(p, match.group(1)) if match else None
            if target is None:
                continue
            user, used = module_of[p], module_of[target]
            if used != user:
                uses[user].setdefault(used, f"{p.relative_to(root).as_posix()}:{number}")
    return uses


def find_circles(uses):
    """Each group of modules that use each other in circles, with its shortest circle through
    its first module (a list of modules whose first is repeated at the end)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(m):  # Tarjan's strongly connected components
        index[m] = low[m] = len(index)
        stack.append(m)
        on_stack.add(m)
        for n in sorted(uses[m]):
            if n not in index:
                visit(n)
                low[m] = min(low[m], low[n])
            elif n in on_stack:
                low[m] = min(low[m], index[n])
        if low[m] == index[m]:
            group = set()
            while True:
                n = stack.pop()
                on_stack.discard(n)
                group.add(n)
                if n == m:
                    break
            if len(group) > 1:
                groups.append(group)

    sys.setrecursionlimit(10000)
    for m in sorted(uses):
        if m not in index:
            visit(m)

    circles = []
    for group in groups:
        start = min(group)
        # The shortest way back to start inside the group.
        paths, seen = {start: [start]}, {start}
        frontier = [start]
        circle = None
        while frontier and circle is None:
            following = []
            for m in frontier:
                for n in sorted(uses[m]):
                    if n == start:
                        circle = paths[m] + [start]
                        break
                    if n in group and n not in seen:
                        seen.add(n)
                        paths[n] = paths[m] + [n]
                        following.append(n)
                if circle:
                    break
            frontier = following
        circles.append((sorted(group), circle))
    return sorted(circles)


def check(root, layers_file):
    """The problems found, each as one line of text; empty when the tree keeps its layers."""
    uses = read_uses(root)
    layers = read_layers(layers_file)
    problems = []
    if not layers:
        problems.append(f'{layers_file}: no layer table under "## Layers"')

    for group, circle in find_circles(uses):
        steps = [f"{a} uses {b} ({uses[a][b]})" for a, b in zip(circle, circle[1:])]
        problems.append(
            f"include circle: {' -> '.join(circle)}; {', '.join(steps)}"
            + (f"; in circles together: {', '.join(group)}" if len(group) > len(circle) - 1 else "")
        )

    layer_of = {}
    for number, (name, modules) in enumerate(layers):
        for m in modules:
            if m not in uses:
                problems.append(f'layer "{name}" names {m}, which has no file')
            layer_of.setdefault(m, (number, name))
    for m in sorted(uses):
        if m not in layer_of:
            problems.append(f"{m} is in no layer of {layers_file}")
            continue
        for n, where in sorted(uses[m].items()):
            if n in layer_of and layer_of[n][0] > layer_of[m][0]:
                own, later = layer_of[m][1], layer_of[n][1]
                problems.append(f'{m} ({own}) uses {n} of the later layer "{later}" ({where})')
    return problems


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    problems = check(argv[1], argv[2])
    for p in problems:
        print(p)
    if problems:
        return 1
    uses = read_uses(argv[1])
    print(f"{len(uses)} modules, {sum(len(u) for u in uses.values())} uses, no circle, layers kept")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
