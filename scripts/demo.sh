#!/usr/bin/env bash
# The demo: builds the program if needed, starts the local stand-ins of every
# outside service on loopback and runs the seller assistant against them.
# With a display the real desktop program opens; without one (or with
# --headless) the program runs headless on the bundled demo scenario and
# prints what the seller would have seen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=auto
[ "${1:-}" = "--headless" ] && mode=headless
if [ ! -x "$root/build/ldx-assistant" ] || [ ! -x "$root/build/ldx-standin" ]; then
    bash "$root/scripts/build.sh"
fi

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

"$root/build/ldx-standin" --listen 127.0.0.1:0 --sntp-port 0 --db "$work/standin.db" \
    --write-config "$work/ldxconfig.ini" >"$work/standin.out" 2>"$work/standin.err" &
standin=$!
for _ in $(seq 1 200); do grep -q '^ldx-standin ' "$work/standin.out" 2>/dev/null && break; sleep 0.05; done
echo "stand-ins: $(cat "$work/standin.out")"
echo "  (open the http address in a browser to see the marketplace's listings)"

cd "$work"
export LDX_INSTANCE_DIR="$work"
if [ "$mode" = auto ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    "$root/build/ldx-assistant"
else
    echo "no display: running the demo scenario headless"
    # A failed run is when the transcript matters most: show it, then fail.
    rc=0
    "$root/build/ldx-assistant" --headless --script "$root/scripts/demo.scn" \
        --transcript "$work/transcript.jsonl" || rc=$?
    echo "what the seller saw:"
    cat "$work/transcript.jsonl" 2>/dev/null || echo "(no transcript was written)"
    [ "$rc" -eq 0 ] || echo "demo: the run failed with exit code $rc" >&2
    exit "$rc"
fi
