#!/usr/bin/env bash
# Runs the headless demo from a build and checks what it tells the reader:
# the seller's steps, the published listing as the marketplace stored it and
# the listings page. Then a journey that fails: the demo must still print
# what happened, say why, and exit non-zero.
#
#   check-demo.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/ldx-check-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
for d in CONFIG STATE DATA CACHE; do mkdir -p "$work/xdg/$d"; export "XDG_${d}_HOME=$work/xdg/$d"; done
status=0
fail() { echo "check-demo: $*" >&2; status=1; }
# Each line of the output that must be there, as a fixed text.
want() {
    local out=$1; shift
    for text in "$@"; do grep -qF -- "$text" "$out" || fail "the demo did not print: $text"; done
}

# The whole journey.
LDX_BUILD_DIR="$build" DISPLAY= WAYLAND_DISPLAY= bash "$root/scripts/demo.sh" --headless >"$work/out" 2>&1
rc=$?
[ "$rc" = 0 ] || fail "the demo exited with $rc"
want "$work/out" \
    "the login window opens" \
    "账号: seller01" \
    "the hero-info window opens" \
    "角色名：小明" \
    "英雄数量：10" \
    "截图2: shown" \
    "【友情提醒】 发布成功，商品编号：1" \
    "listing 1 of seller01:" \
    "title: 安卓QQ区 荣耀王者 十英雄 龙胆赵云" \
    "area: 安卓QQ1区-王者之巅" \
    "heroes: (10) 廉颇, 赵云, 妲己"
grep -qE '^    pictures: http://127\.0\.0\.1:[0-9]+/pictures/[0-9a-f]+\.png, http://127\.0\.0\.1:[0-9]+/pictures/[0-9a-f]+\.jpg$' \
    "$work/out" || fail "the demo did not print the listing's two pictures"
grep -qE "^The marketplace's listings page: http://127\.0\.0\.1:[0-9]+/listings$" "$work/out" ||
    fail "the demo did not print the listings page's address"
# The reader gets prose, not the transcript's JSON lines, and no password.
grep -q '"event"' "$work/out" && fail "the demo printed raw transcript lines"
grep -qE 'lendrix-demo|demo-game-pass|demo-pass-1' "$work/out" && fail "the demo printed a password"
[ $status = 0 ] || { echo "--- demo output"; cat "$work/out"; }

# A journey that fails part-way: a program that shows the login window and
# then fails its scenario, beside the real stand-in.
mkdir -p "$work/broken"
ln -s "$build/ldx-standin" "$work/broken/ldx-standin"
cat >"$work/broken/ldx-assistant" <<'SH'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do [ "$1" = --transcript ] && out=$2; shift; done
echo '{"event":"show","window":"login"}' >"$out"
echo '{"event":"box","owner":"login","caption":"提示","text":"账号或密码错误","buttons":"OK","answer":"OK"}' >>"$out"
echo "scenario:9: timed out waiting for visible publish 20" >&2
exit 3
SH
chmod +x "$work/broken/ldx-assistant"
LDX_BUILD_DIR="$work/broken" bash "$root/scripts/demo.sh" --headless >"$work/failed" 2>&1
rc=$?
[ "$rc" = 3 ] || fail "a failed journey made the demo exit with $rc, not the program's 3"
want "$work/failed" \
    "the login window opens" \
    "【提示】 账号或密码错误" \
    "(none)" \
    "the journey failed (exit code 3)" \
    "scenario:9: timed out waiting for visible publish 20"
[ $status = 0 ] || { echo "--- output of the failed journey"; cat "$work/failed"; }
exit $status
