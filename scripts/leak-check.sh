#!/usr/bin/env bash
# Every headless scenario with LeakSanitizer watching: builds the asan preset
# (build-asan) and runs CTest's "leaks" label there, the scenarios and the
# leak runs' own test. Any sanitizer report fails the run.
#
#   leak-check.sh [--gtk] [CTEST_ARGS...]
#
# --gtk also runs every scenario on the gtk backend (under Xvfb, one at a
# time), with the options the gtk runs need (see run-scenario-leaks.sh), and
# the label "leaks-gtk" (WebKit's own leak, as tests/lsan-frames.supp has it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
gtk=0
if [ "${1:-}" = --gtk ]; then
    gtk=1
    shift
fi
cd "$root"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake --preset asan "${launcher[@]}" >/dev/null
targets=(ldx-assistant ldx-standin test_leak_fixture)
[ $gtk = 1 ] && targets+=(ldx-gtk test_webkit_view_leak)
cmake --build build-asan -j "$(nproc)" --target "${targets[@]}"
status=0
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -L '^leaks$' "$@" || status=1
if [ $gtk = 1 ]; then
    # WebKit's own leak, which tests/lsan-frames.supp lists, is still what it says.
    ctest --test-dir build-asan --output-on-failure -L '^leaks-gtk$' || status=1
    out=$(mktemp /tmp/ldx-leaks-gtk.XXXXXX)
    trap 'rm -f "$out"' EXIT
    for scn in tests/scenarios/*.scn; do
        rc=0
        LDX_SCENARIO_BACKEND=gtk bash scripts/run-scenario-leaks.sh build-asan "$scn" >"$out" 2>&1 || rc=$?
        case $rc in
        0) echo "gtk $(basename "$scn" .scn): passed" ;;
        77) echo "gtk $(basename "$scn" .scn): skipped" ;;
        *) echo "gtk $(basename "$scn" .scn): FAILED"; cat "$out"; status=1 ;;
        esac
    done
fi
exit $status
