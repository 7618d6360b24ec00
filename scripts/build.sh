#!/usr/bin/env bash
# Installs what is missing, then configures and builds into ./build.
# Configure's full output goes to build/configure.log; what it decided about
# the optional parts is printed, and loudly when the gtk tests will not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
mkdir -p "$root/build"
log="$root/build/configure.log"
if ! cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1; then
    cat "$log" >&2
    echo "build.sh: configure failed (its output is above and in $log)" >&2
    exit 1
fi
grep -E '^-- (The CXX compiler identification|ldx: )' "$log" || true
# Warnings CMake itself raised, with the lines that explain them.
grep -A6 -E '^CMake (Deprecation )?Warning' "$log" >&2 || true
if grep -qE '^-- ldx: gtk .*NOT' "$log"; then
    cat >&2 <<EOF

WARNING: the gtk backend's tests will NOT be built or run by ctest (see the
WARNING: "ldx: gtk" lines above). Install GTK 3, WebKitGTK 4.1 and xvfb-run
WARNING: (scripts/install-deps.sh does) and run this script again.

EOF
fi
cmake --build "$root/build" -j "$(nproc)"
