#!/usr/bin/python3
"""Benchmark (not a test): the program's resident memory over many publishes
in one run, beside the same run with one publish (the floor).

    bench/publish_memory.py [BUILD_DIR] [RUNS] [PUBLISHES]

Each run starts a fresh stand-in and the real program headless on a generated
scenario: the seller signs in and fetches the role once, then, PUBLISHES times
(default 40), picks one picture (a copy of its own name, as a seller's next
screenshot would be), waits for its upload, fills in account, password and
title, presses 确认发布 and answers the success box. The floor does the same
once. The runs alternate, RUNS times each (default 5).

The program's VmRSS and PSS (/proc/PID/status, /proc/PID/smaps_rollup) are read
from outside at two marks: after publish WARM_UP (the warm-up; for the floor,
after its one publish) and after the last publish. A mark is the publish's
success box appearing in the program's transcript; the scenario then holds
still for HOLD_MS while the reading is taken SAMPLE_DELAY later. The growth is
the end reading less the warm-up one; per publish, that over the publishes
between the marks. The stand-in must have stored every listing, or the run
fails.

PSS also moves with what other processes on the machine share of the same
libraries; RssAnon (the anonymous part of VmRSS: heaps, stacks) does not, and
the verdict is taken on VmRSS and RssAnon.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

from bench_proc import read_memory, start_standin

WARM_UP = 5          # publishes before the first reading
HOLD_MS = 2500       # how long the scenario holds still at a mark
SAMPLE_DELAY = 0.8   # seconds after the mark's success box
TARGET_KB = 64       # the growth after warm-up that is allowed
SUCCESS = "发布成功"

HERE = os.path.dirname(os.path.abspath(__file__))
PICTURE = os.path.join(HERE, "..", "tests", "scenarios", "data", "pictures", "large.png")


def stored_count(site):
    with urllib.request.urlopen(site + "/listings.json?raw=1") as reply:
        return len(reply.read().splitlines())


def scenario(path, pictures, marks):
    """Sign-in and role once, then one publish per picture; after each
    publish whose number is in marks the scenario holds still."""
    lines = ["wait visible login 30", "type login txt_name seller01", "type login txt_pwd lendrix-demo",
             "click login btn_login", "wait visible publish 20", "click publish Android",
             "select publish comArea 1", "click publish btnHero", "wait visible hero 20",
             "wait page hero ie login_button 30", "page-type hero ie u 20230001", "page-type hero ie p demo-pass-1",
             "page-click hero ie login_button", "wait visible publish 30", "expect-no-box"]
    for i, picture in enumerate(pictures, 1):
        lines += [f'pick "{picture}"', "click publish btnUpload", "wait enabled publish btnUpload 30",
                  "attr publish pic1 visible true", f"type publish editUser gameuser{i}", f"type publish editPwd pw{i}",
                  f"type publish editProduct 第{i}个账号", "answer OK", "click publish btnPub",
                  "wait enabled publish btnPub 30", f"expect-box 友情提醒 {SUCCESS}，商品编号：{i}", "expect-no-box"]
        if i in marks:
            lines.append(f"sleep {HOLD_MS}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def run_once(build, publishes):
    """One run; returns the readings at the two marks."""
    work = tempfile.mkdtemp(prefix="ldx-publish-memory.")
    standin = None
    try:
        standin, site = start_standin(build, work)
        pictures = []
        for i in range(1, publishes + 1):
            pictures.append(os.path.join(work, f"screenshot-{i:02}.png"))
            shutil.copyfile(PICTURE, pictures[-1])
        warm = min(WARM_UP, publishes)
        marks = {warm: "warm", publishes: "end"}
        script, transcript = os.path.join(work, "run.scn"), os.path.join(work, "run.jsonl")
        scenario(script, pictures, marks)
        env = dict(os.environ, LDX_INSTANCE_DIR=work)
        for d in ("CONFIG", "STATE", "DATA", "CACHE"):
            os.makedirs(os.path.join(work, "xdg", d), exist_ok=True)
            env[f"XDG_{d}_HOME"] = os.path.join(work, "xdg", d)
        proc = subprocess.Popen([os.path.join(build, "ldx-assistant"), "--headless", "--script", script,
                                 "--transcript", transcript], env=env, cwd=work, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        readings, due, published, pending, reader = {}, [], 0, "", None
        while True:
            running = proc.poll() is None
            if reader is None and os.path.exists(transcript):
                reader = open(transcript, encoding="utf-8")
            if reader:
                pending += reader.read()
                *lines, pending = pending.split("\n")
                for line in lines:
                    event = json.loads(line)
                    if event.get("event") == "box" and SUCCESS in event.get("text", ""):
                        published += 1
                        if published in marks:
                            # Both marks fall on the same publish for the floor's one.
                            for name in ("warm", "end") if warm == publishes else (marks[published],):
                                when = time.monotonic() + SAMPLE_DELAY + (HOLD_MS / 2000 if name == "end" and
                                                                          warm == publishes else 0)
                                due.append((when, name))
            for item in list(due):
                if time.monotonic() >= item[0] and running:
                    m = read_memory(proc.pid)
                    readings[item[1]] = (m["rss"], m["pss"], m["rss_anon"])
                    due.remove(item)
            if not running:
                break
            time.sleep(0.005)
        err = proc.stderr.read().decode(errors="replace")
        count = stored_count(site)
        if proc.returncode != 0 or count != publishes or len(readings) != 2:
            sys.exit(f"publish_memory.py: the run of {publishes} failed (exit {proc.returncode}, "
                     f"{count} stored, readings {sorted(readings)}): {err.strip()}")
        return readings
    finally:
        if standin:
            standin.kill()
            standin.wait()
        shutil.rmtree(work, ignore_errors=True)


def span(values, fmt="{:.0f}"):
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}..{fmt.format(max(values))})"


def main():
    args = sys.argv[1:]
    build = os.path.abspath(args[0] if args else "build")
    runs = int(args[1]) if len(args) > 1 else 5
    many = int(args[2]) if len(args) > 2 else 40
    if many <= WARM_UP:
        sys.exit(f"publish_memory.py: PUBLISHES must be more than the warm-up's {WARM_UP}")
    if not os.access(os.path.join(build, "ldx-assistant"), os.X_OK):
        sys.exit(f"publish_memory.py: no {build}/ldx-assistant")
    rows = {1: [], many: []}
    for r in range(runs):
        for n in ((1, many) if r % 2 == 0 else (many, 1)):
            rows[n].append(run_once(build, n))
            print(f"run {r + 1}, {n:2} publishes: " +
                  ", ".join(f"{k} RSS {v[0]} kB PSS {v[1]} kB" for k, v in sorted(rows[n][-1].items(),
                                                                                   reverse=True)),
                  file=sys.stderr, flush=True)
    print(f"{runs} runs each, in turn; kB, median (range); warm-up after publish {WARM_UP} "
          f"(the floor: after its one publish, and again {HOLD_MS / 2000:.2f} s later)")
    width = 34
    print(f"{'':{width}}{'1 publish':>26}{f'{many} publishes':>26}")
    spans = lambda n, fn, fmt="{:.0f}": span([fn(r) for r in rows[n]], fmt)
    between = many - WARM_UP
    table = [
        ("RSS at warm-up", lambda r: r["warm"][0]), ("RSS at end", lambda r: r["end"][0]),
        ("RSS growth", lambda r: r["end"][0] - r["warm"][0]),
        ("PSS at warm-up", lambda r: r["warm"][1]), ("PSS at end", lambda r: r["end"][1]),
        ("PSS growth", lambda r: r["end"][1] - r["warm"][1]),
        ("RssAnon at warm-up", lambda r: r["warm"][2]), ("RssAnon at end", lambda r: r["end"][2]),
        ("RssAnon growth", lambda r: r["end"][2] - r["warm"][2]),
    ]
    for name, fn in table:
        print(f"{name:{width}}{spans(1, fn):>26}{spans(many, fn):>26}")
    rss_growth = statistics.median(r["end"][0] - r["warm"][0] for r in rows[many])
    pss_growth = statistics.median(r["end"][1] - r["warm"][1] for r in rows[many])
    anon_growth = statistics.median(r["end"][2] - r["warm"][2] for r in rows[many])
    print(f"{'per publish after warm-up':{width}}{'':>26}"
          f"{f'RSS {rss_growth / between:.2f}, PSS {pss_growth / between:.2f}, anon {anon_growth / between:.2f}':>26}")
    verdict = "met" if max(rss_growth, anon_growth) <= TARGET_KB else "NOT met"
    print(f"target (growth after warm-up <= {TARGET_KB} kB, VmRSS and RssAnon medians): {verdict}")


if __name__ == "__main__":
    main()
