#!/usr/bin/env bash
# Benchmark (not a test): start-up to the login window against the stand-ins,
# beside three plain curl requests of the same URLs the start-up asks for
# (common settings, the two League of Legends scripts), and the peak memory of
# a headless start.
#
#   bench/startup.sh [BUILD_DIR] [RUNS] [headless|gtk]
#
# For the gtk backend run it under a display, e.g.
#   WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a bench/startup.sh build 10 gtk
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-10}
backend=${3:-headless}
backend_arg=--headless
[ "$backend" = gtk ] && backend_arg=
work=$(mktemp -d /tmp/ldx-bench.XXXXXX)
"$build/ldx-standin" --listen 127.0.0.1:0 --sntp-port 0 --db :memory: --write-config "$work/ldxconfig.ini" \
    >"$work/standin.out" 2>/dev/null &
standin=$!
trap 'kill $standin 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 200); do grep -q '^ldx-standin ' "$work/standin.out" 2>/dev/null && break; sleep 0.05; done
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
export LDX_INSTANCE_DIR="$work"

now() { date +%s%N; }
total=0; peak=0
for _ in $(seq 1 "$runs"); do
    t0=$(now)
    /usr/bin/time -f '%M' -o "$work/mem" "$build/ldx-assistant" $backend_arg --script "$work/start.scn" >/dev/null
    t1=$(now)
    total=$((total + (t1 - t0)))
    m=$(cat "$work/mem"); [ "$m" -gt "$peak" ] && peak=$m
done
echo "ldx-assistant ($backend) start to the login window and out: $((total / runs / 1000)) us per run ($runs runs)"
echo "peak resident memory of the UI process ($backend): ${peak} KiB"

total=0
for _ in $(seq 1 "$runs"); do
    t0=$(now)
    curl -s -o /dev/null "$settings_url"
    curl -s -o /dev/null "$base/biz/hero/champion.js"
    curl -s -o /dev/null "$base/biz/hero/skins.js"
    t1=$(now)
    total=$((total + (t1 - t0)))
done
echo "three plain curl requests of the same URLs: $((total / runs / 1000)) us per run"
