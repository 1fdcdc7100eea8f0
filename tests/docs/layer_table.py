#!/usr/bin/env python3
"""The Layout table of docs/design.md against the includes of the sources.

    layer_table.py SOURCE_ROOT            checks
    layer_table.py --write SOURCE_ROOT    first sets each layer's "May include" to what it includes

Each row of the table names folders (`sdk/`) in its first column and, in its "May include"
column, the folders their sources may include (`contract/`, `parallel/`); a cell naming none
allows none, and "any layer" leaves the row unchecked. The section's diagram gives each layer a
level ("3  core/  hostkit/"). Prints one line for each fault and exits 1 when there is any:
  - a source includes a header of a folder its row does not allow;
  - a row names a folder, or allows one, that does not exist;
  - a folder holding sources has no row;
  - a row lets a layer include one that is not on a lower level, or a layer has no level.
A header of a folder is <bcgfilter/<folder>/...>; <bcgfilter.h> is contract/'s.
--write keeps the folders still included with their notes ("`sdk/` (the pin writer)"), drops the
others and adds those newly included; rows, levels and prose stay for a person to write.
"""
import os
import re
import sys

SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp")
ANY_LAYER = "any layer"
FOLDER = re.compile(r"`([A-Za-z0-9_<>./-]+/)`")
LEVEL = re.compile(r"^\s*(\d+)\s+(.*)$")
LEVEL_FOLDER = re.compile(r"(?<![\w/-])([a-z0-9-]+)/(?=\s|$)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


class Row:
    def __init__(self, line, folders, cell, checked):
        self.line = line  # the row as written
        self.folders = folders  # "sdk", "examples/levels", "tests/<folder>"
        self.cell = cell  # its "May include" cell
        self.allowed = {name.rstrip("/") for name in FOLDER.findall(cell)}
        self.checked = checked
        self.included = set()  # the layers its sources include, found by check()

    def covers(self, folder):
        return any(
            folder == own or folder.startswith(own + "/") or matches_pattern(own, folder)
            for own in self.folders
        )


def matches_pattern(pattern, folder):
    if "<" not in pattern:
        return False
    regex = re.escape(pattern).replace(re.escape("<folder>"), "[^/]+")
    return re.fullmatch(regex + "(/.*)?", folder) is not None


def layout_section(design):
    text = open(design, encoding="utf-8").read()
    section = re.search(r"^## Layout\n(.*?)(?=^## |\Z)", text, re.MULTILINE | re.DOTALL)
    if not section:
        sys.exit(f"{design}: no Layout section")
    return section.group(1)


def read_levels(section):
    """The level of each layer in the section's first diagram: {"core": 3, ...}."""
    diagram = re.search(r"^```\n(.*?)^```", section, re.MULTILINE | re.DOTALL)
    levels = {}
    for line in diagram.group(1).splitlines() if diagram else []:
        match = LEVEL.match(line)
        if match:
            for folder in LEVEL_FOLDER.findall(match.group(2)):
                levels[folder] = int(match.group(1))
    return levels


def read_table(section):
    table = re.search(r"^\|.*?(?=^[^|]|\Z)", section, re.MULTILINE | re.DOTALL)
    if not table:
        sys.exit("docs/design.md: no table in the Layout section")
    lines = table.group(0).splitlines()
    header = [cell.strip() for cell in lines[0].strip("|").split("|")]
    if "Folder" not in header or "May include" not in header:
        sys.exit("docs/design.md: the Layout table has no Folder or May include column")
    folder_column, allowed_column = header.index("Folder"), header.index("May include")
    rows = []
    for line in lines[2:]:
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        folders = [name.rstrip("/") for name in FOLDER.findall(cells[folder_column])]
        allowed_cell = cells[allowed_column]
        rows.append(Row(line, folders, allowed_cell, ANY_LAYER not in allowed_cell))
    return rows


def source_folders(root):
    """Folders (relative to root) directly holding sources, and their sources; build trees (any
    folder with a CMakeCache.txt) and hidden folders are not sources."""
    found = {}
    for folder, dirs, files in os.walk(root):
        if "CMakeCache.txt" in files:
            dirs[:] = []
            continue
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        sources = [f for f in files if f.endswith(SOURCES)]
        if sources and folder != root:
            found[os.path.relpath(folder, root)] = sources
    return found


def owning_row(rows, folder):
    return next((row for row in rows if row.covers(folder)), None)


def layer_of(kind, name):
    if kind == "<" and name == "bcgfilter.h":
        return "contract"
    match = re.fullmatch(r"bcgfilter/([^/]+)/.+", name)
    return match.group(1) if kind == "<" and match else None


def level_faults(rows, levels):
    faults = []
    layers = set()
    for row in rows:
        for folder in row.folders:
            if "/" in folder or not row.checked:
                continue
            layers.add(folder)
            if folder not in levels:
                faults.append(f"`{folder}/` has no level in the Layout diagram")
                continue
            for allowed in sorted(row.allowed):
                if levels.get(allowed, levels[folder]) >= levels[folder]:
                    faults.append(f"the Layout table lets `{folder}/` include `{allowed}/`, "
                                  "which is not on a lower level of the diagram")
    for folder in sorted(set(levels) - layers):
        faults.append(f"the Layout diagram gives `{folder}/` a level but the table no row")
    return faults


def check(root, rows, levels):
    faults = level_faults(rows, levels)
    for row in rows:
        for folder in row.folders:
            fixed = folder.split("<")[0]
            if not os.path.isdir(os.path.join(root, fixed)):
                faults.append(f"the Layout table names `{folder}/`, which does not exist")
        for folder in sorted(row.allowed):
            if not os.path.isdir(os.path.join(root, folder)):
                faults.append(
                    f"the Layout table lets `{'/`, `'.join(row.folders)}/` include `{folder}/`, "
                    "which does not exist")
    for folder, files in sorted(source_folders(root).items()):
        row = owning_row(rows, folder)
        if row is None:
            faults.append(f"{folder}/ holds sources but has no row in the Layout table")
            continue
        if not row.checked:
            continue
        top = folder.split("/")[0]
        for name in sorted(files):
            path = os.path.join(folder, name)
            text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
            for kind, header in INCLUDE.findall(text):
                layer = layer_of(kind, header)
                if layer and layer != top:
                    row.included.add(layer)
                if layer and layer != top and layer not in row.allowed:
                    faults.append(f"{path} includes <{header}>, but the Layout table does not "
                                  f"let {top}/ include {layer}/")
    return faults


def split_items(cell):
    """The comma-separated items of a cell, commas inside parentheses not splitting."""
    items, depth, start = [], 0, 0
    for index, char in enumerate(cell):
        depth += {"(": 1, ")": -1}.get(char, 0)
        if char == "," and depth == 0:
            items.append(cell[start:index].strip())
            start = index + 1
    return items + [cell[start:].strip()]


def rewritten_cell(row, levels):
    kept, named = [], set()
    for item in split_items(row.cell):
        # A folder written without its slash ("`sdk` (the pin writer)") is kept as `sdk/`.
        match = re.match(r"`([A-Za-z0-9_-]+)/?`", item)
        if match and match.group(1) in row.included:
            kept.append(f"`{match.group(1)}/`" + item[match.end():])
            named.add(match.group(1))
    for folder in sorted(row.included - named, key=lambda f: (levels.get(f, len(levels)), f)):
        kept.append(f"`{folder}/`")
    return ", ".join(kept) if kept else "nothing of ours"


def write(design, rows, levels):
    text = open(design, encoding="utf-8").read()
    for row in rows:
        single_layer = len(row.folders) == 1 and "/" not in row.folders[0]
        if not single_layer or not row.checked or row.allowed == row.included:
            continue
        cells = row.line.split("|")
        position = next(i for i in range(len(cells) - 1, 0, -1) if cells[i].strip() == row.cell)
        cells[position] = f" {rewritten_cell(row, levels)} "
        text = text.replace(row.line, "|".join(cells), 1)
    with open(design, "w", encoding="utf-8") as f:
        f.write(text)


def read_layout(design):
    section = layout_section(design)
    return read_table(section), read_levels(section)


def main():
    arguments = sys.argv[1:]
    to_write = arguments[:1] == ["--write"]
    root = arguments[-1]
    design = os.path.join(root, "docs", "design.md")
    if to_write:
        rows, levels = read_layout(design)
        check(root, rows, levels)
        write(design, rows, levels)
    rows, levels = read_layout(design)
    faults = check(root, rows, levels)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} differences between docs/design.md's Layout table and the includes")
        return 1
    print("docs/design.md's Layout table matches the includes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
