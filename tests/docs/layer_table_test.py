#!/usr/bin/env python3
"""layer_table.py on small trees: silent on a tree that matches its table, and naming the folder
and the header (or the row) of each kind of difference."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layer_table.py")

DESIGN = """# How it is built

## Layout

```
 1  high/
 0  low/  side/
```

| Folder | Target | What it holds | May include |
|---|---|---|---|
| `low/` | `low` | the bottom | nothing of ours |
| `side/` | `side` | beside it | nothing of ours |
| `high/` | `high` | above | `low/` |
| `tests/<folder>/` | | tests | any layer they test |

### Names

| Name | Means |
|---|---|
| `x/` | not a layer |
"""

FILES = {
    "low/include/bcgfilter/low/low.h": "#pragma once\n#include <cstdint>\n",
    "low/low.cpp": '#include <bcgfilter/low/low.h>\n#include "private.h"\n',
    "low/private.h": "#pragma once\n",
    "side/side.cpp": "#include <vector>\n",
    "high/high.cpp": "#include <bcgfilter/high/high.h>\n#include <bcgfilter/low/low.h>\n",
    "high/include/bcgfilter/high/high.h": "#pragma once\n",
    "tests/high/high_test.cpp": "#include <bcgfilter/side/side.h>\n",
    # A build tree inside the sources holds no sources of a layer.
    "build-x/CMakeCache.txt": "",
    "build-x/gen/made.cpp": "#include <bcgfilter/high/high.h>\n",
}


def run(files, design, *options):
    """The checker's status and output on a tree of these files, and its design.md afterwards."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**files, "docs/design.md": design}.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        result = subprocess.run([sys.executable, CHECKER, *options, root], capture_output=True,
                                text=True)
        with open(os.path.join(root, "docs", "design.md")) as f:
            return result.returncode, result.stdout, f.read()


class LayerTable(unittest.TestCase):
    def test_a_tree_that_matches_its_table_passes(self):
        status, output, _ = run(FILES, DESIGN)
        self.assertEqual(status, 0, output)

    def test_each_difference_is_named(self):
        row_high = "| `high/` | `high` | above | `low/` |"
        cases = [
            ("an include the row does not allow",
             {"high/high.cpp": "#include <bcgfilter/side/side.h>\n"}, DESIGN,
             "high/high.cpp includes <bcgfilter/side/side.h>, but the Layout table does not let "
             "high/ include side/"),
            ("an include of a layer above",
             {"low/low.cpp": "#include <bcgfilter/high/high.h>\n"}, DESIGN,
             "low/low.cpp includes <bcgfilter/high/high.h>"),
            ("the hosts' header is the bottom layer's",
             {"side/side.cpp": "#include <bcgfilter.h>\n"}, DESIGN,
             "side/side.cpp includes <bcgfilter.h>, but the Layout table does not let side/ "
             "include contract/"),
            ("a row naming a folder that does not exist",
             {}, DESIGN.replace(row_high, row_high + "\n| `gone/` | | | nothing of ours |"),
             "the Layout table names `gone/`, which does not exist"),
            ("a row allowing a folder that does not exist",
             {}, DESIGN.replace("| above | `low/` |", "| above | `low/`, `gone/` |"),
             "lets `high/` include `gone/`, which does not exist"),
            ("a folder of sources without a row",
             {"extra/extra.cpp": "int x;\n"}, DESIGN,
             "extra/ holds sources but has no row in the Layout table"),
            ("a row allowing a layer that is not below",
             {}, DESIGN.replace("| nothing of ours |\n| `side/`", "| `side/` |\n| `side/`"),
             "the Layout table lets `low/` include `side/`, which is not on a lower level"),
            ("a layer without a level",
             {}, DESIGN.replace(" 0  low/  side/", " 0  low/"),
             "`side/` has no level in the Layout diagram"),
        ]
        for name, changed, design, expected in cases:
            with self.subTest(name):
                status, output, _ = run({**FILES, **changed}, design)
                self.assertEqual(status, 1, output)
                self.assertIn(expected, output)

    def test_write_sets_what_each_layer_includes_keeping_the_notes(self):
        cases = [
            ("a new include is added", "| above | `low/` |",
             "#include <bcgfilter/low/low.h>\n#include <bcgfilter/side/side.h>\n",
             "| above | `low/`, `side/` |"),
            ("one no longer included goes, a note stays",
             "| above | `low/` (its header), `side/` |",
             "#include <bcgfilter/low/low.h>\n", "| above | `low/` (its header) |"),
            ("none left", "| above | `low/` |", "int x;\n", "| above | nothing of ours |"),
            ("a folder without its slash gets one", "| above | `low` (its header) |",
             "#include <bcgfilter/low/low.h>\n", "| above | `low/` (its header) |"),
        ]
        for name, row, source, expected in cases:
            with self.subTest(name):
                design = DESIGN.replace("| above | `low/` |", row)
                status, output, written = run({**FILES, "high/high.cpp": source}, design,
                                              "--write")
                self.assertEqual(status, 0, output)
                self.assertIn("| `high/` | `high` " + expected, written)
                self.assertEqual(written.replace("| `high/` | `high` " + expected, ""),
                                 DESIGN.replace("| `high/` | `high` | above | `low/` |", ""))


if __name__ == "__main__":
    unittest.main()
