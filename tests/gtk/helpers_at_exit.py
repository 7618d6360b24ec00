#!/usr/bin/python3
"""The program on the gtk backend leaves no WebKit helper behind: the seller
closes the login window right after its browser began to load a page, while
the helpers are still starting, and once the program has ended none of them
is still running (nor ends later, with whatever status).

    helpers_at_exit.py BUILD_DIR

Run under a display (xvfb-run). This process makes itself the subreaper of
what it starts, so a helper the program leaves behind is handed to it and
counted here instead of slipping away to init.
"""
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36
RUNS = 2


def helpers_adopted(exclude):
    """Our children that are WebKit helpers: pid -> command name."""
    found = {}
    me = str(os.getpid())
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in exclude:
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.find("(") + 1:stat.rfind(")")]
        rest = stat[stat.rfind(")") + 2:].split()
        if rest[1] == me and name.startswith("WebKit"):
            found[int(entry)] = name
    return found


def main():
    build = os.path.abspath(sys.argv[1])
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("cannot become a subreaper; skipped")
        return 77
    work = tempfile.mkdtemp(prefix="ldx-helpers-at-exit.")
    env = dict(os.environ, WEBKIT_DISABLE_COMPOSITING_MODE="1", GDK_BACKEND="x11", NO_AT_BRIDGE="1",
               LDX_INSTANCE_DIR=work, XDG_DATA_HOME=f"{work}/data", XDG_CACHE_HOME=f"{work}/cache",
               XDG_CONFIG_HOME=f"{work}/config", XDG_STATE_HOME=f"{work}/state", HOME=work)
    standin = subprocess.Popen([f"{build}/ldx-standin", "--listen", "127.0.0.1:0", "--sntp-port", "0", "--db",
                                ":memory:", "--write-config", f"{work}/ldxconfig.ini"],
                               stdout=open(f"{work}/standin.out", "w"), stderr=subprocess.DEVNULL)
    failures = []
    try:
        for _ in range(200):
            if "ldx-standin " in open(f"{work}/standin.out").read():
                break
            time.sleep(0.05)
        site = re.search(r"http=(\S+)", open(f"{work}/standin.out").read()).group(1)
        with open(f"{work}/quit.scn", "w") as f:
            f.write(f"wait visible login 30\nnavigate login ie {site}/Login/qqlogin/type/2/\n"
                    "click login btnClose\nwait exited\n")
        for run in range(RUNS):
            program = subprocess.run([f"{build}/ldx-assistant", "--script", f"{work}/quit.scn"], env=env, cwd=work,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=120)
            if program.returncode != 0:
                failures.append(f"run {run}: the program ended with {program.returncode}: {program.stderr[-500:]}")
                continue
            left = helpers_adopted({standin.pid})
            # Whatever was left is ours now: wait for it and note how it ended.
            for pid, name in left.items():
                status = None
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline:
                    done, raw = os.waitpid(pid, os.WNOHANG)
                    if done:
                        status = os.waitstatus_to_exitcode(raw)
                        break
                    time.sleep(0.05)
                failures.append(f"run {run}: {name} ({pid}) outlived the program; "
                                f"{'still running 10 s later' if status is None else f'it ended with {status}'}")
    finally:
        standin.kill()
        standin.wait()
        shutil.rmtree(work, ignore_errors=True)
    for line in failures:
        print(line)
    print("FAILED" if failures else f"{RUNS} runs: no helper outlived the program")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
