#!/usr/bin/python3
"""Benchmark (not a test): what the gtk backend's browsers cost while the login
window is shown, beside the least GTK program that shows one WebKitWebView on
about:blank (bench/webkit_floor.c), the two run in turn.

    bench/gtk_browser_cost.py [BUILD_DIR] [RUNS] [OTHER_BUILD_DIR]

Rows: wall time from start to the login window and out (the floor: to its
page shown and out); processes, RSS and PSS of the program and all its
children with the login window up; WebKit helpers still running once the
program has ended. OTHER_BUILD_DIR, when given, is measured too (an older
build, for before/after). Runs itself under xvfb-run when there is no display.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HOLD_MS = 4000      # how long each program stays up for the memory sample
SAMPLE_AT = 2.5     # seconds after start


def children(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        rest = stat[stat.rfind(")") + 2:].split()
        if rest[1] == str(pid) and rest[0] != "Z":
            out.append(int(entry))
    return out


def tree(pid):
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children(p))
    return found


def memory(pid):
    rss = pss = 0
    try:
        with open(f"/proc/{pid}/status") as f:
            m = re.search(r"VmRSS:\s+(\d+)", f.read())
            rss = int(m.group(1)) if m else 0
        with open(f"/proc/{pid}/smaps_rollup") as f:
            m = re.search(r"^Pss:\s+(\d+)", f.read(), re.M)
            pss = int(m.group(1)) if m else 0
    except OSError:
        pass
    return rss, pss


def exe(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
    except OSError:
        return "?"


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[1][0] not in "ZX"
    except OSError:
        return False


def run(cmd, env, cwd, sample, sample_at=SAMPLE_AT):
    """Runs one program; returns (seconds, sample or None, helpers left)."""
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seen, result = set(), None
    if sample:
        while time.monotonic() - t0 < sample_at and proc.poll() is None:
            seen.update(tree(proc.pid))
            time.sleep(0.05)
        pids = tree(proc.pid)
        seen.update(pids)
        mems = [memory(p) for p in pids]
        kinds = [exe(p) for p in pids[1:]]
        result = {"procs": len(pids), "web": kinds.count("WebKitWebProcess"),
                  "net": kinds.count("WebKitNetworkProcess"),
                  "rss": sum(m[0] for m in mems) / 1024, "pss": sum(m[1] for m in mems) / 1024}
    proc.wait()
    elapsed = time.monotonic() - t0
    left = 0
    if sample:
        time.sleep(1.5)
        left = sum(1 for p in seen if p != proc.pid and alive(p))
    return elapsed, result, left


def stats(values, unit, scale=1.0):
    v = [x * scale for x in values]
    return f"median {statistics.median(v):.1f} {unit} (range {min(v):.1f}-{max(v):.1f})"


def main():
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    others = [os.path.abspath(a) for a in sys.argv[3:4]]
    here = os.path.dirname(os.path.abspath(__file__))
    work = tempfile.mkdtemp(prefix="ldx-bench-gtk.")
    env = dict(os.environ, WEBKIT_DISABLE_COMPOSITING_MODE="1", GDK_BACKEND="x11", NO_AT_BRIDGE="1",
               LDX_INSTANCE_DIR=work, XDG_DATA_HOME=f"{work}/data", XDG_CACHE_HOME=f"{work}/cache",
               XDG_CONFIG_HOME=f"{work}/config")
    floor = f"{work}/webkit_floor"
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], capture_output=True,
                           text=True, check=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", floor, f"{here}/webkit_floor.c"] + flags, check=True)
    standin = subprocess.Popen([f"{build}/ldx-standin", "--listen", "127.0.0.1:0", "--sntp-port", "0", "--db",
                                ":memory:", "--write-config", f"{work}/ldxconfig.ini"],
                               stdout=open(f"{work}/standin.out", "w"), stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            if "ldx-standin " in open(f"{work}/standin.out").read():
                break
            time.sleep(0.05)
        with open(f"{work}/start.scn", "w") as f:
            f.write("wait visible login 30\nclick login btnClose\nwait exited\n")
        with open(f"{work}/hold.scn", "w") as f:
            f.write(f"wait visible login 30\nsleep {HOLD_MS}\nclick login btnClose\nwait exited\n")
        site = re.search(r"http=(\S+)", open(f"{work}/standin.out").read()).group(1)
        # The QQ panel's page up for a while, then out: how the helpers end.
        with open(f"{work}/page.scn", "w") as f:
            f.write(f"wait visible login 30\nnavigate login ie {site}/Login/qqlogin/type/2/\n"
                    f"wait page login ie login_button 20\nsleep {HOLD_MS}\nclick login btnClose\nwait exited\n")
        programs = [("ldx-assistant", build)] + [(f"ldx-assistant ({o})", o) for o in others]
        cmds = {name: [f"{b}/ldx-assistant", "--script"] for name, b in programs}
        times = {name: [] for name in list(cmds) + ["floor"]}
        samples = {name: [] for name in times}
        left = {name: [] for name in times}
        paged = {name: [] for name in cmds}
        for i in range(runs):
            for name in cmds:
                _, s, l = run(cmds[name] + [f"{work}/page.scn"], env, work, True, SAMPLE_AT + 1.5)
                paged[name].append((s, l))
                t, _, _ = run(cmds[name] + [f"{work}/start.scn"], env, work, False)
                times[name].append(t)
                t, s, l = run(cmds[name] + [f"{work}/hold.scn"], env, work, True)
                samples[name].append(s)
                left[name].append(l)
            t, _, _ = run([floor], env, work, False)
            times["floor"].append(t)
            t, s, l = run([floor, str(HOLD_MS)], env, work, True)
            samples["floor"].append(s)
            left["floor"].append(l)
        print(f"gtk browser cost, {runs} runs each, alternating")
        for name in times:
            print(f"{name}:")
            print(f"  start to the first window and out: {stats(times[name], 'ms', 1000)}")
            s = samples[name]
            print(f"  processes {stats([x['procs'] for x in s], '')}, web processes "
                  f"{stats([x['web'] for x in s], '')}, network processes {stats([x['net'] for x in s], '')}")
            print(f"  RSS in all {stats([x['rss'] for x in s], 'MB')}; PSS in all {stats([x['pss'] for x in s], 'MB')}")
            print(f"  helpers still running 1.5 s after the end: {stats(left[name], '')}")
            if name in paged:
                s = [x[0] for x in paged[name]]
                print(f"  with the QQ panel's page shown: web processes {stats([x['web'] for x in s], '')}, "
                      f"network processes {stats([x['net'] for x in s], '')}, PSS in all "
                      f"{stats([x['pss'] for x in s], 'MB')}; helpers still running 1.5 s after the end: "
                      f"{stats([x[1] for x in paged[name]], '')}")
        for name, _ in programs:
            ratio = statistics.median(times[name]) / statistics.median(times["floor"])
            print(f"{name} start-up / floor: {ratio:.2f}x")
    finally:
        standin.kill()
        standin.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
