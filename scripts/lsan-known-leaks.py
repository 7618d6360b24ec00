#!/usr/bin/env python3
"""Takes out of a LeakSanitizer report the leaks a library makes on its own
that a suppression cannot name.

    lsan-known-leaks.py FRAMES REPORT

A suppression matches a frame by its function, its file or its module. A
library shipped without symbols shows its frames as module+offset only, so
the one way to suppress a leak of its own is the whole module: that would
also hide every object of the library a caller forgot to give back (the
allocation passes through the library's code). FRAMES lists exact frames
instead, one a line as the report prints them ("libfoo.so.1+0x1234"; "#"
starts a comment): a leak is the library's own when a frame of its stack is
one of them. An update of the library moves its code, so an entry then stops
matching and the leak fails the run again, to be looked at anew.

Prints the report without those leaks (and says how many went); exits with 1
when what is left still fails the run: another leak, or any other error a
sanitizer reported. Exits with 0 when nothing is left.
"""

import re
import sys

# "    #3 0x7f...  (/lib/x86_64-linux-gnu/libfoo.so.1+0x1234)", named or not.
FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ .*\((?:[^()]*/)?([^/()]+\+0x[0-9a-f]+)\)\s*$")
LEAK = re.compile(r"^(Direct|Indirect) leak of \d+ byte")
OBJECTS = "Objects leaked above:"


def read_frames(path):
    frames = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                frames.add(line)
    return frames


def split(lines):
    """The report's lines before its first leak, its leaks (each with the
    objects listed under it) and its lines after the last one."""
    head, leaks, tail = [], [], []
    current = None
    for line in lines:
        if LEAK.match(line):
            current = [line]
            leaks.append(current)
        elif current is not None and (line.strip() == "" or FRAME.match(line) or line.startswith(OBJECTS)
                                      or re.match(r"^0x[0-9a-f]+ \(\d+ bytes\)$", line.strip())):
            current.append(line)
        elif current is not None and line.startswith("SUMMARY:"):
            current = None
            tail.append(line)
        elif leaks:
            tail.append(line)
        else:
            head.append(line)
    return head, leaks, tail


def known(leak, frames):
    for line in leak:
        m = FRAME.match(line)
        if m and m.group(1) in frames:
            return True
    return False


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: lsan-known-leaks.py FRAMES REPORT\n")
        return 2
    frames = read_frames(argv[1])
    with open(argv[2], encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    head, leaks, tail = split(lines)
    left = [leak for leak in leaks if not known(leak, frames)]
    taken = len(leaks) - len(left)
    text = "\n".join(lines)
    # Only a leak report is thinned; any other error stands as it is, and so
    # does a leak report whose leaks could not be read.
    others = re.search(r"ERROR: (?!LeakSanitizer)[A-Za-z]+Sanitizer|runtime error:|Sanitizer has encountered a fatal error",
                       text) is not None
    unread = "ERROR: LeakSanitizer" in text and not leaks
    if taken == 0:
        sys.stdout.write(text + "\n")
    else:
        out = head + [line for leak in left for line in leak]
        out += ["(%d leak(s) of the libraries' own left out: their stacks pass a frame of %s)" % (taken, argv[1])]
        out += [line for line in tail if not line.startswith("SUMMARY:") or left]
        sys.stdout.write("\n".join(out) + "\n")
    if others or unread or left:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
