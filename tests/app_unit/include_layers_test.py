#!/usr/bin/env python3
"""The include check on small trees: it finds circles and uses of later layers, and stays quiet
on a tree that keeps its layers."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import include_layers  # noqa: E402


def layers(*rows):
    return "## Layers\n\n| layer | modules |\n|---|---|\n" + "".join(
        f"| {name} | {modules} |\n" for name, modules in rows
    )


def inc(*headers):
    return "".join(f'#include "{h}"\n' for h in headers)


CASES = [
    (
        "a circle through three modules, closed by a header",
        {"a.cpp": inc("a.h", "b.h"), "a.h": "", "b.cpp": inc("c.h"), "b.h": "",
         "c.h": inc("a.h")},
        layers(("all", "a, b, c")),
        ["include circle: a -> b -> c -> a; a uses b (a.cpp:2), b uses c (b.cpp:1),"
         " c uses a (c.h:1)"],
    ),
    (
        "a circle through a header of a subdirectory included by its name alone",
        {"q.cpp": inc("q.h", "p.h"), "q.h": "", "sub/p.cpp": inc("p.h", "q.h"), "sub/p.h": ""},
        layers(("all", "q, sub/p")),
        ["include circle: q -> sub/p -> q"],
    ),
    (
        "two circles in one group report the group",
        {"a.h": inc("b.h"), "b.h": inc("a.h", "c.h"), "c.h": inc("b.h")},
        layers(("all", "a, b, c")),
        ["include circle: a -> b -> a", "in circles together: a, b, c"],
    ),
    (
        "a use of a later layer, a module in no layer and a layer naming no file",
        {"base.cpp": inc("base.h", "top.h"), "base.h": "", "top.h": inc("base.h"),
         "stray.h": ""},
        layers(("ground", "base, gone"), ("top", "top")),
        ['base (ground) uses top of the later layer "top" (base.cpp:2)',
         "stray is in no layer", 'layer "ground" names gone, which has no file'],
    ),
    (
        "own headers, a diamond, outside headers and a commented include are no fault",
        {"a.cpp": inc("a.h", "b.h", "c.h", "framework/e.h") + '// #include "e.h"\n',
         "a.h": "", "b.h": inc("d.h"), "c.h": inc("d.h"), "d.h": "", "e.h": inc("a.h")},
        layers(("ground", "d"), ("middle", "b, c"), ("top", "a, e")),
        [],
    ),
]


class IncludeLayers(unittest.TestCase):
    def test_cases(self):
        for what, files, table, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                for name, text in files.items():
                    path = Path(root, "src", name)
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text(text)
                Path(root, "layers.md").write_text(table)
                problems = include_layers.check(Path(root, "src"), Path(root, "layers.md"))
                text = "\n".join(problems)
                if not expected:
                    self.assertEqual(problems, [])
                for part in expected:
                    self.assertIn(part, text)
                args = ["", str(Path(root, "src")), str(Path(root, "layers.md"))]
                code = include_layers.main(args)
                self.assertEqual(code, 1 if expected else 0)


if __name__ == "__main__":
    unittest.main()
