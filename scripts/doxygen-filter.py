#!/usr/bin/env python3
"""Doxygen's input filter for the system's headers: their comments are plain
// comments, written for a reader of the header; this makes them the API
reference's documentation without a second comment style in the sources.
  - a line comment of its own documents what follows it (the file's first
    paragraph, above its class, becomes the class's description);
  - a comment after code on the same line documents that member.
The line count stays the same, so Doxygen's line numbers are the header's.
"""
import re
import sys

OWN_LINE = re.compile(r"^(\s*)//(?!/)(\s|$)")
AFTER_CODE = re.compile(r"^(\s*[^\s/].*?[;,{}])(\s+)//(?![/<])(\s|$)")


def filtered(line):
    if OWN_LINE.match(line):
        return OWN_LINE.sub(r"\1///\2", line, count=1)
    if '"' not in line:
        return AFTER_CODE.sub(r"\1\2///<\3", line, count=1)
    return line


def main():
    with open(sys.argv[1], encoding="utf-8") as header:
        for line in header:
            sys.stdout.write(filtered(line))


if __name__ == "__main__":
    main()
