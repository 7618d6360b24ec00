"""What the Python benchmarks share: the stand-in started in a scratch folder
(as standin.sh does for the shell ones) and a process's memory read off /proc."""
import os
import re
import subprocess
import sys
import time


def start_standin(build, work):
    """Starts BUILD/ldx-standin on a free port with an in-memory database and
    an ldxconfig.ini in work pointing at it; returns the process and its
    address once it listens."""
    out = open(os.path.join(work, "standin.out"), "w+")
    proc = subprocess.Popen([os.path.join(build, "ldx-standin"), "--listen", "127.0.0.1:0", "--sntp-port", "0",
                             "--db", ":memory:", "--write-config", os.path.join(work, "ldxconfig.ini")],
                            stdout=out, stderr=subprocess.DEVNULL)
    for _ in range(400):
        out.seek(0)
        m = re.search(r"^ldx-standin http=(\S+)", out.read(), re.M)
        if m:
            return proc, m.group(1)
        time.sleep(0.05)
    proc.kill()
    sys.exit(f"{os.path.basename(sys.argv[0])}: the stand-in did not start")


def read_memory(pid):
    """VmRSS, RssAnon, PSS, its anonymous part and the private dirty memory of
    a process, in kB; zeros for one that has gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            status = f.read()
        with open(f"/proc/{pid}/smaps_rollup") as f:
            rollup = f.read()
    except OSError:
        status = rollup = ""

    def field(text, name):
        m = re.search(rf"^{name}:\s+(\d+)", text, re.M)
        return int(m.group(1)) if m else 0

    return {"rss": field(status, "VmRSS"), "rss_anon": field(status, "RssAnon"), "pss": field(rollup, "Pss"),
            "pss_anon": field(rollup, "Pss_Anon"), "dirty": field(rollup, "Private_Dirty")}
