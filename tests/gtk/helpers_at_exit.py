#!/usr/bin/python3
"""The program on the gtk backend leaves no WebKit helper behind: the seller
closes the login window right after its browser began to load a page, while
the helpers are still starting, and once the program has ended none of them
is still running (nor ends later, with whatever status). Helpers are
bubblewrap and the D-Bus proxy of WebKit's sandbox, WebKit's own processes,
and whatever runs below them.

And the helpers live only while a browser shows a page: none at the login
window, a web process while the hero-info window shows the QQ sign-in page,
in a mount namespace of its own whose file system holds neither the settings
file nor the state folder, none again within 30 s of that window's closing
(the program still running), and anew for the next sign-in. Where there is a
session bus, WebKit runs a D-Bus proxy for the web process, inside bubblewrap
too; it goes with the page.

    helpers_at_exit.py BUILD_DIR

Run under a display (xvfb-run). This process makes itself the subreaper of
what it starts, so a helper the program leaves behind is handed to it and
counted here instead of slipping away to init.
"""
import ctypes
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36
RUNS = 2


def children_of(parent):
    """(pid, command name cut at 15, state) of each process whose parent is parent."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.find("(") + 1:stat.rfind(")")]
        rest = stat[stat.rfind(")") + 2:].split()
        if rest[1] == str(parent):
            yield int(entry), name, rest[0]


def is_helper(name):
    return name.startswith("WebKit") or name in ("bwrap", "xdg-dbus-proxy")


def helpers_adopted(exclude):
    """Our children that are helpers and still run: pid -> command name.

    bubblewrap's outer process ends as soon as the one inside the sandbox has
    passed on the sandboxed program's exit status, before that one has been
    reaped, so the inner one is handed to us (the subreaper) as a zombie even
    while the program runs: it had ended. Those are reaped here and not counted."""
    live = {}
    for pid, name, state in children_of(os.getpid()):
        if pid in exclude or not is_helper(name):
            continue
        if state == "Z":
            os.waitpid(pid, os.WNOHANG)
        else:
            live[pid] = name
    return live


def descendants(pid):
    """(pid, command name, state) of every process below pid."""
    found, todo = [], [pid]
    while todo:
        for child in children_of(todo.pop()):
            found.append(child)
            todo.append(child[0])
    return found


def web_processes(pid):
    """The program's helpers by kind, wherever they are below it (WebKit's
    web process runs inside bubblewrap, two levels down)."""
    kinds = {"WebKitWebProces": 0, "WebKitNetworkPr": 0, "bwrap": 0, "xdg-dbus-proxy": 0}  # as /proc gives them, cut at 15
    for _, name, state in descendants(pid):
        if state not in "ZX" and name in kinds:
            kinds[name] += 1
    return kinds


def sandbox_failures(pid, work):
    """What is wrong with the web process's sandbox: its own mount namespace,
    and none of the seller's files in its view."""
    pages = [p for p, name, state in descendants(pid) if name == "WebKitWebProces" and state not in "ZX"]
    if len(pages) != 1:
        return [f"{len(pages)} web processes"]
    page = pages[0]
    try:
        if os.stat(f"/proc/{page}/ns/mnt").st_ino == os.stat("/proc/self/ns/mnt").st_ino:
            return ["the web process shares the program's mount namespace"]
        if not os.path.isdir(f"/proc/{page}/root/usr"):
            return ["the web process's file system cannot be read"]
    except OSError as error:
        return [f"the web process cannot be looked at: {error}"]
    return [f"the web process sees {path}" for path in (f"{work}/ldxconfig.ini", f"{work}/state")
            if os.path.exists(f"/proc/{page}/root{path}")]


HERO_SIGN_IN = ("click publish btnHero\nwait page hero ie login_button 30\ndump hero\nsleep 1500\n"
                "click hero btnClose\nwait visible publish 20\nsleep 30000\n")


def hero_cycles(build, env, work):
    """Runs the program through two hero-window sign-ins, counting its helpers
    as its transcript says where it is; returns the failures."""
    with open(f"{work}/hero.scn", "w") as f:
        f.write("wait visible login 30\nsleep 1500\ntype login txt_name seller01\ntype login txt_pwd lendrix-demo\n"
                "click login btn_login\nwait visible publish 20\nclick publish Android\nselect publish comArea 1\n" +
                HERO_SIGN_IN + HERO_SIGN_IN)
    transcript = f"{work}/hero.jsonl"
    program = subprocess.Popen([f"{build}/ldx-assistant", "--script", f"{work}/hero.scn", "--transcript", transcript],
                               env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=open(f"{work}/hero.err", "w"))
    failures, pending, reader = [], "", None
    shown = closed = 0
    closed_at = None
    try:
        while program.poll() is None:
            if reader is None and os.path.exists(transcript):
                reader = open(transcript)
            lines = []
            if reader:
                pending += reader.read()
                *lines, pending = pending.split("\n")
            for line in lines:
                event = json.loads(line)
                where = (event.get("event"), event.get("window"))
                if where == ("show", "login"):
                    time.sleep(1)
                    if sum(web_processes(program.pid).values()):
                        failures.append(f"helpers at the login window: {web_processes(program.pid)}")
                elif where == ("dump", "hero"):
                    shown += 1
                    if web_processes(program.pid)["WebKitWebProces"] != 1:
                        failures.append(f"sign-in {shown}: with the page shown {web_processes(program.pid)}")
                    failures += [f"sign-in {shown}: {f}" for f in sandbox_failures(program.pid, work)]
                elif where == ("hide", "hero"):
                    closed_at = time.monotonic()
            if closed_at is not None:
                left = web_processes(program.pid)
                if not sum(left.values()):
                    closed += 1
                    closed_at = None
                elif time.monotonic() - closed_at > 30:
                    failures.append(f"sign-in {shown}: 30 s after the window closed {left}")
                    closed_at = None
            time.sleep(0.05)
        if program.returncode != 0:
            failures.append(f"the hero-window run ended with {program.returncode}: " + open(f"{work}/hero.err").read()[-500:])
        elif shown != 2 or closed != 2:
            failures.append(f"the hero window was shown {shown} times and its helpers ended {closed} times")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    return failures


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
    # The drafts folder is there, as it is once the seller has typed a listing.
    os.makedirs(f"{work}/state/lendrix")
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
        failures += hero_cycles(build, env, work)
        for pid, name in helpers_adopted({standin.pid}).items():
            failures.append(f"hero-window run: {name} ({pid}) outlived the program")
    finally:
        standin.kill()
        standin.wait()
        shutil.rmtree(work, ignore_errors=True)
    for line in failures:
        print(line)
    print("FAILED" if failures else f"{RUNS} runs: no helper outlived the program; "
          "the hero window's helpers came with its page and went within 30 s of its closing, twice")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
