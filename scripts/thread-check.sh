#!/usr/bin/env bash
# Every headless scenario with the program built under ThreadSanitizer: the
# start-up checks beside the loop, the workers, the draft keeper and the end
# that stops and joins them all, and then ends the application, automation
# and the kit in order (a sanitizer build runs that teardown; the release
# build skips it). The stand-in comes from the release build in BUILD_DIR
# (its HTTP library is not built with the sanitizer, whose reports about it
# would be about that library, not the program). Any report fails the run.
#
#   thread-check.sh [BUILD_DIR]    (BUILD_DIR: a release build, default build)
#
# It configures the tsan preset (build-tsan) unless that folder is there, and
# builds the program in it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(cd "${1:-build}" && pwd)
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# A folder the thread tests were built in is used as it is configured, so
# nothing built there is built again.
[ -f build-tsan/CMakeCache.txt ] || cmake --preset tsan "${launcher[@]}" >/dev/null
cmake --build build-tsan -j "$(nproc)" --target ldx-assistant
out=$(mktemp /tmp/ldx-threads.XXXXXX)
trap 'rm -f "$out"' EXIT
status=0
for scn in tests/scenarios/*.scn; do
    name=$(basename "$scn" .scn)
    rc=0
    LDX_ASSISTANT="$root/build-tsan/ldx-assistant" TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
        bash scripts/run-scenario.sh "$build" "$scn" >"$out" 2>&1 || rc=$?
    if grep -q 'WARNING: ThreadSanitizer' "$out"; then rc=66; fi
    case $rc in
    0) echo "$name: passed" ;;
    77) echo "$name: skipped" ;;
    *) echo "$name: FAILED"; cat "$out"; status=1 ;;
    esac
done
exit $status
