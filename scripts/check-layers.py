#!/usr/bin/env python3
"""Keeps the source tree in layers: a file may include only its own folder and
the folders below it in LAYERS. On a fault it names the file, the line and the
include, and exits 1.

  check-layers.py [--root DIR]            check the tree (default: this repo)
  check-layers.py [--root DIR] --graph    the includes between folders, counted
  check-layers.py --picture               the layers as a picture, top first

tests/, bench/, fuzz/ and scripts/ stand outside the layers: they may include
anything, and nothing in the layers may include them.
"""

import argparse
import os
import re
import sys

# Bottom first. Each folder may include the folders of its own row and of every
# row below it. The system folders keep the order their includes already have:
# wire/ records carry kernel/ types, so kernel/ is the floor.
LAYERS = [
    ("kernel", "the kernel call table, trap services, module start"),
    ("wire", "every record that crosses a process boundary"),
    ("framework", "OObject, entry table, proxies, robot API, log, files"),
    ("shm", "shared regions, unit allocator, counted handles"),
    ("comm", "subject and observer ends of data channels"),
    ("app", "LimbTrainer, the tuning module's one object"),
    ("probe", "JointProbe, the frequency-response probe module"),
    ("host", "kernel, module runtime, link lanes, services, fakes"),
    ("sim", "servo model, virtual robot, robot description"),
    ("analysis", "data files, step metrics, run journal, plots"),
    ("tuning", "value lists, cases, session pool, gain search"),
    ("web", "the workbench: server, live frames, runs, page"),
    ("cli", "kineta's main, every command's arguments and help"),
]

# The system a module is built on. The host stands in for the robot's
# operating system: it implements the kernel's table and speaks its records,
# but must never borrow the system's own classes, or the two would stop being
# separate programs that meet only at the kernel's interface.
SYSTEM = {"kernel", "wire", "framework", "shm", "comm", "app", "probe"}
# Modules: each stands on the folders below it, and none includes another.
MODULES = {"app", "probe"}
SYSTEM_SEEN_FROM_HOST_SIDE = {"kernel", "wire"}

OUTSIDE = {"tests", "bench", "fuzz", "scripts"}
# Templates that CMake turns into sources are sources too.
SOURCE_SUFFIXES = (".h", ".cc", ".h.in", ".cc.in")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

RANK = {folder: rank for rank, (folder, _) in enumerate(LAYERS)}


def may_include(folder, included):
    """None when `folder` may include `included`, else why not."""
    if included == folder:
        return None
    if included in OUTSIDE:
        return f"{included}/ stands outside the layers"
    if included not in RANK:
        return None  # not a folder of the tree (a library's header, say)
    if folder in MODULES and included in MODULES:
        return f"{folder}/ and {included}/ are modules of their own"
    if RANK[included] > RANK[folder]:
        return f"{included}/ stands above {folder}/"
    if folder not in SYSTEM and included in SYSTEM - SYSTEM_SEEN_FROM_HOST_SIDE:
        seen = " and ".join(f"{f}/" for f in sorted(SYSTEM_SEEN_FROM_HOST_SIDE))
        return f"{folder}/ is on the host side, which includes of the system only {seen}"
    return None


def source_files(root):
    for folder, _ in LAYERS:
        top = os.path.join(root, folder)
        for directory, subfolders, files in os.walk(top):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield folder, os.path.join(directory, name)


def included_folder(root, path, include):
    """The tree folder a quoted include names: beside the file first, as the
    compiler looks, then from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), include))
    target = beside if os.path.exists(beside) else os.path.join(root, include)
    relative = os.path.relpath(os.path.normpath(target), root)
    if relative.startswith(".."):
        return None
    return relative.split(os.sep)[0] if os.sep in relative else None


def includes(root):
    """(folder, file, line number, include, included folder) of every quoted include."""
    for folder, path in source_files(root):
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if match:
                    include = match.group(1)
                    yield folder, path, number, include, included_folder(root, path, include)


def check(root):
    faults = 0
    for folder, path, number, include, included in includes(root):
        if included is None:
            continue
        why = may_include(folder, included)
        if why:
            shown = os.path.relpath(path, root)
            print(f'{shown}:{number}: includes "{include}": {why}', file=sys.stderr)
            faults += 1
    if faults:
        print(f"check-layers: {faults} include(s) against the layers; "
              "the table is in scripts/check-layers.py", file=sys.stderr)
        return 1
    return 0


def graph(root):
    counts = {}
    for folder, _, _, _, included in includes(root):
        if included is not None and included != folder:
            counts[(folder, included)] = counts.get((folder, included), 0) + 1
    order = lambda pair: (RANK.get(pair[0], -1), RANK.get(pair[1], -1))
    against = 0
    for (folder, included) in sorted(counts, key=order, reverse=True):
        why = may_include(folder, included)
        against += counts[(folder, included)] if why else 0
        mark = f"  AGAINST: {why}" if why else ""
        print(f"{folder:>9} -> {included:<9} {counts[(folder, included)]:4}{mark}")
    print(f"includes between folders: {sum(counts.values())}, against the layers: {against}")
    return 0


def picture():
    """The table as a stack of boxes, the host side above the system."""
    name_width = max(len(folder) for folder, _ in LAYERS) + 1
    holds_width = max(len(holds) for _, holds in LAYERS)
    rule = f"+-{'-' * name_width}-+-{'-' * holds_width}-+"
    full_rule = f"+{'-' * (len(rule) - 2)}+"
    inner = len(rule) - 4
    seen = " and ".join(f"{f}/" for f in sorted(SYSTEM_SEEN_FROM_HOST_SIDE))
    sides = [
        ("the host side: kineta and its tools on a PC", [f for f, _ in LAYERS if f not in SYSTEM]),
        ("the system: the modules as they run on the robot",
         [f for f, _ in LAYERS if f in SYSTEM]),
    ]
    holds_of = dict(LAYERS)
    print("each folder may include its own row and the rows below it")
    for number, (side, folders) in enumerate(sides):
        print(full_rule)
        print(f"| {side:<{inner}} |")
        print(rule)
        for folder in reversed(folders):
            print(f"| {folder + '/':<{name_width}} | {holds_of[folder]:<{holds_width}} |")
        print(rule if number == 0 else full_rule)
        if number == 0:
            print(f"| {'the host side includes of the system only ' + seen:<{inner}} |")
    return 0


def main():
    parser = argparse.ArgumentParser(description="The layering of the source tree.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    shown = parser.add_mutually_exclusive_group()
    shown.add_argument("--graph", action="store_true", help="count the includes between folders")
    shown.add_argument("--picture", action="store_true", help="draw the layers")
    arguments = parser.parse_args()
    root = os.path.realpath(arguments.root)
    if arguments.picture:
        return picture()
    if not any(os.path.isdir(os.path.join(root, folder)) for folder, _ in LAYERS):
        print(f"check-layers: {root} holds no source tree", file=sys.stderr)
        return 2
    return graph(root) if arguments.graph else check(root)


if __name__ == "__main__":
    sys.exit(main())
