#!/usr/bin/env bash
# Regenerates the README's pictures of the windows (docs/screenshots/*.png)
# from the gtk run of the seller's-day journey, under Xvfb.
#
#   readme-screenshots.sh [BUILD_DIR]      (default: $LDX_BUILD_DIR, else ./build)
#
# The run keeps its pictures in BUILD_DIR/screenshots/journey_seller_day/;
# the ones the README shows are copied from there, re-encoded without loss
# to keep them small.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${LDX_BUILD_DIR:-$root/build}}" && pwd)
shots=$build/screenshots/journey_seller_day
if ! bash "$root/scripts/run-scenario-gtk.sh" "$build" "$root/tests/scenarios/journey_seller_day.scn" "$shots"; then
    echo "readme-screenshots: the journey failed on gtk; the README's pictures are unchanged" >&2
    exit 1
fi
out=$root/docs/screenshots
mkdir -p "$out"
# picture of the run -> the README's name
for pair in login:login hero-signin:hero-info publish-role:publish publish-filled:publish-pictures; do
    from=$shots/${pair%%:*}.png
    to=$out/${pair#*:}.png
    [ -f "$from" ] || { echo "readme-screenshots: the run left no $from" >&2; exit 1; }
    /usr/bin/python3 "$root/scripts/png-shrink.py" "$from" "$to"
    echo "$to: $(stat -c %s "$to") bytes"
done
