#!/usr/bin/env bash
# Benchmark (not a test): the screenshot upload and the listing publish, the
# program's client against curl -F / curl -d, on one stand-in (see
# bench/publish_vs_curl_bench.cpp for what is measured).
#
#   bench/publish_vs_curl.sh [BUILD_DIR] [ROUNDS] [REQUESTS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bench/publish_vs_curl_bench"
[ -x "$bin" ] || { echo "no $bin; build target publish_vs_curl_bench first" >&2; exit 1; }
. "$(dirname "$0")/standin.sh"
start_standin "$build"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
"$bin" "$work/ldxconfig.ini" "${2:-10}" "${3:-20}"
