#!/usr/bin/env python3
"""Doxygen's input filter for the system's headers: their comments are plain
// comments, written for a reader of the header; this makes them the API
reference's documentation without a second comment style in the sources.
  - the header's first paragraph, right below `#pragma once`, describes the
    class the header is named after (subject.h: OSubject), or else the file;
  - any other line comment of its own documents what follows it;
  - a comment after code on the same line documents that member.
The line count stays the same (the first paragraph's command takes the place
of `#pragma once`), so Doxygen's line numbers are the header's.

  doxygen-filter.py FILE             FILE filtered, on stdout
  doxygen-filter.py --tree OUT PATH  each PATH (a file, or a folder's *.h all
                                     the way down) filtered into OUT at its
                                     absolute path, all in one run, for
                                     scripts/doxygen-filtered.sh to hand out
"""
import fnmatch
import os
import re
import sys

OWN_LINE = re.compile(r"^(\s*)//(?!/)(\s|$)")
AFTER_CODE = re.compile(r"^(\s*[^\s/].*?[;,{}])(\s+)//(?![/<])(\s|$)")
DEFINITION = re.compile(r"^(?:class|struct)\s+(\w+)(?:\s+final)?\s*(?::|\{|$)")


def filtered(line):
    if OWN_LINE.match(line):
        return OWN_LINE.sub(r"\1///\2", line, count=1)
    if '"' not in line:
        return AFTER_CODE.sub(r"\1\2///<\3", line, count=1)
    return line


def plain(name):
    return name.replace("_", "").lower()


def named_class(path, lines):
    """The class or struct the header defines and is named after, or None."""
    stem = plain(os.path.splitext(os.path.basename(path))[0])
    for line in lines:
        match = DEFINITION.match(line)
        if match and not line.rstrip().endswith(";"):
            name = match.group(1)
            if stem in (plain(name), plain(name[1:]) if name[0] == "O" else None):
                return name
    return None


def filtered_text(path):
    with open(path, encoding="utf-8") as header:
        lines = header.readlines()
    out = []
    if len(lines) > 1 and lines[0].strip() == "#pragma once" and OWN_LINE.match(lines[1]):
        name = named_class(path, lines)
        out.append(f"/// \\class {name}\n" if name else "/// \\file\n")
        lines = lines[1:]
    out.extend(filtered(line) for line in lines)
    return "".join(out)


def inputs(paths):
    """Each file named, and each *.h under each folder named."""
    for path in paths:
        if not os.path.isdir(path):
            yield path
            continue
        for folder, _, names in os.walk(path):
            for name in fnmatch.filter(names, "*.h"):
                yield os.path.join(folder, name)


def write_tree(out, paths):
    for path in inputs(paths):
        text = filtered_text(path)
        # Doxygen may name a file through a symlinked folder or without it.
        for named in {os.path.abspath(path), os.path.realpath(path)}:
            target = out + named
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "w", encoding="utf-8", newline="") as copy:
                copy.write(text)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--tree":
        write_tree(sys.argv[2], sys.argv[3:])
        return
    if len(sys.argv) != 2:
        sys.exit("usage: doxygen-filter.py FILE | doxygen-filter.py --tree OUT PATH...")
    sys.stdout.write(filtered_text(sys.argv[1]))


if __name__ == "__main__":
    main()
