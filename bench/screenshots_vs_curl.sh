#!/usr/bin/env bash
# Benchmark (not a test): five phone screenshots (2400x1080 PNG, about 3 MB
# each, bench/phone_screenshots.py) uploaded one after the other as the
# publish window's upload worker does it, beside curl -F of the same five
# files in one process, each on a new connection, the two in turn on one
# stand-in (publish_vs_curl_bench --files).
#
#   bench/screenshots_vs_curl.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
bin="$build/bench/publish_vs_curl_bench"
[ -x "$bin" ] || { echo "no $bin; build target publish_vs_curl_bench first" >&2; exit 1; }
. "$here/standin.sh"
start_standin "$build"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
/usr/bin/python3 "$here/phone_screenshots.py" "$work/shots" 5 >/dev/null
"$bin" "$work/ldxconfig.ini" --files "${2:-10}" "$work"/shots/*.png
