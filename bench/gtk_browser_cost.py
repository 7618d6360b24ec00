#!/usr/bin/python3
"""Benchmark (not a test): what the gtk backend's browsers cost while the login
window is shown, beside the least GTK program that shows one WebKitWebView on
about:blank (bench/webkit_floor.c), the two run in turn.

    bench/gtk_browser_cost.py [BUILD_DIR] [RUNS] [OTHER_BUILD_DIR]
    bench/gtk_browser_cost.py --hero [BUILD_DIR] [RUNS] [OTHER_BUILD_DIR]

Rows: wall time from start to the login window and out (the floor: to its
page shown and out); processes, RSS and PSS of the program and all its
children with the login window up; WebKit helpers still running once the
program has ended. OTHER_BUILD_DIR, when given, is measured too (an older
build, for before/after). Runs itself under xvfb-run when there is no display.

With --hero, the hero-info window instead, beside the same floor on the QQ
sign-in page the window opens, at the size of the window's browser:
- the seller's wait from the click on the hero button until the QQ form can be
  typed in (the program: from the click to the form's button in the page; the
  floor: from its start until that page has loaded);
- processes and PSS of the program and its children at the login window, with
  the hero window's page shown, and 60 s after the window was closed (the
  floor: the page shown). These runs do not look into the page before the
  samples, as a seller's run never does; a run that does (as the wait above
  must, to see the form) is sampled with the page shown too, and reported
  beside: the script values of that look start a JavaScript engine in the
  program's process.
- the private dirty memory of the same samples beside their PSS, which pages
  of files given back cannot lower.
Both the program and the floor run their pages in WebKit's sandbox; each also
runs with WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1, in turn with the others,
for what the sandbox itself costs.
The phases are read off the program's transcript as it is written.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_proc import read_memory, start_standin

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
        mems = [read_memory(p) for p in pids]
        kinds = [exe(p) for p in pids[1:]]
        result = {"procs": len(pids), "web": kinds.count("WebKitWebProcess"),
                  "net": kinds.count("WebKitNetworkProcess"),
                  "rss": sum(m["rss"] for m in mems) / 1024, "pss": sum(m["pss"] for m in mems) / 1024}
    proc.wait()
    elapsed = time.monotonic() - t0
    left = 0
    if sample:
        time.sleep(1.5)
        left = sum(1 for p in seen if p != proc.pid and alive(p))
    return elapsed, result, left


CLOSED_HOLD_S = 60  # how long after the hero window closed the last sample is taken
# The floor shows the QQ page at the size the hero window's browser has: the
# window's 600x700 less its 60-pixel title bar and the 2-pixel inset around
# the view. The memory of a view (its backing store, the page's tiles, the
# glyphs and images in sight) grows with its area.
HERO_VIEW = "596x638"


# How long the memory runs give the QQ page after the click before they call
# it shown: several times the slowest click-to-form wait seen.
SHOWN_AFTER_MS = 1500


def hero_scenario(path, login_ms=0, shown_ms=0, closed_ms=0, probe=True):
    """The seller signs in, presses the hero button and waits for the QQ
    form; "dump" lines mark the click and the form being there. Without
    probe the script does not look into the page until the window is to
    close (then it must find the form): the automation reads a page's
    elements through script values, which make WebKit start a JavaScript
    engine in the program's own process, a cost a seller's run never has."""
    pause = lambda ms: f"sleep {ms}\n" if ms else ""
    shown = ("wait page hero ie login_button 30\ndump hero\n" + pause(shown_ms) if probe else
             pause(SHOWN_AFTER_MS) + "dump hero\n" + pause(shown_ms) + "expect page hero ie login_button\n")
    with open(path, "w") as f:
        f.write("wait visible login 30\n" + pause(login_ms) +
                "type login txt_name seller01\ntype login txt_pwd lendrix-demo\nclick login btn_login\n"
                "wait visible publish 20\nclick publish Android\nselect publish comArea 1\n"
                "dump publish\nclick publish btnHero\n" + shown +
                "click hero btnClose\nwait visible publish 20\n" + pause(closed_ms))


def run_hero(cmd, env, cwd, transcript, delays):
    """Runs the program on a hero scenario, following its transcript: returns
    the time of each phase mark (login, click, ready, closed) and a sample of
    processes and memory taken delays[mark] seconds after each mark."""
    if os.path.exists(transcript):
        os.unlink(transcript)
    proc = subprocess.Popen(cmd + ["--transcript", transcript], env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    marks, samples, due, url, pending = {}, {}, {}, None, ""
    reader = None
    while True:
        running = proc.poll() is None
        if reader is None and os.path.exists(transcript):
            reader = open(transcript)
        if reader:
            pending += reader.read()
            *lines, pending = pending.split("\n")
            now = time.monotonic()
            for line in lines:
                event = json.loads(line)
                kind, window = event.get("event"), event.get("window")
                mark = {("show", "login"): "login", ("dump", "publish"): "click", ("dump", "hero"): "ready",
                        ("hide", "hero"): "closed"}.get((kind, window))
                if kind == "navigate" and window == "hero":
                    url = event.get("url")
                if mark and mark not in marks:
                    marks[mark] = now
                    if mark in delays:
                        due[mark] = now + delays[mark]
        for mark, when in list(due.items()):
            if time.monotonic() >= when and running:
                pids = tree(proc.pid)
                kinds = [exe(p) for p in pids[1:]]
                mems = [read_memory(p) for p in pids]
                samples[mark] = {"procs": len(pids), "web": kinds.count("WebKitWebProcess"),
                                 "net": kinds.count("WebKitNetworkProcess"),
                                 "pss": sum(m["pss"] for m in mems) / 1024,
                                 "anon": sum(m["pss_anon"] for m in mems) / 1024,
                                 "dirty": sum(m["dirty"] for m in mems) / 1024}
                del due[mark]
        if not running:
            break
        time.sleep(0.002)
    if proc.returncode != 0 or "ready" not in marks:
        sys.exit(f"gtk_browser_cost.py: {' '.join(cmd)} failed ({proc.returncode})")
    return marks, samples, url


def run_floor_page(floor, url, env, cwd, sample_after=None, hold_ms=0):
    """The floor on the page: seconds from its start until the page loaded,
    and a sample taken sample_after seconds after that."""
    t0 = time.monotonic()
    proc = subprocess.Popen([floor, str(hold_ms), url, HERO_VIEW], env=env, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    loaded = int(proc.stdout.readline()) / 1e6
    sample = None
    if sample_after is not None:
        time.sleep(sample_after)
        pids = tree(proc.pid)
        kinds = [exe(p) for p in pids[1:]]
        mems = [read_memory(p) for p in pids]
        sample = {"procs": len(pids), "web": kinds.count("WebKitWebProcess"),
                  "net": kinds.count("WebKitNetworkProcess"), "pss": sum(m["pss"] for m in mems) / 1024,
                  "dirty": sum(m["dirty"] for m in mems) / 1024}
    proc.wait()
    return loaded - t0, sample


def hero_rows(programs, floors, runs, work):
    """programs and floors: (name, command, environment) each."""
    fast, held, probed = f"{work}/hero-fast.scn", f"{work}/hero-held.scn", f"{work}/hero-probed.scn"
    hero_scenario(fast)
    hero_scenario(held, 5000, 5000, (CLOSED_HOLD_S + 3) * 1000, probe=False)
    hero_scenario(probed, 5000, 5000)
    transcript = f"{work}/hero.jsonl"
    waits = {name: [] for name, _, _ in programs + floors}
    phases = {name: [] for name, _, _ in programs}
    probed_samples = {name: [] for name, _, _ in programs}
    floor_samples = {name: [] for name, _, _ in floors}
    url = None
    # The seller's wait: many short runs in turn.
    for i in range(runs):
        order = programs if i % 2 == 0 else list(reversed(programs))
        for name, cmd, env in order:
            marks, _, url = run_hero(cmd + [fast], env, work, transcript, {})
            waits[name].append(marks["ready"] - marks["click"])
        for name, floor, env in (floors if i % 2 == 0 else list(reversed(floors))):
            waits[name].append(run_floor_page(floor, url, env, work)[0])
    # Processes and memory: each program's long run, then the floors.
    memory_runs = max(1, runs // 4)
    for i in range(memory_runs):
        for name, cmd, env in programs:
            _, samples, _ = run_hero(cmd + [held], env, work, transcript,
                                     {"login": 3, "ready": 3, "closed": CLOSED_HOLD_S})
            phases[name].append(samples)
            _, samples, _ = run_hero(cmd + [probed], env, work, transcript, {"ready": 3})
            probed_samples[name].append(samples["ready"])
        for name, floor, env in floors:
            floor_samples[name].append(run_floor_page(floor, url, env, work, 3, 5000)[1])
    print(f"hero-info window, QQ sign-in page {url}")
    print(f"click on the hero button to the QQ form ready, {runs} runs each, in turn:")
    for name in waits:
        print(f"  {name}: {stats(waits[name], 'ms', 1000)}")
    floor_name = floors[0][0]
    for name, _, _ in programs:
        ratio = statistics.median(waits[name]) / statistics.median(waits[floor_name])
        print(f"  {name} / {floor_name}: {ratio:.2f}x")
    print(f"processes and memory, {memory_runs} run(s) each:")
    for name, _, _ in programs:
        print(f"  {name}:")
        for mark, what in (("login", "at the login window"), ("ready", "hero window's page shown"),
                           ("closed", f"{CLOSED_HOLD_S} s after it closed")):
            s = [x[mark] for x in phases[name] if mark in x]
            print(f"    {what}: processes {stats([x['procs'] for x in s], '')}, web {stats([x['web'] for x in s], '')},"
                  f" network {stats([x['net'] for x in s], '')}, PSS {stats([x['pss'] for x in s], 'MB')}"
                  f" (anonymous {stats([x['anon'] for x in s], 'MB')}), private dirty "
                  f"{stats([x['dirty'] for x in s], 'MB')}")
        for kind, label in (("pss", "PSS"), ("dirty", "private dirty")):
            login = statistics.median(x["login"][kind] for x in phases[name])
            closed = statistics.median(x["closed"][kind] for x in phases[name])
            shown = statistics.median(x["ready"][kind] for x in phases[name])
            floor = statistics.median(x[kind] for x in floor_samples[floor_name])
            print(f"    {label} after close / at login: {closed / login:.2f}x; page shown / {floor_name}: "
                  f"{shown / floor:.2f}x")
        s = probed_samples[name]
        probed = statistics.median(x["pss"] for x in s)
        floor = statistics.median(x["pss"] for x in floor_samples[floor_name])
        print(f"    page shown, the script having read the page to find the form: PSS {stats([x['pss'] for x in s], 'MB')}"
              f" (anonymous {stats([x['anon'] for x in s], 'MB')}); / {floor_name}: {probed / floor:.2f}x")
    for name, _, _ in floors:
        s = floor_samples[name]
        print(f"  {name}, page shown: processes {stats([x['procs'] for x in s], '')}, "
              f"PSS {stats([x['pss'] for x in s], 'MB')}, private dirty {stats([x['dirty'] for x in s], 'MB')}")


def stats(values, unit, scale=1.0):
    v = [x * scale for x in values]
    return f"median {statistics.median(v):.1f} {unit} (range {min(v):.1f}-{max(v):.1f})"


def main():
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)
    args = sys.argv[1:]
    hero = "--hero" in args
    if hero:
        args.remove("--hero")
    build = os.path.abspath(args[0] if args else "build")
    runs = int(args[1]) if len(args) > 1 else 10
    others = [os.path.abspath(a) for a in args[2:3]]
    here = os.path.dirname(os.path.abspath(__file__))
    work = tempfile.mkdtemp(prefix="ldx-bench-gtk.")
    env = dict(os.environ, WEBKIT_DISABLE_COMPOSITING_MODE="1", GDK_BACKEND="x11", NO_AT_BRIDGE="1",
               LDX_INSTANCE_DIR=work, XDG_DATA_HOME=f"{work}/data", XDG_CACHE_HOME=f"{work}/cache",
               XDG_CONFIG_HOME=f"{work}/config", XDG_STATE_HOME=f"{work}/state")
    floor = f"{work}/webkit_floor"
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], capture_output=True,
                           text=True, check=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", floor, f"{here}/webkit_floor.c"] + flags, check=True)
    standin, site = start_standin(build, work)
    try:
        with open(f"{work}/start.scn", "w") as f:
            f.write("wait visible login 30\nclick login btnClose\nwait exited\n")
        with open(f"{work}/hold.scn", "w") as f:
            f.write(f"wait visible login 30\nsleep {HOLD_MS}\nclick login btnClose\nwait exited\n")
        if hero:
            # WebKit's own switch, for the sandbox's cost.
            off = dict(env, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="1")
            programs = [("ldx-assistant", [f"{build}/ldx-assistant", "--script"], env)]
            programs += [(f"ldx-assistant ({o})", [f"{o}/ldx-assistant", "--script"], env) for o in others]
            programs += [("ldx-assistant, sandbox off", [f"{build}/ldx-assistant", "--script"], off)]
            hero_rows(programs, [("floor", floor, env), ("floor, sandbox off", floor, off)], runs, work)
            return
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
