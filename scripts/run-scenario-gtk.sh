#!/usr/bin/env bash
# Runs one scenario file against the built program on the gtk backend, on a
# private X server (Xvfb), and keeps a picture of each window it showed.
#
#   run-scenario-gtk.sh BUILD_DIR SCENARIO.scn [SCREENSHOT_DIR]
#
# Pictures go to SCREENSHOT_DIR (default BUILD_DIR/screenshots/<scenario>).
# WebKit's compositing needs a GPU this machine does not have; it is switched
# off here, for the test run only.
set -u
build=$(cd "$1" && pwd)
name=$(basename "$2" .scn)
shots=${3:-$build/screenshots/$name}
rm -f "$shots"/*.png
mkdir -p "$shots"
export LDX_SCENARIO_BACKEND=gtk
export LDX_SCREENSHOT_DIR="$shots"
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
here=$(cd "$(dirname "$0")" && pwd)
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$here/run-scenario.sh" "$build" "$2"
rc=$?
[ $rc = 77 ] && exit 77  # a scenario of the other backend
[ $rc = 0 ] || exit 1
# Every window the run showed must have been drawn.
/usr/bin/python3 "$here/check-screenshots.py" "$shots"
