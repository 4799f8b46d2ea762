#!/usr/bin/env python3
"""Checks that every #include in the tree runs down the folder layers of src/layers.txt.

    tools/check_layers.py            check; on a fault print file:line and the rule, exit 1
    tools/check_layers.py --graph    also print which folder includes which, with counts

Each quoted include is resolved the way the build finds it (beside the including file, then
under src/, the top folder and tests/); an include that resolves to no file of a listed folder
(a system header, a generated file) is not the table's business. The check also fails on a
table whose folders reach themselves, on includes that form a circle of folders (through the
exceptions, say) and on an exception the code no longer needs, so that the list of exceptions
only ever shrinks.
"""

import argparse
import os
import re
import sys
from collections import Counter

SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Table:
    """The layer table: each folder's folders below it, closed transitively, and the exceptions."""

    def __init__(self, path):
        self.path = path
        self.below = {}          # folder -> folders listed right below it
        self.exceptions = {}     # (file, folder) -> line of the table
        self.errors = []
        in_exceptions = False
        with open(path, encoding="utf-8") as table:
            for number, raw in enumerate(table, 1):
                line = raw.split("#", 1)[0].strip()
                if not line:
                    continue
                if line == "exceptions:":
                    in_exceptions = True
                elif in_exceptions:
                    parts = [p.strip() for p in line.split("->")]
                    if len(parts) != 2 or not all(parts):
                        self.errors.append(f"{path}:{number}: an exception reads 'FILE -> FOLDER'")
                        continue
                    self.exceptions[(parts[0], parts[1])] = number
                else:
                    folder, sep, rest = line.partition(":")
                    if not sep:
                        self.errors.append(f"{path}:{number}: a rule reads 'FOLDER: FOLDERS BELOW IT'")
                        continue
                    self.below[folder.strip()] = rest.split()
        for folder, names in self.below.items():
            for name in names:
                if name not in self.below:
                    self.errors.append(f"{path}: {folder} lists {name}, which has no line of its own")
        self.reach = {folder: self._closure(folder) for folder in self.below}
        for folder, reached in self.reach.items():
            if folder in reached:
                self.errors.append(f"{path}: {folder} reaches itself through the folders below it (a circle)")

    def _closure(self, folder):
        seen, todo = set(), list(self.below.get(folder, []))
        while todo:
            name = todo.pop()
            if name in seen:
                continue
            seen.add(name)
            todo.extend(self.below.get(name, []))
        return seen

    def folder_of(self, path):
        """The table's folder holding path (relative to the top), or None."""
        best = None
        for folder in self.below:
            if path == folder or path.startswith(folder + "/"):
                if best is None or len(folder) > len(best):
                    best = folder
        return best

    def allows(self, source_folder, target_folder):
        return target_folder == source_folder or target_folder in self.reach[source_folder]


def resolve(root, including, name):
    """The file (relative to root) that a quoted include of name in including finds, or None."""
    here = os.path.dirname(including)
    for base in (here, "src", "", "tests"):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def source_files(root, table):
    for folder in sorted(table.below):
        top = os.path.join(root, folder)
        for directory, subdirs, files in os.walk(top):
            # A folder listed on its own line (src/ui inside src) is walked as itself.
            subdirs[:] = sorted(d for d in subdirs
                                if os.path.relpath(os.path.join(directory, d), root).replace(os.sep, "/")
                                not in table.below and d not in ("node_modules", "corpus"))
            for name in sorted(files):
                if name.endswith(SOURCE_EXTENSIONS):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def find_circle(arrows):
    """A circle of folders in the include graph (its folders, the first one again at the end), or None."""
    graph = {}
    for source, target in arrows:
        graph.setdefault(source, []).append(target)
    state = {}  # folder -> 1 while on the path being walked, 2 when done

    def walk(folder, path):
        state[folder] = 1
        path.append(folder)
        for target in sorted(graph.get(folder, [])):
            if state.get(target) == 1:
                return path[path.index(target):] + [target]
            if target not in state:
                found = walk(target, path)
                if found:
                    return found
        path.pop()
        state[folder] = 2
        return None

    for folder in sorted(graph):
        if folder not in state:
            found = walk(folder, [])
            if found:
                return found
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="top folder of the tree (default: this script's parent folder)")
    parser.add_argument("--table", help="the layer table (default: ROOT/src/layers.txt)")
    parser.add_argument("--graph", action="store_true", help="print the include graph by folder")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    table = Table(args.table or os.path.join(root, "src", "layers.txt"))

    faults = list(table.errors)
    arrows = Counter()
    used_exceptions = set()
    files = 0
    for path in source_files(root, table):
        files += 1
        source_folder = table.folder_of(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, path, match.group(1))
                target_folder = table.folder_of(target) if target else None
                if target_folder is None or target_folder == source_folder:
                    continue
                arrows[(source_folder, target_folder)] += 1
                if table.allows(source_folder, target_folder):
                    continue
                if (path, target_folder) in table.exceptions:
                    used_exceptions.add((path, target_folder))
                    continue
                allowed = ", ".join(sorted(table.reach[source_folder])) or "nothing else"
                faults.append(f'{path}:{number}: includes "{match.group(1)}" from {target_folder}, '
                              f"but {source_folder} may include only its own files and {allowed} "
                              f"(table: {os.path.relpath(table.path, root)})")
    circle = find_circle(arrows)
    if circle:
        faults.append("the folders include each other in a circle: " + " -> ".join(circle))
    for exception, number in sorted(table.exceptions.items(), key=lambda item: item[1]):
        if exception not in used_exceptions:
            faults.append(f"{os.path.relpath(table.path, root)}:{number}: {exception[0]} no longer "
                          f"includes from {exception[1]}: delete this exception")

    if args.graph:
        for (source, target), count in sorted(arrows.items()):
            print(f"{source} -> {target}: {count}")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check_layers: {len(faults)} fault(s) in {files} files", file=sys.stderr)
        return 1
    print(f"check_layers: {files} files, {sum(arrows.values())} includes across folders, "
          f"all down the layers ({len(used_exceptions)} known exception(s) left)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
