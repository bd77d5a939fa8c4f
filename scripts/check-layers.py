#!/usr/bin/env python3
"""Checks that every include between source folders follows the layering table of the README.

The README's "Layers" table lists each folder of src/ with the folders it may include; the table
"Calls up the layers" lists single files that may include one higher folder. Exit status 0 when
every include is allowed, 1 with a line per forbidden include otherwise, 2 when the tables
cannot be read.

usage: check-layers.py [--root DIR]   (DIR holds README.md and src/; default: the checkout)
"""
import pathlib
import re
import sys


def table_rows(text, heading):
    """The body rows of the first Markdown table after a line that begins with the heading."""
    lines = text.splitlines()
    for k, line in enumerate(lines):
        if line.strip().startswith(heading):
            rows, started = [], False
            for row in lines[k + 1:]:
                if row.startswith("|"):
                    cells = [c.strip() for c in row.strip().strip("|").split("|")]
                    if started and not set("".join(cells)) <= set("-: "):
                        rows.append(cells)
                    started = True
                elif started:
                    break
            return rows
    return None


def names(cell):
    return set(re.findall(r"`([^`]+)`", cell))


def main(argv):
    root = pathlib.Path(__file__).resolve().parent.parent
    if len(argv) == 3 and argv[1] == "--root":
        root = pathlib.Path(argv[2])
    readme = (root / "README.md").read_text()
    layers = table_rows(readme, "Layers")
    exceptions = table_rows(readme, "Calls up the layers")
    if not layers or exceptions is None:
        print("check-layers: the README has no \"Layers\" or \"Calls up the layers\" table")
        return 2
    allowed = {}
    for cells in layers:
        folder = names(cells[0])
        if len(folder) != 1 or len(cells) < 3:
            print(f"check-layers: cannot read the layer row {cells}")
            return 2
        (name,) = folder
        allowed[name] = names(cells[2]) | {name}
    extra = {}
    for cells in exceptions:
        files, targets = names(cells[0]), names(cells[1])
        for f in files:
            extra.setdefault(f, set()).update(targets)
    faults = []
    src = root / "src"
    include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp", ".h") or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        folder = path.relative_to(src).parts[0]
        if folder not in allowed:
            faults.append(f"{rel}: the folder {folder} has no row in the layer table")
            continue
        for target in include.findall(path.read_text()):
            if target not in allowed[folder] and target not in extra.get(rel, set()):
                faults.append(f"{rel}: includes {target}/, which the layer table does not allow")
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
