#!/usr/bin/env bash
# Runs one scenario as scripts/run-scenario.sh does, with LeakSanitizer
# watching every process of the run: the program, the runs before it and the
# stand-in. BUILD_DIR is a build with AddressSanitizer (the asan preset).
#
#   run-scenario-leaks.sh BUILD_DIR SCENARIO.scn
#
# The run fails when the scenario fails or when any sanitizer reported
# something; the reports are printed. LDX_SCENARIO_BACKEND=gtk runs it on the
# gtk backend, on a private X server as scripts/run-scenario-gtk.sh does.
#
# A leak must not change the exit code the scenario expects, so LeakSanitizer
# ends a process with its own code (exitcode=0) and the report is what fails
# the run. The reports are written to files (log_path) rather than to stderr:
# the scenario runner keeps the output of the runs before and of the stand-in
# only when they fail, and a leak leaves them passing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
logs=$(mktemp -d /tmp/ldx-leaks.XXXXXX)
trap 'rm -rf "$logs"' EXIT

lsan="exitcode=0:log_path=$logs/report:log_exe_name=1:suppressions=$root/tests/lsan.supp:print_suppressions=0"
if [ "${LDX_SCENARIO_BACKEND:-headless}" = gtk ]; then
    # The sanitizer runtime of this compiler (before GCC 14 and LLVM 17)
    # takes a thread-local block that happens to start 16 bytes into a page
    # for one with the header glibc dropped in 2.25, and reads its bounds
    # from the words before it: LeakSanitizer then scans memory that is not
    # there and crashes while reading another thread's TLS. The gtk module,
    # loaded at run time, brings GLib's, GTK's and WebKit's thread-local
    # storage in as many such blocks, so the gtk runs meet it. Without
    # watching __tls_get_addr LeakSanitizer still reaches those blocks, which
    # glibc allocates with malloc, from each thread's static TLS.
    lsan="$lsan:intercept_tls_get_addr=0"
    # GLib, WebKit and fontconfig are built without frame pointers, so the
    # fast unwinder stops at their first frame; the suppressions for their
    # caches need the stacks that lead to the cache.
    lsan="$lsan:fast_unwind_on_malloc=0"
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}$lsan"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1"

if [ "${LDX_SCENARIO_BACKEND:-headless}" = gtk ]; then
    bash "$here/run-scenario-gtk.sh" "$1" "$2"
else
    bash "$here/run-scenario.sh" "$1" "$2"
fi
rc=$?

# Only a report fails the run; a sanitizer's other words (its warnings) are
# shown, and so are the leaks of a library's own that tests/lsan-frames.supp
# lists by their frames, which scripts/lsan-known-leaks.py takes out.
status=$rc
for report in "$logs"/report.*; do
    [ -e "$report" ] || continue
    if ! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:|Sanitizer has encountered a fatal error' "$report"; then
        echo "--- the sanitizer's notes ($(basename "$report"))"
        cat "$report"
    elif /usr/bin/python3 "$here/lsan-known-leaks.py" "$root/tests/lsan-frames.supp" "$report" >"$logs/known"; then
        echo "--- the sanitizer's notes ($(basename "$report")): only leaks of the libraries' own"
        cat "$logs/known"
    else
        echo "--- the sanitizer's report ($(basename "$report"))"
        cat "$logs/known"
        status=1
    fi
done
[ $rc = 77 ] && [ $status = 77 ] && exit 77
[ $status = 0 ] || exit 1
exit 0
