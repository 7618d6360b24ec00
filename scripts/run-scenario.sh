#!/usr/bin/env bash
# Runs one scenario file against the built program on the headless backend.
#
#   run-scenario.sh BUILD_DIR SCENARIO.scn
#
# LDX_SCENARIO_BACKEND=gtk runs it on the gtk backend instead (a display must
# be there: scripts/run-scenario-gtk.sh provides one with Xvfb).
#
# Directives in the scenario's comment lines (the program ignores them):
#   #! no-standin                 do not start the stand-ins
#   #! standin ARGS...            extra arguments for ldx-standin
#   #! data-overlay DIR           serve the demo data with the files of DIR
#                                 (relative to the scenario) put over it
#   #! ini SECTION KEY VALUE      change ldxconfig.ini after the stand-in wrote it
#   #! ini-remove SECTION KEY     remove a key from ldxconfig.ini
#   #! background FILE            first start another instance with scenario FILE
#                                 (relative to this one) and wait for its login window
#   #! before FILE                first run scenario FILE (relative to this one) to its
#                                 end, with the same folders and stand-in, as the
#                                 program's previous run; it must end with exit code 0
#   #! before-killed FILE WHEN    first run scenario FILE the same way and end it with
#                                 SIGKILL, as a crash or power cut would, once WHEN
#                                 holds: "stored" (the stand-in has stored a listing),
#                                 "file PATH" (PATH, relative to the run's folder,
#                                 exists) or any other text (a line of its transcript
#                                 has it)
#                                 The runs of before and before-killed lines come in the
#                                 order of the lines
#   #! kill-after MS              a before-killed run is killed MS milliseconds after its
#                                 WHEN holds, not at once
#   #! exit N                     the exit code the run must end with (default 0)
#   #! transcript-has TEXT        a line of the transcript must contain TEXT
#   #! backend NAME               run only on that backend (headless or gtk); on the
#                                 other one the run is skipped (exit code 77)
#   #! sntp-queries N             the stand-in's time server received N queries
#   #! stored-has TEXT            after the run, a listing the stand-in stored (its
#                                 document exactly as the program sent it) contains TEXT
#   #! stored-lacks TEXT          ... and none contains TEXT
#   #! stored-matches REGEX       ... a stored listing matches the extended regular
#                                 expression (grep -E), for what the stand-in names
#                                 at random, such as its picture addresses
#   #! stored-count N             the stand-in stored N listings
#   #! listings-has TEXT          the stand-in's /listings.json (ids, sellers and
#                                 documents as JSON) contains TEXT
#
# In the scenario's lines, @SITE@ stands for the stand-in's address
# (http://127.0.0.1:PORT) and @OTHER_SITE@ for the same server under another
# origin (http://localhost:PORT), for pages the program must not trust.
# @DATA@ stands for the scenarios' data folder (tests/scenarios/data), for the
# files a scenario picks in the file dialog.
#
# LDX_ASSISTANT=PROGRAM runs that program in place of BUILD_DIR/ldx-assistant
# (an installed or unpacked one); the stand-in still comes from BUILD_DIR.
#
# LDX_SCENARIO_KEEP=DIR keeps what the run produced in DIR (made if missing):
# the transcripts of the run and of the runs before it, every request the
# stand-in received (requests.log), so that two builds can be compared, and the
# listings it stored at the end (stored.txt, one document a line).
set -u
build=$(cd "$1" && pwd)
program=${LDX_ASSISTANT:-$build/ldx-assistant}
scenario=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(dirname "$scenario")
work=$(mktemp -d /tmp/ldx-scenario.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# The directive's name is a whole word: "before" is not "before-killed", nor "ini" "ini-remove".
directive() { sed -n -E "s/^#! *$1( +|\$)//p" "$scenario"; }

only=$(directive backend)
if [ -n "$only" ] && [ "$only" != "${LDX_SCENARIO_BACKEND:-headless}" ]; then
    echo "skipped: this scenario runs on the $only backend only"
    exit 77
fi

start_standin=1
[ -n "$(grep -E '^#! *no-standin' "$scenario")" ] && start_standin=0
overlay=$(directive data-overlay)
data_args=()
if [ -n "$overlay" ]; then
    services=$(cd "$(dirname "$0")/../services" && pwd)
    cp -r "$services/data" "$work/data"
    cp -r "$here/$overlay/." "$work/data/"
    data_args=(--data "$work/data" --accounts "$services/demo_accounts.json")
fi
if [ $start_standin = 1 ]; then
    # shellcheck disable=SC2046
    keep_args=()
    [ -n "${LDX_SCENARIO_KEEP:-}" ] && keep_args=(--request-log "$work/requests.log")
    "$build/ldx-standin" --listen 127.0.0.1:0 --sntp-port 0 --db :memory: "${data_args[@]}" "${keep_args[@]}" \
        --write-config "$work/ldxconfig.ini" $(directive standin) >"$work/standin.out" 2>"$work/standin.err" &
    pids+=($!)
    for _ in $(seq 1 200); do
        grep -q '^ldx-standin ' "$work/standin.out" 2>/dev/null && break
        sleep 0.05
    done
    if ! grep -q '^ldx-standin ' "$work/standin.out"; then
        echo "the stand-in did not start:"; cat "$work/standin.err"; exit 1
    fi
fi

# The stand-in's address in the scenario's lines; the copy keeps the line numbers.
site=
[ $start_standin = 1 ] && site=$(sed -n 's/^ldx-standin http=\([^ ]*\).*/\1/p' "$work/standin.out")
other=${site/127.0.0.1/localhost}
data=$(cd "$here/data" && pwd)
# substitute IN OUT: OUT is IN with the placeholders filled in.
substitute() {
    sed -e "s#@SITE@#$site#g" -e "s#@OTHER_SITE@#$other#g" -e "s#@DATA@#$data#g" "$1" >"$2"
}
if grep -q '@SITE@\|@OTHER_SITE@\|@DATA@' "$scenario"; then
    substitute "$scenario" "$work/scenario.scn"
    scenario=$work/scenario.scn
fi

edit_ini() {
    /usr/bin/python3 - "$work/ldxconfig.ini" "$@" <<'PY'
import sys
path, op, section, key = sys.argv[1:5]
value = sys.argv[5] if len(sys.argv) > 5 else ""
try:
    lines = open(path, encoding="utf-8").read().splitlines()
except FileNotFoundError:
    lines = []
out, current, done = [], None, False
for line in lines:
    s = line.strip()
    if s.startswith("[") and s.endswith("]"):
        if current == section.lower() and not done and op == "set":
            out.append(f"{key}={value}"); done = True
        current = s[1:-1].strip().lower()
    elif current == section.lower() and "=" in s and s.split("=", 1)[0].strip().lower() == key.lower():
        if op == "set" and not done:
            out.append(f"{key}={value}"); done = True
        continue
    out.append(line)
if op == "set" and not done:
    if current != section.lower():
        out.append(f"[{section}]")
    out.append(f"{key}={value}")
open(path, "w", encoding="utf-8").write("\n".join(out) + "\n")
PY
}
while read -r section key value; do
    [ -n "$section" ] && edit_ini set "$section" "$key" "$value"
done < <(directive ini)
while read -r section key; do
    [ -n "$section" ] && edit_ini remove "$section" "$key"
done < <(directive ini-remove)

backend=--headless
[ "${LDX_SCENARIO_BACKEND:-headless}" = gtk ] && backend=
export LDX_INSTANCE_DIR="$work"
# The run's own settings, state, data and cache folders: nothing of the home
# folder is read or written, and no run sees another's state.
for d in CONFIG STATE DATA CACHE; do
    mkdir -p "$work/xdg/$d"
    export "XDG_${d}_HOME=$work/xdg/$d"
done
# Nor the system's: a settings file an administrator put in /etc/xdg would be
# read by a scenario that expects none.
mkdir -p "$work/xdg/CONFIG_DIRS"
export XDG_CONFIG_DIRS="$work/xdg/CONFIG_DIRS"
cd "$work" || exit 1

# stored_count: how many listings the stand-in has stored.
stored_count() {
    /usr/bin/python3 -c 'import sys, urllib.request
print(len(urllib.request.urlopen(sys.argv[1] + "/listings.json?raw=1").read().splitlines()))' "$site" 2>/dev/null ||
        echo 0
}
# fetch_stored: the listings the stand-in stored, one document a line, into stored.txt.
fetch_stored() {
    /usr/bin/python3 -c 'import sys, urllib.request
sys.stdout.write(urllib.request.urlopen(sys.argv[1] + "/listings.json?raw=1").read().decode("utf-8"))' \
        "$site" >"$work/stored.txt"
}
# run_before FILE: the previous run, to its end.
run_before() {
    substitute "$here/$1" "$work/before-$n.scn"
    "$program" $backend --script "$work/before-$n.scn" --transcript "$work/before-$n.jsonl" \
        >"$work/before-$n.out" 2>&1
    rc=$?
    if [ "$rc" != 0 ]; then
        echo "the run before ($1) ended with exit code $rc:"
        cat "$work/before-$n.out"
        echo "--- its transcript"; cat "$work/before-$n.jsonl" 2>/dev/null
        exit 1
    fi
}
# run_killed FILE WHEN: the previous run, killed once WHEN holds.
run_killed() {
    local killed=$1 when=$2
    substitute "$here/$killed" "$work/before-$n.scn"
    "$program" $backend --script "$work/before-$n.scn" --transcript "$work/before-$n.jsonl" \
        >"$work/before-$n.out" 2>&1 &
    victim=$!
    reached=0
    for _ in $(seq 1 600); do
        if [ "$when" = stored ]; then
            [ "$(stored_count)" -gt 0 ] && reached=1
        elif [ "${when#file }" != "$when" ]; then
            [ -e "$work/${when#file }" ] && reached=1
        else
            grep -qF -- "$when" "$work/before-$n.jsonl" 2>/dev/null && reached=1
        fi
        [ $reached = 1 ] && break
        kill -0 "$victim" 2>/dev/null || break
        sleep 0.05
    done
    if [ $reached = 1 ] && [ -n "$kill_after" ]; then
        sleep "$(printf '%d.%03d' $((kill_after / 1000)) $((kill_after % 1000)))"
    fi
    kill -KILL "$victim" 2>/dev/null
    wait "$victim" 2>/dev/null
    if [ $reached = 0 ]; then
        echo "the run before ($killed) ended or timed out before \"$when\":"
        cat "$work/before-$n.out"
        echo "--- its transcript"; cat "$work/before-$n.jsonl" 2>/dev/null
        exit 1
    fi
}
# The runs before, in the order the scenario gives them.
kill_after=$(directive kill-after)
n=0
while read -r kind file when; do
    [ -z "$file" ] && continue
    n=$((n + 1))
    if [ "$kind" = before ]; then run_before "$file"; else run_killed "$file" "$when"; fi
done < <(sed -n -E 's/^#! *(before-killed|before)( +|$)/\1 /p' "$scenario")

background=$(directive background)
if [ -n "$background" ]; then
    "$program" $backend --script "$here/$background" --transcript "$work/first.jsonl" \
        >"$work/first.out" 2>&1 &
    first=$!
    pids+=($first)
    for _ in $(seq 1 300); do
        grep -q '"event":"show","window":"login"' "$work/first.jsonl" 2>/dev/null && break
        sleep 0.05
    done
    if ! grep -q '"event":"show","window":"login"' "$work/first.jsonl" 2>/dev/null; then
        echo "the first instance did not reach its login window:"; cat "$work/first.out"; exit 1
    fi
fi

"$program" $backend --script "$scenario" --transcript "$work/transcript.jsonl"
rc=$?
want=$(directive exit); want=${want:-0}
status=0
if [ "$rc" != "$want" ]; then
    echo "exit code $rc, expected $want"
    status=1
fi
while IFS= read -r text; do
    [ -z "$text" ] && continue
    if ! grep -qF -- "$text" "$work/transcript.jsonl"; then
        echo "transcript has no line with: $text"
        status=1
    fi
done < <(directive transcript-has)
queries=$(directive sntp-queries)
if [ $start_standin = 1 ] && [ -n "$queries" ]; then
    site=$(sed -n 's/^ldx-standin http=\([^ ]*\).*/\1/p' "$work/standin.out")
    got=$(/usr/bin/python3 -c 'import sys, urllib.request
sys.stdout.write(urllib.request.urlopen(sys.argv[1] + "/sntp-queries").read().decode().strip())' "$site") ||
        { echo "cannot read the time server's count"; status=1; }
    [ "$got" = "$queries" ] || { echo "the time server received $got queries, expected $queries"; status=1; }
fi
if [ $start_standin = 1 ] && grep -qE '^#! *(stored-|listings-has)' "$scenario"; then
    site=$(sed -n 's/^ldx-standin http=\([^ ]*\).*/\1/p' "$work/standin.out")
    fetch_stored || { echo "cannot read the stored listings"; status=1; }
    while IFS= read -r text; do
        [ -z "$text" ] && continue
        grep -qF -- "$text" "$work/stored.txt" || { echo "no stored listing has: $text"; status=1; }
    done < <(directive stored-has)
    while IFS= read -r text; do
        [ -z "$text" ] && continue
        ! grep -qF -- "$text" "$work/stored.txt" || { echo "a stored listing has: $text"; status=1; }
    done < <(directive stored-lacks)
    while IFS= read -r pattern; do
        [ -z "$pattern" ] && continue
        grep -qE -- "$pattern" "$work/stored.txt" || { echo "no stored listing matches: $pattern"; status=1; }
    done < <(directive stored-matches)
    /usr/bin/python3 -c 'import sys, urllib.request
sys.stdout.write(urllib.request.urlopen(sys.argv[1] + "/listings.json").read().decode("utf-8"))' \
        "$site" >"$work/listings.json" || { echo "cannot read the listings"; status=1; }
    while IFS= read -r text; do
        [ -z "$text" ] && continue
        grep -qF -- "$text" "$work/listings.json" || { echo "the listings have no: $text"; status=1; }
    done < <(directive listings-has)
    count=$(directive stored-count)
    if [ -n "$count" ] && [ "$(wc -l <"$work/stored.txt")" != "$count" ]; then
        echo "the stand-in stored $(wc -l <"$work/stored.txt") listings, expected $count"; status=1
    fi
    [ $status != 0 ] && { echo "--- stored"; cat "$work/stored.txt"; }
fi
if [ -n "$background" ] && ! kill -0 "$first" 2>/dev/null; then
    echo "the first instance did not survive the second start"
    status=1
fi
if [ -n "${LDX_SCENARIO_KEEP:-}" ]; then
    mkdir -p "$LDX_SCENARIO_KEEP"
    cp "$work"/*.jsonl "$LDX_SCENARIO_KEEP"/ 2>/dev/null
    [ -f "$work/requests.log" ] && cp "$work/requests.log" "$LDX_SCENARIO_KEEP"/
    if [ $start_standin = 1 ]; then
        [ -f "$work/stored.txt" ] || fetch_stored
        cp "$work/stored.txt" "$LDX_SCENARIO_KEEP"/
    fi
fi
if [ $status != 0 ]; then
    echo "--- transcript"; cat "$work/transcript.jsonl" 2>/dev/null
    [ -f "$work/standin.err" ] && { echo "--- stand-in"; tail -20 "$work/standin.err"; }
fi
exit $status
