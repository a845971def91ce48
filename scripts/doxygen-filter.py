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
"""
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


def main():
    path = sys.argv[1]
    with open(path, encoding="utf-8") as header:
        lines = header.readlines()
    if len(lines) > 1 and lines[0].strip() == "#pragma once" and OWN_LINE.match(lines[1]):
        name = named_class(path, lines)
        lines[0] = f"/// \\class {name}\n" if name else "/// \\file\n"
        sys.stdout.write(lines[0])
        lines = lines[1:]
    for line in lines:
        sys.stdout.write(filtered(line))


if __name__ == "__main__":
    main()
