#!/usr/bin/python3
"""Benchmark (not a test): how a listing that a killed run had sent is offered
back two starts later, over many rounds of kills at random moments.

    bench/drafts_kill_rounds.py BUILD_DIR [ROUNDS] [--seed N] [--slow-publish MS] [--late MS]

Each round is one run of scripts/run-scenario.sh on a fresh stand-in and fresh
XDG folders, so the stand-in's listings last through the round's three starts:

  1. signs in, reads the role, fills the form and presses 确认发布; the
     stand-in stores the listing at once and answers SLOW ms later. The start
     is killed with SIGKILL a random time after the click, 0 to SLOW + LATE ms
     (seeded: the seed is printed, and --seed repeats a run's moments).
  2. signs in, restores whatever is offered and quits through 退出.
  3. signs in; its offer is the round's figure.

The stand-in's stored listings say whether the marketplace has the listing.
A stored listing offered at start 3 as one that was never published is the
fault: the seller would list it twice. Stored and offered as possibly on sale,
or not offered at all (the answer came before the kill), is right; for a
listing never stored either offer is right, and the counts say which came.
The kill lands up to the runner's 50 ms poll later than drawn, by when the
publish has usually reached the stand-in: rounds not stored are rare.
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "..", "scripts", "run-scenario.sh")
DATA = os.path.join(HERE, "..", "tests", "scenarios", "data")
TITLE = "已发出的商品"
UNSENT = "上次填写的商品还没有发布"
MAYBE_ON_SALE = "可能已经在售"
# Marks the click on 确认发布 in start 1's transcript (the dump comes just before it).
CLICK_MARK = '"event":"dump","window":"publish"'

SIGN_IN = """wait visible login 30
type login txt_name seller01
type login txt_pwd lendrix-demo
click login btn_login
wait visible publish 20
"""

START_1 = SIGN_IN + f"""wait idle
click publish Android
select publish comArea 1
type publish editUser gameuser1
type publish editPwd Secret-Pw-77
type publish editProduct {TITLE}
click publish btnHero
wait visible hero
wait page hero ie login_button 20
page-type hero ie u 20230001
page-type hero ie p demo-pass-1
page-click hero ie login_button
wait visible publish 20
dump publish
click publish btnPub
sleep 60000
"""

# The first Yes restores an offered draft; without an offer it is 退出's.
START_2 = "answer Yes\n" + SIGN_IN + """wait idle
answer Yes
click publish btnClose
wait exited 0
"""

START_3 = "answer Yes\n" + SIGN_IN + "wait idle\n"


def offer(transcript):
    """The kind of draft offer a start's transcript shows: "unsent",
    "maybe on sale", or "none"."""
    try:
        with open(transcript, encoding="utf-8") as f:
            events = [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return "none"
    for e in events:
        text = e.get("text", "") if e.get("event") == "box" else ""
        if UNSENT in text:
            return "unsent"
        if MAYBE_ON_SALE in text:
            return "maybe on sale"
    return "none"


def run_round(build, slow_ms, kill_after_ms):
    """One round; returns (stored, offer at start 2, offer at start 3)."""
    with tempfile.TemporaryDirectory(prefix="ldx-kill-round.") as work:
        os.symlink(os.path.abspath(DATA), os.path.join(work, "data"))
        for name, text in (("start1.inc", START_1), ("start2.inc", START_2)):
            with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                f.write(text)
        scenario = os.path.join(work, "start3.scn")
        with open(scenario, "w", encoding="utf-8") as f:
            f.write(f"#! backend headless\n#! standin --slow-publish {slow_ms}\n"
                    f"#! before-killed start1.inc {CLICK_MARK}\n#! kill-after {kill_after_ms}\n"
                    f"#! before start2.inc\n" + START_3)
        kept = os.path.join(work, "kept")
        env = dict(os.environ, LDX_SCENARIO_KEEP=kept, LDX_SCENARIO_BACKEND="headless")
        run = subprocess.run(["bash", RUNNER, build, scenario], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"the round's run failed (exit code {run.returncode}):\n{run.stdout}{run.stderr}")
        with open(os.path.join(kept, "stored.txt"), encoding="utf-8") as f:
            stored = any(TITLE in line for line in f)
        return stored, offer(os.path.join(kept, "before-2.jsonl")), offer(os.path.join(kept, "transcript.jsonl"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("rounds", nargs="?", type=int, default=40)
    parser.add_argument("--seed", type=int, default=None, help="repeats a run's kill moments")
    parser.add_argument("--slow-publish", type=int, default=2000, metavar="MS",
                        help="how long the stand-in holds its answer to a publish (default 2000)")
    parser.add_argument("--late", type=int, default=1000, metavar="MS",
                        help="how far past the answer a kill may come (default 1000)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 31)
    moments = random.Random(seed)
    print(f"{os.path.join(build, 'ldx-assistant')}: {args.rounds} rounds, seed {seed}, "
          f"publish answered after {args.slow_publish} ms, kill 0-{args.slow_publish + args.late} ms after the click")

    counts = {}
    began = time.monotonic()
    for k in range(1, args.rounds + 1):
        kill_after = moments.randint(0, args.slow_publish + args.late)
        stored, second, third = run_round(build, args.slow_publish, kill_after)
        fault = stored and third == "unsent"
        outcome = ("stored" if stored else "not stored", third)
        counts[outcome] = counts.get(outcome, 0) + 1
        print(f"round {k:3}: kill +{kill_after:4} ms  {'stored' if stored else 'not stored':10}  "
              f"start 2: {second:13}  start 3: {third:13}{'  FAULT' if fault else ''}", flush=True)
    wall = time.monotonic() - began

    print(f"\n{args.rounds} rounds, seed {seed}, wall {wall:.0f} s ({wall / args.rounds:.1f} s a round)")
    for stored in ("stored", "not stored"):
        for third in ("unsent", "maybe on sale", "none"):
            verdict = "FAULT" if stored == "stored" and third == "unsent" else "right"
            print(f"  {stored:10}  start 3 offers {third:13}  {counts.get((stored, third), 0):3}  {verdict}")
    faults = counts.get(("stored", "unsent"), 0)
    print(f"fault in {faults} of {args.rounds} rounds: a stored listing offered back as never published")


if __name__ == "__main__":
    main()
