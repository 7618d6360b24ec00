#!/usr/bin/python3
"""The built program carries no key: every key is a setting.

Usage: keys_in_binaries.py --standin PATH --source DIR --workdir DIR FILE...

Collects the keys that ldx-standin writes into a program config
(--write-config, its [keys] section), the stand-in's compiled demo defaults
and any key that the scripts and scenarios hand the stand-in, then searches
every FILE (the program, its kit, its backend module and its libraries) for
each of them, as ASCII and as UTF-16. Fails naming file and key when one is
found. As a check on the search itself, the stand-in's own binary, which
carries the demo defaults on purpose, must be found to hold them.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time


def keys_from_written_config(standin, workdir):
    os.makedirs(workdir, exist_ok=True)
    config = os.path.join(workdir, "ldxconfig.ini")
    if os.path.exists(config):
        os.remove(config)
    proc = subprocess.Popen(
        [standin, "--db", ":memory:", "--listen", "127.0.0.1:0", "--sntp-port", "0", "--write-config", config],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=workdir)
    try:
        line = proc.stdout.readline().decode("utf-8", "replace")
        if not line.startswith("ldx-standin "):
            sys.exit("ldx-standin did not start: " + line + proc.stderr.read().decode("utf-8", "replace"))
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    keys = {}
    section = None
    with open(config, encoding="utf-8") as f:
        for raw in f:
            text = raw.strip()
            if text.startswith("[") and text.endswith("]"):
                section = text[1:-1]
            elif section == "keys" and "=" in text:
                name, value = text.split("=", 1)
                keys["written [keys] " + name.strip()] = value.strip()
    os.remove(config)
    return keys


def keys_from_sources(source):
    keys = {}
    with open(os.path.join(source, "services", "options.h"), encoding="utf-8") as f:
        for name, value in re.findall(r'std::string (transportKey|passwordKey) = "([^"]+)";', f.read()):
            keys["stand-in default " + name] = value
    # Keys the scripts and scenarios start the stand-in with.
    for folder in ("scripts", os.path.join("tests", "scenarios")):
        for root, _, files in os.walk(os.path.join(source, folder)):
            for name in files:
                path = os.path.join(root, name)
                try:
                    with open(path, encoding="utf-8") as f:
                        text = f.read()
                except (UnicodeDecodeError, OSError):
                    continue
                for option, value in re.findall(r"--(transport-key|password-key)[ =]([!-~]+)", text):
                    keys[os.path.relpath(path, source) + " " + option] = value
    return keys


def holds(data, value):
    return value.encode("ascii") in data or value.encode("utf-16-le") in data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--standin", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    args.standin = os.path.abspath(args.standin)
    keys = keys_from_written_config(args.standin, args.workdir)
    keys.update(keys_from_sources(args.source))
    if not any(name.startswith("written [keys] transport") for name in keys) or \
            not any(name.startswith("written [keys] password") for name in keys):
        sys.exit("the written config has no [keys] transport and password")

    with open(args.standin, "rb") as f:
        standin = f.read()
    for name, value in keys.items():
        if name.startswith("stand-in default") and not holds(standin, value):
            sys.exit("the search is broken: the stand-in's default %s is not found in %s" % (name, args.standin))

    found = []
    for path in args.files:
        if not os.path.isfile(path):
            found.append("%s: missing (build it first)" % path)
            continue
        with open(path, "rb") as f:
            data = f.read()
        for name, value in sorted(keys.items()):
            if holds(data, value):
                found.append("%s holds the %s" % (path, name))
    for line in found:
        print(line)
    print("searched %d files for %d keys" % (len(args.files), len(keys)))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
