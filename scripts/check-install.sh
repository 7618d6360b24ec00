#!/usr/bin/env bash
# Installs the build into a scratch folder and starts the installed program the
# way a desktop menu does: by the desktop entry's Exec name, from the home
# folder, with its settings only in $XDG_CONFIG_HOME/lendrix/, then only in a
# system folder of $XDG_CONFIG_DIRS. The runs must reach the login window on the
# headless backend.
#
#   check-install.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/ldx-install.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install failed"; }
prefix="$work/root/usr"
entry="$prefix/share/applications/lendrix-assistant.desktop"
[ -f "$entry" ] || fail "no desktop entry"
[ -f "$prefix/share/icons/hicolor/scalable/apps/lendrix-assistant.svg" ] || fail "no icon"
exec_name=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$prefix/bin/$exec_name" ] || fail "the entry's Exec ($exec_name) is not an installed program"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry" || fail "invalid desktop entry"; fi

# The stand-in writes the settings into the user's settings folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
mkdir -p "$XDG_CONFIG_HOME/lendrix" "$XDG_STATE_HOME"
"$build/ldx-standin" --data "$(dirname "$0")/../services/data" --db "$work/standin.db" \
    --write-config "$XDG_CONFIG_HOME/lendrix/ldxconfig.ini" >"$work/standin.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^ldx-standin http=' "$work/standin.out" && break; sleep 0.1; done
grep -q '^ldx-standin http=' "$work/standin.out" || { cat "$work/standin.out"; fail "the stand-in did not start"; }

printf 'wait visible login\nexpect-no-box\n' >"$work/menu.scn"
export LDX_INSTANCE_DIR="$work"
cd "$HOME" || exit 1
PATH="$prefix/bin:$PATH" "$exec_name" --headless --script "$work/menu.scn" --transcript "$work/t.jsonl" ||
    { cat "$work/t.jsonl"; fail "the installed program did not reach its login window"; }
grep -q '"event":"show","window":"login"' "$work/t.jsonl" || fail "no login window in the transcript"

# An administrator's file in a system folder serves a user without one of their
# own, without a warning for being shared; once others than root can change its
# folder the program refuses it. Only root can make a file root's.
sys="$work/sys"
export XDG_CONFIG_DIRS="$work/none:$sys"
if [ "$(id -u)" = 0 ]; then
    mkdir -p "$sys/lendrix"
    chmod 755 "$sys" "$sys/lendrix"
    mv "$XDG_CONFIG_HOME/lendrix/ldxconfig.ini" "$sys/lendrix/ldxconfig.ini"
    chmod 644 "$sys/lendrix/ldxconfig.ini"
    PATH="$prefix/bin:$PATH" "$exec_name" --headless --script "$work/menu.scn" --transcript "$work/sys.jsonl" \
        2>"$work/sys.err" || { cat "$work/sys.jsonl" "$work/sys.err"; fail "a system folder's settings were not used"; }
    grep -q warning "$work/sys.err" && { cat "$work/sys.err"; fail "a system folder's settings were warned about"; }
    chmod 775 "$sys/lendrix"
    printf 'wait exited\n' >"$work/refused.scn"
    PATH="$prefix/bin:$PATH" "$exec_name" --headless --script "$work/refused.scn" --transcript "$work/refused.jsonl"
    grep -q "系统配置文件 $sys/lendrix/ldxconfig.ini 不能使用：its folder $sys/lendrix can be changed by users other than root" \
        "$work/refused.jsonl" || { cat "$work/refused.jsonl"; fail "a system file others can change was not refused"; }
    rm "$sys/lendrix/ldxconfig.ini"
else
    rm "$XDG_CONFIG_HOME/lendrix/ldxconfig.ini"
fi

# Without a settings file in any place the program says where it looked, in order.
printf 'wait exited\n' >"$work/none.scn"
PATH="$prefix/bin:$PATH" "$exec_name" --headless --script "$work/none.scn" --transcript "$work/none.jsonl"
grep -q "找不到配置文件 ldxconfig.ini：当前文件夹（./ldxconfig.ini）、$XDG_CONFIG_HOME/lendrix/ldxconfig.ini、$work/none/lendrix/ldxconfig.ini 和 $sys/lendrix/ldxconfig.ini 都没有" \
    "$work/none.jsonl" || { cat "$work/none.jsonl"; fail "the missing settings were not reported with every place"; }
echo "check-install: the installed program starts from its desktop entry"
