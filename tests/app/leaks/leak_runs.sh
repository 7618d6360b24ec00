#!/usr/bin/env bash
# The leak runs (scripts/run-scenario-leaks.sh) judge a run by what the
# sanitizer reported, whichever process of the run leaked, and leave the exit
# code to the scenario; and the program's own end runs the check, which the
# _Exit there would otherwise skip.
#
#   leak_runs.sh BUILD_DIR FIXTURE
#
# BUILD_DIR is a build with AddressSanitizer; FIXTURE stands in for the
# program where a leak is wanted on purpose (leak_fixture.cpp).
set -u
build=$(cd "$1" && pwd)
fixture=$2
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d /tmp/ldx-leak-runs.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# scenario NAME LINE...: a scenario file of those lines, run without the stand-in.
scenario() {
    local name=$1
    shift
    printf '%s\n' '#! no-standin' "$@" >"$work/$name.scn"
}

# check NAME pass|fail HAS LACKS: the leak run of NAME passes or fails, and
# its output holds HAS and not LACKS (either may be empty).
check() {
    local name=$1 want=$2 has=$3 lacks=$4 out rc got
    out=$(bash "$root/scripts/run-scenario-leaks.sh" "$build" "$work/$name.scn" 2>&1)
    rc=$?
    got=pass
    [ $rc = 0 ] || got=fail
    if [ "$got" != "$want" ]; then
        echo "FAIL $name: the run should $want, it ended with $rc"
    elif [ -n "$has" ] && ! grep -qF -- "$has" <<<"$out"; then
        echo "FAIL $name: the output has no \"$has\""
    elif [ -n "$lacks" ] && grep -qF -- "$lacks" <<<"$out"; then
        echo "FAIL $name: the output has \"$lacks\""
    else
        echo "ok   $name"
        return
    fi
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
}

scenario clean "end 0"
scenario leak "leak" "end 0"
scenario leak_expected_code "#! exit 4" "leak" "end 4"
scenario wrong_code "#! exit 4" "end 0"
scenario before_leaks "#! before leak.scn" "end 0"

export LDX_ASSISTANT=$fixture
#     scenario            verdict  the output has                  and lacks
check clean               pass     ""                              "Sanitizer"
# A leak fails the run, and the exit code is still the process's own.
check leak                fail     "ERROR: LeakSanitizer"          "exit code"
check leak_expected_code  fail     "ERROR: LeakSanitizer"          "exit code"
# The scenario's own verdict still counts.
check wrong_code          fail     "exit code 0, expected 4"       "Sanitizer"
# The runner shows a run before only when its exit code is wrong; its leak
# must fail the run all the same.
check before_leaks        fail     "ERROR: LeakSanitizer"          "the run before"
unset LDX_ASSISTANT

# The program's end runs the check: with its threads logged, the check leaves
# its trace in the program's own report file.
out=$(LSAN_OPTIONS=log_threads=1 bash "$root/scripts/run-scenario-leaks.sh" "$build" \
    "$root/tests/scenarios/start_shows_login.scn" 2>&1)
rc=$?
if [ $rc = 0 ] && awk '/^--- .*report\.ldx-assistant\./ { mine = 1; next } /^--- / { mine = 0 }
        mine && /Processing thread/ { found = 1 } END { exit !found }' <<<"$out"; then
    echo "ok   the program's end checks for leaks"
else
    echo "FAIL the program's end checks for leaks: no trace of the check (exit code $rc)"
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
fi

[ $failures = 0 ]
