#!/usr/bin/env bash
# Runs one fuzz target with libFuzzer:
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#
# Configures build-fuzz with clang (LDX_FUZZ=ON: AddressSanitizer and
# UndefinedBehaviorSanitizer), builds fuzz_TARGET and runs it for SECONDS
# over fuzz/corpus/TARGET with fuzz/dict/TARGET.dict when there is one. New
# inputs go into the corpus folder; a crash is written to
# build-fuzz/fuzz/artifacts/TARGET/. Targets: the fuzz/*.cpp files but
# replay_main.cpp.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
if [ ! -f "$root/fuzz/$target.cpp" ] || [ "$target" = replay_main ]; then
    echo "$0: no fuzz target $target" >&2
    exit 2
fi

bash "$root/scripts/install-deps.sh" --fuzz
cxx=$(command -v clang++-14 || command -v clang++ || true)
cc=$(command -v clang-14 || command -v clang || true)
if [ -z "$cxx" ] || [ -z "$cc" ]; then
    echo "$0: clang is needed (scripts/install-deps.sh --fuzz installs clang-14)" >&2
    exit 1
fi
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" \
        -DLDX_FUZZ=ON -DBUILD_TESTING=OFF -DLDX_WITH_GTK=OFF > /dev/null
fi
ninja -C "$build" -j"${LDX_JOBS:-2}" "fuzz_$target"

corpus=$root/fuzz/corpus/$target
artifacts=$build/fuzz/artifacts/$target
mkdir -p "$corpus" "$artifacts"
options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" -timeout=10 -rss_limit_mb=2048)
if [ -f "$root/fuzz/dict/$target.dict" ]; then
    options+=(-dict="$root/fuzz/dict/$target.dict")
fi
# The stand-in's handlers and the kit keep process-wide state: leaks of such
# state at exit are not findings.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
cd "$build/fuzz"
exec "./fuzz_$target" "${options[@]}" "$@" "$corpus"
