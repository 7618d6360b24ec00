#!/usr/bin/env bash
# Runs one scenario file against the built program on the gtk backend under a
# Wayland compositor (a headless weston of its own), and checks that every
# window the program opened carries the desktop entry's name as its Wayland
# app id, which docks and task switchers tie to the launcher.
#
#   run-scenario-wayland.sh BUILD_DIR SCENARIO.scn
#
# Exits 77 (skipped) when weston is not installed.
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
command -v weston >/dev/null || { echo "weston is not installed; skipped"; exit 77; }
app_id=$(basename "$here/../data/"*.desktop .desktop)

run=$(mktemp -d "${TMPDIR:-/tmp}/ldx-wayland.XXXXXX")
chmod 700 "$run"
weston_pid=
cleanup() {
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    rm -rf "$run"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$run"
weston --backend=headless-backend.so --socket=ldx-wayland --idle-time=0 >"$run/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$run/ldx-wayland" ] && break
    sleep 0.1
done
[ -S "$run/ldx-wayland" ] || { echo "weston did not start:"; cat "$run/weston.log"; exit 1; }

# The protocol log (WAYLAND_DEBUG) goes to the program's error output, kept
# here apart from the scenario's own report.
env -u DISPLAY WAYLAND_DISPLAY=ldx-wayland GDK_BACKEND=wayland LDX_SCENARIO_BACKEND=gtk \
    WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 WAYLAND_DEBUG=client \
    bash "$here/run-scenario.sh" "$build" "$2" 2>"$run/protocol.log"
rc=$?
grep -v '^\[[0-9. ]*\]' "$run/protocol.log" >&2
[ $rc = 77 ] && exit 77
[ $rc = 0 ] || exit 1

/usr/bin/python3 - "$run/protocol.log" "$app_id" <<'PY'
import re, sys
log, want = open(sys.argv[1], errors="replace").read(), sys.argv[2]
toplevels = re.findall(r"get_toplevel\(new id xdg_toplevel@(\d+)\)", log)
pairs = re.findall(r"xdg_toplevel@(\d+)\.set_app_id\(\"([^\"]*)\"\)", log)
ids = dict(pairs)
if not toplevels:
    sys.exit("the program opened no window on the compositor")
wrong = [f"xdg_toplevel@{t}: {ids.get(t)!r}" for t in toplevels if ids.get(t) != want]
wrong += [f"xdg_toplevel@{t}: {v!r}" for t, v in pairs if v != want]
# An object id comes back once its window is gone; each opening sets its own id.
sets = re.findall(r"xdg_toplevel@\d+\.set_app_id", log)
if wrong or len(sets) < len(toplevels):
    sys.exit(f"windows without the app id {want!r}: {wrong or 'some windows set none'}")
print(f"{len(toplevels)} window(s) opened, each with the app id {want!r}")
PY
