#!/usr/bin/env bash
# Whether WebKit still leaks what tests/lsan-frames.supp says it does: a view
# made and given back with nothing of ours around it (webkit_view_leak.cpp)
# leaves leaks, and every one of them passes a frame listed there. When WebKit
# no longer leaks them, the entries can go; when it leaks from elsewhere (an
# update moved its code), they are to be looked at anew.
#
#   webkit_view_leak.sh PROGRAM
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
logs=$(mktemp -d /tmp/ldx-webkit-leak.XXXXXX)
trap 'rm -rf "$logs"' EXIT
export ASAN_OPTIONS="detect_leaks=1"
# The options the gtk leak runs take, for the reasons scripts/run-scenario-leaks.sh gives.
export LSAN_OPTIONS="exitcode=0:log_path=$logs/report:suppressions=$root/tests/lsan.supp:print_suppressions=0"
LSAN_OPTIONS="$LSAN_OPTIONS:intercept_tls_get_addr=0:fast_unwind_on_malloc=0"
export WEBKIT_DISABLE_COMPOSITING_MODE=1 GDK_BACKEND=x11 NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 640x480x24" "$1" || { echo "the program failed"; exit 1; }
status=0
taken=0
for report in "$logs"/report.*; do
    [ -e "$report" ] || continue
    out=$(/usr/bin/python3 "$root/scripts/lsan-known-leaks.py" "$root/tests/lsan-frames.supp" "$report") || {
        echo "WebKit's view leaks from frames tests/lsan-frames.supp does not list:"
        echo "$out"
        status=1
    }
    grep -q "of the libraries' own left out" <<<"$out" && taken=1
done
if [ $status = 0 ] && [ $taken = 0 ]; then
    echo "WebKit leaks nothing of a view now: the entries in tests/lsan-frames.supp can go"
    status=1
fi
exit $status
