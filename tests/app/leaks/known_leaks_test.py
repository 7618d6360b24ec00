#!/usr/bin/env python3
"""scripts/lsan-known-leaks.py takes out exactly the leaks whose stacks pass a
listed frame, and a report still fails whenever anything else is in it."""

import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
FILTER = os.path.join(ROOT, "scripts", "lsan-known-leaks.py")

FRAMES = """# a comment
libweb.so.0+0xd313a8   # and one after an entry
"""

HEADER = """=================================================================
==prog==123==ERROR: LeakSanitizer: detected memory leaks
"""


def leak(kind, size, frames):
    lines = ["%s leak of %d byte(s) in 1 object(s) allocated from:" % (kind, size),
             "    #0 0x7f20f08b89cf in __interceptor_malloc ../src/libsanitizer/asan/asan_malloc_linux.cpp:69"]
    for n, frame in enumerate(frames, 1):
        lines.append("    #%d 0x7f20e6d313a8 %s" % (n, frame))
    return "\n".join(lines) + "\n\n"


KNOWN = "(/lib/x86_64-linux-gnu/libweb.so.0+0xd313a8)"
NEAR = "(/lib/x86_64-linux-gnu/libweb.so.0+0xd313a9)"           # the next byte: another frame
OTHER_MODULE = "(/lib/x86_64-linux-gnu/libother.so.0+0xd313a8)"  # same offset, other library
OURS = "in MakeView ../src/kit/gtk/gtk_browser.cpp:293"
NAMED = "in g_object_new (/lib/x86_64-linux-gnu/libgobject-2.0.so.0+0x1dfd8)"
SUMMARY = "SUMMARY: AddressSanitizer: 384 byte(s) leaked in 8 allocation(s).\n"

CASES = [
    # name, report, exit code, what the output holds, what it lacks
    ("a known leak alone passes",
     HEADER + leak("Indirect", 136, [KNOWN, NAMED, OURS]) + SUMMARY, 0, "1 leak(s)", "SUMMARY"),
    ("known leaks, with the objects listed under them, all pass",
     HEADER + leak("Indirect", 136, [KNOWN]) + "Objects leaked above:\n0x60d00001d510 (136 bytes)\n\n"
     + leak("Direct", 32, ["(/x/libjsc.so+0x10)", KNOWN]) + SUMMARY, 0, "2 leak(s)", "SUMMARY"),
    ("a leak through our code alone fails",
     HEADER + leak("Direct", 24, [NAMED, OURS]) + SUMMARY, 1, "MakeView", "left out"),
    ("a known leak beside another still fails, and only the other is shown",
     HEADER + leak("Indirect", 136, [KNOWN]) + leak("Direct", 24, [OURS]) + SUMMARY, 1, "Direct leak of 24",
     "Indirect leak of 136"),
    ("the byte after the frame is another frame",
     HEADER + leak("Indirect", 136, [NEAR]) + SUMMARY, 1, "0xd313a9", "left out"),
    ("the offset in another library is another frame",
     HEADER + leak("Indirect", 136, [OTHER_MODULE]) + SUMMARY, 1, "libother", "left out"),
    ("another error than a leak stands, even beside a known leak",
     "==prog==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x1\n" + HEADER
     + leak("Indirect", 136, [KNOWN]) + SUMMARY, 1, "heap-use-after-free", ""),
    ("undefined behaviour stands",
     "src/x.cpp:3:5: runtime error: signed integer overflow\n", 1, "runtime error", ""),
    ("the leak check's own crash stands",
     "==prog==9==LeakSanitizer has encountered a fatal error.\n", 1, "fatal error", ""),
    ("a leak report whose leaks cannot be read fails",
     HEADER + "something else entirely\n" + SUMMARY, 1, "something else", ""),
    ("a sanitizer's warning alone passes",
     "==prog==5==WARNING: failed to intercept 'x'\n", 0, "WARNING", ""),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        frames = os.path.join(work, "frames")
        with open(frames, "w", encoding="utf-8") as f:
            f.write(FRAMES)
        report = os.path.join(work, "report")
        for name, text, want, has, lacks in CASES:
            with open(report, "w", encoding="utf-8") as f:
                f.write(text)
            run = subprocess.run([sys.executable, FILTER, frames, report], capture_output=True, text=True)
            why = None
            if run.returncode != want:
                why = "exit code %d, expected %d" % (run.returncode, want)
            elif has and has not in run.stdout:
                why = "the output has no %r" % has
            elif lacks and lacks in run.stdout:
                why = "the output has %r" % lacks
            if why:
                failures += 1
                print("FAIL %s: %s\n%s%s" % (name, why, run.stdout, run.stderr))
            else:
                print("ok   %s" % name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
