# Sourced by the benchmark scripts. start_standin BUILD_DIR: makes a scratch
# folder $work, starts $BUILD_DIR/ldx-standin in it ($standin) on a free port
# with an in-memory database and an ldxconfig.ini pointing at it, and waits
# until it listens (its address line in $work/standin.out). On exit the
# stand-in is stopped and $work removed.
start_standin() {
    work=$(mktemp -d /tmp/ldx-bench.XXXXXX)
    "$1/ldx-standin" --listen 127.0.0.1:0 --sntp-port 0 --db :memory: --write-config "$work/ldxconfig.ini" \
        >"$work/standin.out" 2>/dev/null &
    standin=$!
    trap 'kill $standin 2>/dev/null; wait $standin 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 1 200); do grep -q '^ldx-standin ' "$work/standin.out" 2>/dev/null && break; sleep 0.05; done
}
