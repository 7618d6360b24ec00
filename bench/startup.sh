#!/usr/bin/env bash
# Benchmark (not a test): start-up to the login window and out against the
# stand-ins, beside its network floor: one curl process fetching the three
# addresses the start-up asks for (common settings, the two League of Legends
# scripts), each on a new connection as the program's client makes them.
# The two run in turn, run after run, so a busy machine weighs on both alike;
# each row gives the median and range of wall time, CPU time (user+system)
# and peak memory, and the ratios of the medians (bench/alternate.py).
#
#   bench/startup.sh [BUILD_DIR] [RUNS] [headless|gtk] [OTHER_BUILD_DIR...]
#
# Each OTHER_BUILD_DIR given is run in the same turns too (an older build,
# for before and after). It is started directly, like the build under test:
# its libldx-kit is found next to it through the program's $ORIGIN run path,
# and a wrapper such as env(1) would add a process start to its figures. For
# the gtk backend run it under a display, e.g.
#   WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a bench/startup.sh build 10 gtk
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-10}
backend=${3:-headless}
others=()
for dir in "${@:4}"; do others+=("$(cd "$dir" && pwd)"); done
backend_arg=--headless
[ "$backend" = gtk ] && backend_arg=
. "$here/standin.sh"
start_standin "$build"
base=$(sed -n 's/.*http=\([^ ]*\).*/\1/p' "$work/standin.out")
key=$(sed -n 's/^transport=//p' "$work/ldxconfig.ini")
settings_url="$base/business/Qorvel?$(/usr/bin/python3 - "$key" <<'PY'
import sys
key = sys.argv[1].encode(); data = b"GetCommonSetting"
s = list(range(256)); j = 0
for i in range(256):
    j = (j + s[i] + key[i % len(key)]) % 256; s[i], s[j] = s[j], s[i]
i = j = 0; out = []
for b in data:
    i = (i + 1) % 256; j = (j + s[i]) % 256; s[i], s[j] = s[j], s[i]
    out.append(b ^ s[(s[i] + s[j]) % 256])
print(bytes(out).hex().upper())
PY
)"
printf 'wait visible login 30\nclick login btnClose\nwait exited\n' >"$work/start.scn"
cd "$work"
export LDX_INSTANCE_DIR="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"

rows=("curl, 3 addresses" curl -s -H 'Connection: close' -o /dev/null "$settings_url"
      -o /dev/null "$base/biz/hero/champion.js" -o /dev/null "$base/biz/hero/skins.js"
      ';' "ldx-assistant ($backend)" "$build/ldx-assistant" $backend_arg --script "$work/start.scn")
for other in "${others[@]}"; do
    rows+=(';' "ldx-assistant ($backend, $other)" "$other/ldx-assistant" $backend_arg --script "$work/start.scn")
done
/usr/bin/python3 "$here/alternate.py" "$runs" "${rows[@]}"
