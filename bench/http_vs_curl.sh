#!/usr/bin/env bash
# The requests of http_client_bench, made with the curl program, for comparison.
# Usage: bench/http_vs_curl.sh [BUILD_DIR] [REQUESTS]
# Two figures per request kind, in microseconds per request:
#   process    one curl process per request (what a shell script would pay)
#   in-process one curl process making all requests, each on a new connection
#              ("Connection: close"), closest to CDownloader's fresh handle per call
set -euo pipefail

build=${1:-build}
n=${2:-200}
bin="$build/bench/http_client_bench"
[ -x "$bin" ] || { echo "no $bin; build target http_client_bench first" >&2; exit 1; }

work=$(mktemp -d)
"$bin" --serve >"$work/url" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/url" ] && break; sleep 0.05; done
base=$(head -n1 "$work/url")
[ -n "$base" ] || { echo "server did not start" >&2; exit 1; }

printf 'data=%s' "$(head -c 64 /dev/zero | tr '\0' A)" >"$work/post64"
printf 'data=%s' "$(head -c 4096 /dev/zero | tr '\0' A)" >"$work/post4k"

now() { date +%s%N; }

# run NAME PATH CURL-OPTIONS...
run() {
    local name=$1 url=$base$2
    shift 2
    local start end args=()
    start=$(now)
    for _ in $(seq "$n"); do curl -sS -o /dev/null "$@" "$url"; done
    end=$(now)
    local per_process=$(( (end - start) / n / 1000 ))

    for i in $(seq "$n"); do
        [ "$i" -gt 1 ] && args+=(--next)
        args+=(-sS -o /dev/null -H 'Connection: close' "$@" "$url")
    done
    start=$(now)
    curl "${args[@]}"
    end=$(now)
    local in_process=$(( (end - start) / n / 1000 ))
    printf '%-22s %10d %12d\n' "$name" "$per_process" "$in_process"
}

printf '%-22s %10s %12s   (us per request, %d requests, %s)\n' request process in-process "$n" "$(curl --version | head -n1 | cut -d' ' -f1-2)"
run GetSmall /small
run GetLarge1MiB /large
# Offer what CDownloader offers: curl's own list includes br, which the server
# would pick and compress far more slowly.
run GetGzipText256KiB /text --compressed -H 'Accept-Encoding: gzip,deflate'
run PostForm/64 /echo --data-binary @"$work/post64"
run PostForm/4096 /echo --data-binary @"$work/post4k"
