#!/usr/bin/env bash
# The demo: builds the program if needed, starts the local stand-ins of every
# outside service on loopback and runs the seller assistant against them.
#
#   demo.sh [--headless]
#
# With a display the real desktop program opens, and the stand-ins stay up
# until it ends. Without one (or with --headless) the program runs headless
# through a seller's whole journey (scripts/demo.scn: sign-in, the role read
# after a QQ sign-in, two screenshots, the publish) and this prints what the
# seller saw, the listing as the marketplace stored it and the address of the
# listings page; a failed run prints the same and exits non-zero.
#
# LDX_BUILD_DIR names the build to run (default ./build). When ./build lacks
# the programs they are built first (scripts/build.sh installs what is
# missing); a build that exists is used as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=auto
case "${1:-}" in
    --headless) mode=headless ;;
    "") ;;
    *) echo "usage: demo.sh [--headless]" >&2; exit 2 ;;
esac
build=${LDX_BUILD_DIR:-$root/build}
if [ ! -x "$build/ldx-assistant" ] || [ ! -x "$build/ldx-standin" ]; then
    if [ -n "${LDX_BUILD_DIR:-}" ]; then
        echo "demo.sh: $build holds no built ldx-assistant and ldx-standin" >&2
        exit 1
    fi
    bash "$root/scripts/build.sh"
fi
build=$(cd "$build" && pwd)

work=$(mktemp -d /tmp/ldx-demo.XXXXXX)
# Keeps the script's own exit code: nothing in here may fail the script.
cleanup() {
    if [ -n "${standin:-}" ]; then
        kill "$standin" 2>/dev/null || true
        wait "$standin" 2>/dev/null || true
    fi
    rm -rf "$work" || true
}
trap cleanup EXIT

"$build/ldx-standin" --listen 127.0.0.1:0 --sntp-port 0 --db "$work/standin.db" \
    --write-config "$work/ldxconfig.ini" >"$work/standin.out" 2>"$work/standin.err" &
standin=$!
for _ in $(seq 1 200); do grep -q '^ldx-standin ' "$work/standin.out" 2>/dev/null && break; sleep 0.05; done
if ! grep -q '^ldx-standin ' "$work/standin.out"; then
    echo "demo.sh: the stand-ins did not start:" >&2
    cat "$work/standin.err" >&2
    exit 1
fi
site=$(sed -n 's/^ldx-standin http=\([^ ]*\).*/\1/p' "$work/standin.out")
echo "stand-ins: $(cat "$work/standin.out")"
echo "  (open $site/listings in a browser to see the marketplace's listings)"

cd "$work"
export LDX_INSTANCE_DIR="$work"
# What the program and its browser keep (cookies, caches) stays in the demo's
# folder and goes with it.
for d in STATE DATA CACHE; do
    mkdir -p "$work/xdg/$d"
    export "XDG_${d}_HOME=$work/xdg/$d"
done
if [ "$mode" = auto ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    "$build/ldx-assistant"
else
    echo "no display: the seller's journey runs headless"
    mkdir -p "$work/xdg/CONFIG"
    export XDG_CONFIG_HOME="$work/xdg/CONFIG"
    sed "s#@DATA@#$root/tests/scenarios/data#g" "$root/scripts/demo.scn" >"$work/demo.scn"
    rc=0
    "$build/ldx-assistant" --headless --script "$work/demo.scn" \
        --transcript "$work/transcript.jsonl" 2>"$work/assistant.err" || rc=$?
    echo
    # A failed run is when the report matters most: it comes first, then the failure.
    report=0
    /usr/bin/python3 "$root/scripts/demo-report.py" "$work/transcript.jsonl" "$site" || report=$?
    if [ "$rc" -ne 0 ]; then
        echo >&2
        echo "demo.sh: the journey failed (exit code $rc):" >&2
        cat "$work/assistant.err" >&2
        exit "$rc"
    fi
    cat "$work/assistant.err" >&2
    if [ "$report" -ne 0 ]; then
        echo "demo.sh: the journey ended without a stored listing" >&2
        exit 1
    fi
fi
